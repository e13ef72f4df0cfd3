/*
 * Builds the in-call chat pane over the chat controller's transcript document. The entry's text
 * goes to the controller; the controller calls back the view's decorator for each new line and its
 * colour function for the lines' fixed colours. A change of the transcript's background clears the
 * colour cache and installs the function again. Notifications switch spell checking and insert
 * emoticons. When the controller is destroyed the view swaps in an empty document and disables
 * itself, and the destructor removes its callbacks from a controller that is still alive.
 */
#include "videochat/windows/InCallChatView.h"

#include "application/AppController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/AlertSheetPresenter.h"
#include "session/LoginSession.h"
#include "ui/ChatEntryValidator.h"
#include "ui/DocumentPrinter.h"
#include "ui/EmoticonWindowController.h"
#include "ui/Emoticons.h"
#include "ui/LineSpellingHighlighter.h"
#include "ui/LinkHandler.h"
#include "ui/ReadableColors.h"
#include "ui/SaveSheet.h"
#include "ui/UINotifications.h"
#include "ui/URLTextView.h"
#include "ui/URLTextViewAdditions.h"
#include "videochat/InCallChatController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {
// Selector strings of the menu bar's transcript commands, matched by respondsToAction and
// performAction.
const QString kSaveDocumentAs = QStringLiteral("saveDocumentAs:");
const QString kCustomPrint = QStringLiteral("customPrint:");
const QString kClear = QStringLiteral("clear:");
// More colours than the chat gives its lines: past it the colours judged are forgotten.
constexpr qsizetype kMostReadableColors = 64;
} // namespace

InCallChatView::InCallChatView(QWidget *parent, InCallChatController *chat)
    : QWidget(parent)
    , chat_(chat) {
    setObjectName(QStringLiteral("inCallChatView"));
    chatTextView_ = new URLTextView(this);
    chatTextView_->setObjectName(QStringLiteral("chatTextView"));
    chatTextView_->setReadOnly(true);
    // A custom menu lets showContextMenu add the transcript commands to the standard entries.
    chatTextView_->setContextMenuPolicy(Qt::CustomContextMenu);
    chatEntryView_ = new QLineEdit(this);
    ChatEntryValidator::install(*chatEntryView_);
    spelling_ = new LineSpellingHighlighter(chatEntryView_);
    chatEntryView_->setObjectName(QStringLiteral("chatEntryView"));
    chatEntryView_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Focus given to the view goes to the entry.
    setFocusProxy(chatEntryView_);
    emoticonButton_ = new QToolButton(this);
    emoticonButton_->setObjectName(QStringLiteral("emoticonButton"));
    emoticonButton_->setText(QStringLiteral(":)"));
    emoticonButton_->setToolTip(tr("Emoticons"));

    auto *entryRow = new QHBoxLayout;
    entryRow->setContentsMargins(0, 0, 0, 0);
    entryRow->addWidget(chatEntryView_, 1);
    entryRow->addWidget(emoticonButton_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(chatTextView_, 1);
    layout->addLayout(entryRow);

    connect(chatEntryView_, &QLineEdit::returnPressed, this, &InCallChatView::sendChat);
    connect(emoticonButton_, &QToolButton::clicked, this, &InCallChatView::showEmoticonWindow);
    connect(chatTextView_, &QWidget::customContextMenuRequested, this, &InCallChatView::showContextMenu);
    QScrollBar *bar = chatTextView_->verticalScrollBar();
    // The transcript follows new lines while the member reads its end, and stays put otherwise.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { followEnd_ = value >= bar->maximum(); });
    // Appending a line grows the range; the transcript jumps to the new end only while followEnd_
    // is set, which scrolling up clears.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (followEnd_) bar->setValue(maximum);
    });

    auto &center = NotificationCenter::defaultCenter();
    center.addObserver(this, AppController::kUpdateSpellingCheckerPreferenceNotification, nullptr,
                       [this](const Notification &) { updateSpellingCheckerPreference(); });
    // Every view receives this notification; insertEmoticon keeps only those coming from its own
    // button.
    center.addObserver(this, QString::fromLatin1(kInsertEmoticon), nullptr, [this](const Notification &n) {
        insertEmoticon(n.userInfo.value(QStringLiteral("text")).toString());
    });
    // Read once at start, before the chat check, so the entry follows the setting even when the
    // view is inert.
    updateSpellingCheckerPreference();

    // Without a chat the view is disabled; its observers stay registered until the destructor
    // removes them.
    if (!chat) {
        setEnabled(false);
        return;
    }
    chatTextView_->setDocument(chat->transcript());
    // The decorator captures this; the destructor clears it.
    chat->setLineDecorator([this](QTextDocument *text) { decorate(text); });
    // The lines' fixed colours (names, status lines, links) show in colours that read on the transcript's
    // background, whatever the look, and again in those of another look.
    followBackground();
    // The filter catches palette changes of the text view so the colours follow a new background.
    chatTextView_->installEventFilter(this);
    connect(chat, &InCallChatController::lineAppended, this, &InCallChatView::lineAppended);
    connect(chat, &InCallChatController::entryDropped, chatEntryView_, &QLineEdit::clear);
    // The transcript goes with its chat; the view keeps an empty one of its own.
    connect(chat, &QObject::destroyed, this, [this] {
        // The new document is parented to the text view, so it is deleted with it.
        chatTextView_->setDocument(new QTextDocument(chatTextView_));
        setEnabled(false);
    });
}

InCallChatView::~InCallChatView() {
    NotificationCenter::defaultCenter().removeObserver(this);
    // chat_ is null once the controller is gone; otherwise both callbacks are cleared so the
    // controller never calls into a destroyed view.
    if (InCallChatController *chat = chat_.data()) {
        chat->setLineDecorator({});
        chat->setShownColor({});
    }
}

// Other members' words that stand for a web or mail address become links; emoticon codes their pictures.
void InCallChatView::decorate(QTextDocument *text) const {
    // Links are coloured blue and limited to browser scope.
    urltextviewadditions::detectURLs(text, QColor(Qt::blue), urltextviewadditions::LinkScope::BrowserOnly);
    emoticons::parseEmoticons(text);
    if (const InCallChatController *chat = chat_.data()) emoticons::addResources(chat->transcript());
}

bool InCallChatView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == chatTextView_ && event->type() == QEvent::PaletteChange) followBackground();
    // The event is always passed on, never swallowed.
    return QWidget::eventFilter(watched, event);
}

void InCallChatView::followBackground() {
    InCallChatController *chat = chat_.data();
    const QColor background = chatTextView_->palette().color(QPalette::Base);
    // Nothing changes when there is no chat or the background is the same. Otherwise the cache is
    // emptied because its colours were judged against the old background.
    if (!chat || background == background_) return;
    background_ = background;
    readableColors_.clear();
    chat->setShownColor([this](const QColor &given) { return readable(given); });
}

QColor InCallChatView::readable(const QColor &given) {
    // A handful of colours, each judged once for the background.
    const quint64 key = given.rgba64();
    // The 64-bit RGBA key keeps alpha apart; a missing key gives an invalid colour, which counts
    // as a miss.
    if (const QColor known = readableColors_.value(key); known.isValid()) return known;
    // When full, the whole cache is dropped: the 65th new colour empties it, so it then holds 1
    // entry.
    if (readableColors_.size() >= kMostReadableColors) readableColors_.clear();
    const QColor shown = readablecolors::readableOn(given, background_);
    readableColors_.insert(key, shown);
    return shown;
}

void InCallChatView::sendChat() {
    // The entry is emptied even without a chat, so the line is lost.
    if (InCallChatController *chat = chat_.data()) chat->sendChat(chatEntryView_->text());
    chatEntryView_->clear();
    chatEntryView_->setFocus(Qt::OtherFocusReason);
}

void InCallChatView::lineAppended(bool forceScroll) {
    // A forced scroll, such as for one's own line, turns following back on.
    if (forceScroll) followEnd_ = true;
    QScrollBar *bar = chatTextView_->verticalScrollBar();
    if (followEnd_) bar->setValue(bar->maximum());
}

void InCallChatView::updateSpellingCheckerPreference() {
    const LoginSession *session = LoginSession::sharedInstance();
    // Without a session or with an empty user name, spelling stays off; the setting is stored per
    // user name.
    const bool enabled =
        session && !session->userName().isEmpty() &&
        UserDefaults::standardUserDefaults().boolForKey(AppController::spellingKey(session->userName()));
    spelling_->setContinuousSpellCheckingEnabled(enabled);
}

// ---- emoticons

void InCallChatView::showEmoticonWindow() {
    EmoticonWindowController *picker = EmoticonWindowController::create();
    QWidget *pickerWindow = picker ? picker->window() : nullptr;
    // A missing picker or picker window shows nothing.
    if (!pickerWindow) return;
    // Above the button, its right edge at the button's.
    const QPoint corner = emoticonButton_->mapToGlobal(QPoint(emoticonButton_->width(), 0));
    // The picker's bottom-right corner sits at the button's top-right: a corner at (500, 300) and
    // a 200 by 150 picker put it at (300, 150).
    pickerWindow->move(corner.x() - pickerWindow->width(), corner.y() - pickerWindow->height());
    picker->showOverWindow(window(), emoticonButton_);
}

void InCallChatView::insertEmoticon(const QString &text) {
    const EmoticonWindowController *picker = EmoticonWindowController::sharedInstance();
    // Only a picker opened from this view's button inserts here, so other chat views ignore the
    // notification.
    if (!picker || picker->parentButton() != emoticonButton_) return;
    chatEntryView_->insert(text);
}

// ---- transcript commands

void InCallChatView::showContextMenu(const QPoint &point) {
    std::unique_ptr<QMenu> menu(chatTextView_->createStandardContextMenu(point));
    menu->addSeparator();
    menu->addAction(tr("Save Transcript &As..."), this, &InCallChatView::saveDocumentAs);
    menu->addAction(tr("Pri&nt Transcript..."), this, &InCallChatView::customPrint);
    menu->addAction(tr("Cl&ear Transcript"), this, &InCallChatView::clear);
    // The point arrives in viewport coordinates, hence the mapping through the viewport.
    menu->exec(chatTextView_->viewport()->mapToGlobal(point));
}

void InCallChatView::saveDocumentAs() {
    SaveSheet::open(window(), tr("VideoChat Text"), this, [this](const QString &path) {
        // The transcript of the moment the member confirms.
        const InCallChatController *chat = chat_.data();
        // A missing chat ends the save silently; a true result means it was written, and only a
        // failure shows an alert.
        if (!chat || chat->saveTranscript(path)) return;
        if (auto *alerts = AlertSheetPresenter::sharedInstance())
            alerts->showAlertSheet(window(), tr("The transcript could not be saved."),
                                   tr("Nothing was written to %1.").arg(path));
    });
}

void InCallChatView::printTranscript(QPrinter *printer) const {
    if (const InCallChatController *chat = chat_.data()) DocumentPrinter::print(*chat->transcript(), printer);
}

void InCallChatView::customPrint() {
    const InCallChatController *chat = chat_.data();
    if (!chat) return;
    // The callback is run only on a print error.
    DocumentPrinter::runPrintPanel(window(), *chat->transcript(), [this] {
        if (auto *alerts = AlertSheetPresenter::sharedInstance())
            alerts->showAlertSheet(window(), tr("The transcript could not be printed."),
                                   tr("The printer reported an error."));
    });
}

void InCallChatView::clear() {
    if (InCallChatController *chat = chat_.data()) chat->clear();
}

bool InCallChatView::respondsToAction(const QString &action) const {
    return action == kSaveDocumentAs || action == kCustomPrint || action == kClear;
}

void InCallChatView::performAction(const QString &action, QObject *) {
    // Unknown actions do nothing, and the sender is not used.
    if (action == kSaveDocumentAs)
        saveDocumentAs();
    else if (action == kCustomPrint)
        customPrint();
    else if (action == kClear)
        clear();
}
