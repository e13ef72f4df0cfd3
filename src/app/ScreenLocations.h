#pragma once

#include <QJsonObject>
#include <QRect>
#include <QString>

class QAbstractItemView;
class QMenu;
class QTextEdit;
class QWidget;

// Where things lie on the screen, for a test that points at them with the window system's own pointer
// rather than with events of the program's making: a widget, a row of a list, a title of a window's menu
// bar, an item of the open menu. Each answer is a rectangle in screen coordinates, scrolled into view
// first where a scroll area or a list holds it; an empty rectangle when it is not on the screen.
class ScreenLocations {
public:
    static QRect ofWidget(QWidget *widget);
    // The row of the view whose text (in any column) is text; empty when there is none.
    static QRect ofRow(QAbstractItemView *view, const QString &text);
    // The first character of the link to href in a text view; empty when none shows.
    static QRect ofLink(QTextEdit *view, const QString &href);
    // The tab of one of the window's tab bars that reads text.
    static QRect ofTab(const QWidget *window, const QString &text);
    // The title of the window's menu bar that reads title.
    static QRect ofMenuTitle(const QWidget *window, const QString &title);
    // The item of the menu that reads text.
    static QRect ofMenuItem(const QMenu *menu, const QString &text);

    // The open pop-up menu as the member sees it: its title and, for each item, its text, whether it is
    // enabled and checked, and where it lies ("items").
    static QJsonObject describe(const QMenu *menu);
    // {"x", "y", "width", "height"}.
    static QJsonObject toJson(const QRect &rect);
};
