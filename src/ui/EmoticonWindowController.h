#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <memory>

class EmoticonCell;
class QAbstractButton;
class QLabel;
class QWidget;

// The emoticon picker: a borderless window of 16 emoticon cells shown over a window next to its emoticon
// button. Choosing a cell posts "insertEmoticon" with the cell's text form, which only the window whose
// button opened the picker inserts; the picker then fades out, as it does when it loses the focus.
// One per process, made on first use. Main thread only.
class EmoticonWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int kCellCount = 16;
    static constexpr int kFadeStepMs = 20;
    static constexpr qreal kFadeStep = 0.1;

    static EmoticonWindowController *create();
    static EmoticonWindowController *sharedInstance();
    static void dispose();
    ~EmoticonWindowController() override;

    QWidget *window() const { return window_; }
    QAbstractButton *parentButton() const { return parentButton_; }
    QWidget *parentWindow() const { return parentWindow_; }
    const QList<EmoticonCell *> &cells() const { return cells_; }
    QLabel *descriptionField() const { return description_; }
    QLabel *textField() const { return text_; }
    bool isFading() const { return fadeTimer_.isActive(); }
    qreal alpha() const { return alpha_; }

    void showOverWindow(QWidget *window, QAbstractButton *button);
    void selectEmoticon(const EmoticonCell *cell);
    void windowDidBecomeKey();
    void windowDidResignKey();
    void fadeOutTimer();
    void enterEmoticon(const EmoticonCell *cell);
    void exitEmoticon(const EmoticonCell *cell);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EmoticonWindowController();
    void startFadeOut();
    // Hidden, detached from its parent window and button.
    void closePicker();

    // Owned here, and no other window's: shown over a window, it only stays above it.
    QPointer<QWidget> window_;
    QList<EmoticonCell *> cells_;
    QPointer<QLabel> description_;
    QPointer<QLabel> text_;
    QList<QVariantMap> emoticons_;
    QTimer fadeTimer_;
    qreal alpha_ = 1.0;
    QPointer<QWidget> parentWindow_;
    QPointer<QAbstractButton> parentButton_;
    QMetaObject::Connection parentGone_;

    static EmoticonWindowController *s_instance;
};
