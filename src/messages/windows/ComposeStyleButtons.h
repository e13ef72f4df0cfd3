#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QTextEdit>

class ComposeTextStyle;
class QColor;
class QFont;
class QHBoxLayout;
class QWidget;

// The style row of a compose window: Font..., Text Color... and Background... open the panels that change
// the window's writing style, which is then shown again in its text view; the emoticon button opens the
// emoticon picker above itself. Main thread only.
class ComposeStyleButtons : public QObject {
    Q_OBJECT
public:
    // Makes the buttons in parent; layout() places them. The style must outlive this row.
    ComposeStyleButtons(QWidget *parent, ComposeTextStyle &style);

    // The row, for the window's layout to take over.
    QHBoxLayout *layout() const { return layout_; }
    QAbstractButton *emoticonButton() const { return emoticonButton_; }

    // The text view that shows the style.
    void setTextView(QTextEdit *text) { textView_ = text; }
    // Shows the style in the text view: over all its text, whatever was put there.
    void apply();
    // Each choice is kept for the member and shown at once.
    void setFont(const QFont &font);
    void setTextColor(const QColor &color);
    void setBackgroundColor(const QColor &color);
    // The font and colour buttons; the emoticon button stays as it is.
    void setStyleControlsEnabled(bool enabled);

private:
    void showFontPanel();
    void showColorPanel(bool text);

    ComposeTextStyle &style_;
    QHBoxLayout *layout_ = nullptr;
    QPointer<QAbstractButton> fontSetupButton_;
    QPointer<QAbstractButton> textColorButton_;
    QPointer<QAbstractButton> backgroundColorButton_;
    QPointer<QAbstractButton> emoticonButton_;
    QPointer<QTextEdit> textView_;
};
