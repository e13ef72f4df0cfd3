#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// What a window's commands act on: the view of the window the member last chose, by a click in it or by
// the keyboard. Only a view that takes the keyboard for itself becomes it: a list, table, outline, text
// view or text field. Buttons, pop-ups, sliders, tab bars, the menu bar and menus never do, so the
// keyboard passing through them leaves the record as it was; Qt's focus widget is not this. One record
// per window, kept on the window: it follows the window's keyboard focus (also moved by code while the
// window is not active), forgets a view that is deleted or moves to another window, answers none while
// its view is hidden, and posts "validateToolbarButtons" whenever it changes. Main thread only.
class FirstResponder : public QObject {
    Q_OBJECT
public:
    // The record of the window that holds the widget, made on the first ask; nullptr for no widget.
    static FirstResponder *of(const QWidget *widget);
    // The first responder of the window that holds the widget; nullptr for no widget, or none now.
    static QWidget *viewOf(const QWidget *widget);
    // Gives every window its record as the keyboard first enters it. Called once by main(), before any
    // window is made; a record asked for earlier follows its window all the same.
    static void followEveryWindow();
    // A view that can be a window's first responder.
    static bool acceptsFirstResponder(const QWidget *widget);

    QWidget *window() const { return &window_; }
    // The first responder, or nullptr when the window has none now.
    QWidget *view() const;
    bool isFirstResponder(const QWidget *widget) const { return widget && view() == widget; }
    // Moves the keyboard to the widget and makes it the first responder; false, changing nothing, for a
    // widget that does not accept it or lies in another window.
    bool makeFirstResponder(QWidget *widget);

private:
    explicit FirstResponder(QWidget &window);
    // The window's keyboard focus moved to focus; answers whether the first responder changed.
    bool follow(QWidget *focus) const;
    void focusChanged(QWidget *now);
    void postChange();

    QWidget &window_;
    mutable QPointer<QWidget> view_;
    // The window's focus widget as last seen: a focus moved while the window was inactive announces
    // nothing, and is taken up when the record is next asked.
    mutable QPointer<QWidget> seenFocus_;
};
