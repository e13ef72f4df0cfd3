#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

class QResizeEvent;
class QWidget;
class QWindow;

// Where the program's windows open. A window that nobody placed opens centred on the screen of its owner
// (the window it belongs to) or, without one, on the screen that holds the pointer; no window opens partly
// off the screen it is on, and one larger than the screen's free area is cut to it. A window opens at
// least as wide as its menu bar's titles. Installed on the application, it places each window as it is
// about to show, when it has taken its size, so a centred window is centred at the size it shows with
// (one centred as it was made, before its contents took their size, too), and keeps its centre while it
// still takes its size. A dialog of a window opens centred over the part of that window on the screen. A
// window the program makes larger (for a pane that needs more room) stays on the screen. Menus, tool tips
// and frameless windows (overlays placed by their owners) are left alone.
class WindowPlacement : public QObject {
public:
    // Watches every window of the application for as long as it lives.
    explicit WindowPlacement(QObject *parent = nullptr);
    ~WindowPlacement() override;
    WindowPlacement(const WindowPlacement &) = delete;
    WindowPlacement &operator=(const WindowPlacement &) = delete;

    // A frame of that size in the middle of the area.
    static QRect centred(QSize frame, const QRect &area);
    // The part of a frame inside the area; the area when none is.
    static QRect shownPart(const QRect &frame, const QRect &area);
    // The frame moved the least to lie inside the area; a frame larger than the area is cut to it.
    static QRect keptInside(QRect frame, const QRect &area);

    // The free area (without panels) of the screen a window of that owner opens on: the owner's screen,
    // else the pointer's.
    static QRect openingArea(const QWidget *owner);
    // Centres the window, at the size it will show with, on its owner's screen or the pointer's.
    static void centre(QWidget *window, const QWidget *owner = nullptr);
    // The window manager's frame around the window; before it is framed, as around the program's other
    // windows.
    static QMargins frameMargins(const QWidget *window);
    // Forgets where the window was, so that it opens centred (on its owner's screen or the pointer's)
    // at the size it shows with.
    static void centreWhenShown(QWidget *window);
    // Moves the window inside the free area of the screen it is on, and shrinks it if it is larger.
    static void keepOnScreen(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void opening(QWidget *window);
    static void resized(QWidget *window, const QResizeEvent &resize);
    static void shownOnScreen(const QWindow &handle);
};
