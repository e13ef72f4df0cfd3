/*
 * Wraps one QTextEdit and filters its key presses, so that the keypad Enter runs the send callback
 * while other keys reach the text. listen() must follow construction: it attaches the spelling
 * highlighter and registers two notification handlers under the given observer. One handler
 * re-reads the spelling setting and the other inserts emoticons. The member is asked for through a
 * callback each time, so a change of session is seen without calling listen again.
 */
#include "messages/windows/ComposeTextView.h"

#include "application/AppController.h"
#include "messages/windows/ComposeEmoticonPicker.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/SpellingHighlighter.h"
#include "ui/UINotifications.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QTextEdit>

ComposeTextView::ComposeTextView(QWidget *parent, std::function<void()> enter)
    : enter_(std::move(enter)) {
    auto *text = new QTextEdit(parent);
    text->setObjectName(QStringLiteral("textView"));
    // Pasted or dropped rich text arrives as plain text, so the style set through ComposeTextStyle
    // governs all of it.
    text->setAcceptRichText(false);
    text->setMinimumHeight(120);
    text->installEventFilter(this);
    // The raw address is kept apart from the QPointer because, by the time a widget being
    // destroyed sends its last events, the QPointer may already read null.
    filteredText_ = text;
    textView_ = text;
}

ComposeTextView::~ComposeTextView() {
    // Removes the filter only while the widget still exists.
    if (QTextEdit *text = textView_.data()) text->removeEventFilter(this);
}

void ComposeTextView::listen(QObject *observer, std::function<QString()> member,
                             const QAbstractButton *emoticonButton) {
    member_ = std::move(member);
    emoticonButton_ = emoticonButton;
    if (textView_) spelling_ = new SpellingHighlighter(textView_->document());
    updateSpellingCheckerPreference();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(observer, AppController::kUpdateSpellingCheckerPreferenceNotification, nullptr,
                       [this](const Notification &) { updateSpellingCheckerPreference(); });
    center.addObserver(observer, QString::fromLatin1(kInsertEmoticon), nullptr,
                       [this](const Notification &notification) {
                           // Every compose window receives this notification; only the one whose
                           // button opened the picker takes the text, so an emoticon goes into a
                           // single message.
                           if (ComposeEmoticonPicker::isOpenedFrom(emoticonButton_))
                               insertEmoticon(notification.userInfo.value(QStringLiteral("text")).toString());
                       });
}

// The member's "check spelling while typing" setting, read again whenever it changes.
void ComposeTextView::updateSpellingCheckerPreference() {
    const QString name = member_ ? member_() : QString();
    // Without a member or a highlighter the setting is left as it was.
    if (name.isEmpty() || !spelling_) return;
    spelling_->setContinuousSpellCheckingEnabled(
        UserDefaults::standardUserDefaults().boolForKey(AppController::spellingKey(name)));
}

void ComposeTextView::insertEmoticon(const QString &text) {
    if (textView_ && !text.isEmpty()) textView_->insertPlainText(text);
}

bool ComposeTextView::eventFilter(QObject *watched, QEvent *event) {
    // Only the address is compared: a widget being destroyed still sends events, and is by then no longer
    // of its own type. Enter sends (when the window lets it); Return, with or without modifiers, breaks the
    // line.
    if (event->type() == QEvent::KeyPress && watched == filteredText_ &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter) {
        if (enter_) enter_();
        // Returning true consumes the key, so the text never receives Enter, whether or not a send
        // callback is set.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
