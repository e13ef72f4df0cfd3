#pragma once

#include <QProxyStyle>
#include <QString>

// The application's style with the program's rules for the keyboard focus laid over it. Buttons
// (push, tool, check, radio), pop-ups, segment controls, sliders and tab bars take the focus by Tab
// only, never by a click, so a click on one leaves the keyboard, and what the window's commands act on,
// where the member was. Lists and tables let Tab and Shift+Tab move on to the next control instead of
// walking their cells, and Ctrl+Tab and Ctrl+Shift+Tab move on from lists, tables and text views alike,
// so a member with the keyboard alone reaches every control of a window. Everything else is the style
// it lies over.
class KeyboardFocusStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over the style of that name (the platform's default when the name is empty or unknown).
    explicit KeyboardFocusStyle(const QString &baseStyle = {});

    // Lays the rules over the application's style of the moment. Before any widget is made: a widget
    // takes its focus policy as it is made.
    static void install();

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
