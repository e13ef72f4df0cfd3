#pragma once

#include "support/ProgramDriver.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>

class WindowManagerDisplay;

// A member's own pointer and keyboard: input made by the X server (XTEST, through xdotool) on a display with
// a window manager, aimed at the program's widgets where the program says they lie on the screen. The
// program gets it as it gets a member's: the window under the pointer, the focus and the active window
// are the window system's, not the test's. Each step fails with what it could not do; what the input did
// is read from the program afterwards, with a bounded wait, since the program handles it in its own time.
class RealInput {
public:
    RealInput(const WindowManagerDisplay &display, ProgramDriver &program);

    // Options of a program that runs on the display (DISPLAY, the X11 platform).
    static void placeOn(const WindowManagerDisplay &display, ProgramDriver::Options &options);

    // Makes the program's window of that title the active one, as the window manager does for a click
    // on its title bar, and waits until the program sees it active.
    testing::AssertionResult activate(const QString &title);
    // The title of the window the window manager has made active ("" when none).
    QString activeWindowTitle() const;
    // Waits until the program's window of that title is the active one, without making it so.
    testing::AssertionResult waitUntilActive(const QString &title);
    // The windows the program shows, where and which is active, and where the window system shows those
    // of that title: for a walk's failure message.
    std::string whereTheWindowsAre(const QString &title);

    // A click of the left button in the middle of the named widget of the window.
    testing::AssertionResult click(const QString &window, const QString &widget);
    // A click of the right button there, which opens the widget's context menu.
    testing::AssertionResult rightClick(const QString &window, const QString &widget);
    // A click on the row of a list, table or outline that shows the text (in any column).
    testing::AssertionResult clickRow(const QString &window, const QString &view, const QString &text);
    // A click on the tab that reads text, of one of the window's tab bars.
    testing::AssertionResult clickTab(const QString &window, const QString &text);
    // A click on a title of the window's menu bar; then on an item of the menu that opens.
    testing::AssertionResult clickMenuTitle(const QString &window, const QString &title);
    testing::AssertionResult clickMenuItem(const QString &item);
    // Window ▸ item of that window's menu bar: the title clicked, then the item once the menu is open.
    testing::AssertionResult chooseFromMenu(const QString &window, const QString &menu, const QString &item);
    // A click at a point of the screen.
    testing::AssertionResult clickAt(QPoint screen);
    // The left button pressed at a point of the screen and held; the pointer moved to a point (with the
    // button held or not); the button let go where the pointer is.
    testing::AssertionResult pressAt(QPoint screen);
    testing::AssertionResult moveTo(QPoint screen);
    testing::AssertionResult release();

    // Keys as xdotool names them, one chord each ("alt+p", "Tab", "ctrl+Tab", "space").
    testing::AssertionResult key(const QStringList &chords);
    testing::AssertionResult key(const QString &chord) { return key(QStringList{chord}); }
    // Typed text, a key press for each character.
    testing::AssertionResult type(const QString &text);
    // Closes an open pop-up (a pop-up's list, a menu and the menu bar's keyboard mode) with Escape.
    testing::AssertionResult escapeFromPopUps();

    // The open pop-up menu as the driver describes it, once one is open (an empty object when none opens
    // in time).
    QJsonObject openMenu();
    // Whether the open menu has the item, and whether it is enabled; nullopt when no menu or no such item.
    std::optional<bool> menuItemEnabled(const QString &item);

    // The screen rectangle the driver gives for the request ("locate"), or an empty one.
    QRect locate(const QJsonObject &request, QString *error = nullptr);

private:
    testing::AssertionResult clickWidget(const QString &window, const QString &widget, const QString &button);
    testing::AssertionResult xdotool(const QStringList &arguments, QString *output = nullptr) const;

    const WindowManagerDisplay &display_;
    ProgramDriver &program_;
};
