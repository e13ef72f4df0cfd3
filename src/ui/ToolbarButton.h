#pragma once

#include <QColor>
#include <QPointer>
#include <QPushButton>
#include <QString>

// A toolbar button that looks like a link: the small system font, an optional text colour and the
// hand cursor while enabled. A click sends its action to its target, or, without one, down its window's
// responder chain; a button without a target enables itself by the window delegate's menu validation
// whenever a window posts "validateToolbarButtons".
class ToolbarButton : public QPushButton {
    Q_OBJECT
public:
    explicit ToolbarButton(QWidget *parent = nullptr);
    ~ToolbarButton() override;

    // The design's action name ("login:"); the target may be null (the window's chain) or an
    // ActionResponder.
    void setAction(const QString &actionName, QObject *target = nullptr);
    const QString &actionName() const { return actionName_; }
    QObject *target() const { return target_; }

    // Once the button sits in its window: styles the title and, without a target, starts
    // validating itself.
    void awakeFromNib();
    // Enables the button by the window delegate's answer; a window without delegate disables it.
    void validateToolbarButton();
    // What a click does.
    void sendAction();

    const QColor &textColor() const { return textColor_; }
    void setTextColor(const QColor &color);
    void setupTitle();

    // Drawn as a link, it is as wide as its title rather than a push button's least width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void resetCursorRects();

    QColor textColor_;
    QString actionName_;
    QPointer<QObject> target_;
};
