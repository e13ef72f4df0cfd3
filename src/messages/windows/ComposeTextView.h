#pragma once

#include "ui/SpellingHighlighter.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <functional>

class QWidget;

// The message text of a compose window: plain text, where Enter asks to send and Return breaks the line,
// misspelled words are underlined while the member's spelling setting asks for it, and an emoticon chosen
// in the picker opened from this window's emoticon button goes in at the cursor. Main thread only.
class ComposeTextView : public QObject {
    Q_OBJECT
public:
    // Makes the text view in parent; enter runs for the Enter key, which the text itself never takes.
    ComposeTextView(QWidget *parent, std::function<void()> enter);
    ~ComposeTextView() override;

    QTextEdit *textView() const { return textView_; }

    // Starts spell checking by the setting of the member that member() names, and takes emoticons chosen
    // for emoticonButton. Both listen under observer, so that its removal from the notification centre ends
    // them with the window's other observers.
    void listen(QObject *observer, std::function<QString()> member, const QAbstractButton *emoticonButton);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateSpellingCheckerPreference();
    void insertEmoticon(const QString &text);

    std::function<void()> enter_;
    std::function<QString()> member_;
    QPointer<QTextEdit> textView_;
    QPointer<SpellingHighlighter> spelling_;
    QPointer<const QAbstractButton> emoticonButton_;
    const QObject *filteredText_ = nullptr; // compared only, never followed
};
