#pragma once

#include "platform/windows/ActionResponder.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>

class InCallChatController;
class LineSpellingHighlighter;
class QLineEdit;
class QPrinter;
class QToolButton;
class URLTextView;

// The call's text chat as the member sees it: the transcript (links open in the browser or mail program)
// over a one-line entry with an emoticon button; Return sends the entry's line. The transcript's context
// menu saves, prints and clears it, and so do the menu bar's transcript commands, which the pane holding
// the view hands to it. The entry checks spelling as the member's setting says. It shows the chat object's
// transcript and lives as long as its parent; without a chat object it is inert.
class InCallChatView : public QWidget, public ActionResponder {
    Q_OBJECT
public:
    InCallChatView(QWidget *parent, InCallChatController *chat);
    ~InCallChatView() override;

    URLTextView *chatTextView() const { return chatTextView_; }
    QLineEdit *chatEntryView() const { return chatEntryView_; }
    LineSpellingHighlighter *chatEntrySpelling() const { return spelling_; }
    QToolButton *emoticonButton() const { return emoticonButton_; }

    // The entry's action: sends its line, empties it and keeps the keyboard there.
    void sendChat();
    // Turns the entry's spell checking on or off from the member's "checkSpellingAsYouType" setting.
    void updateSpellingCheckerPreference();

    // The transcript commands of the pane's menus.
    void saveDocumentAs();
    void customPrint();
    void clear();
    // Prints the transcript with margins of 72 points, centred across the page.
    void printTranscript(QPrinter *printer) const;

    // ActionResponder: the transcript commands ("saveDocumentAs:", "customPrint:", "clear:").
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showEmoticonWindow();
    void insertEmoticon(const QString &text);
    void lineAppended(bool forceScroll);
    void showContextMenu(const QPoint &point);
    void decorate(class QTextDocument *text) const;
    // Has the chat's lines show in colours that read on the transcript's background, when it changed.
    void followBackground();
    QColor readable(const QColor &given);

    QPointer<InCallChatController> chat_;
    URLTextView *chatTextView_ = nullptr;
    QLineEdit *chatEntryView_ = nullptr;
    LineSpellingHighlighter *spelling_ = nullptr;
    QToolButton *emoticonButton_ = nullptr;
    bool followEnd_ = true;
    QColor background_;
    // The colours that read on the background, by the colour given: the chat's few fixed colours.
    QHash<quint64, QColor> readableColors_;
};
