#include "videochat/InCallChatController.h"

#include "foundation/OrvoUtils.h"
#include "platform/NotificationCenter.h"
#include "platform/OpenDocumentWriter.h"
#include "platform/OutsideTexts.h"
#include "platform/TextDocumentColors.h"
#include "platform/TextDocumentFonts.h"
#include "platform/UserDefaults.h"
#include "protocols/PreferencesWindow.h"
#include "session/LoginSession.h"
#include "videochat/ConferenceNodeController.h"
#include "videochat/VCDataClientController.h"
#include "videochat/VideoChatController.h"

#include <QFontDatabase>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace {

// The links of the current call session.
class CallTransport final : public InCallChatTransport {
public:
    explicit CallTransport(const QPointer<VideoChatController> &call)
        : call_(call) {}

    bool isHosting() const override {
        const VideoChatController *call = session();
        return call && call->isHosting();
    }
    QList<Route> routes() const override {
        QList<Route> list;
        if (const VideoChatController *call = session())
            for (const VideoChatParticipantPtr &participant : call->participants())
                list.append({participant->dataController(), participant->conferenceNodeController().get()});
        return list;
    }
    void sendOverPeerLink(VCDataClientController *link, const QString &text, const QString &from) override {
        if (link) link->sendTXT(text, from);
    }
    void sendOverNodeLink(QObject *node, const QString &text, const QString &name) override {
        if (auto *relay = qobject_cast<ConferenceNodeController *>(node)) relay->sendTXT(text, name);
    }

private:
    const VideoChatController *session() const {
        return call_ ? call_.data() : VideoChatController::sharedInstance();
    }
    QPointer<VideoChatController> call_;
};

QTextCharFormat format(const QFont &font, const QColor &color = QColor()) {
    QTextCharFormat f;
    f.setFont(font);
    if (color.isValid()) f.setForeground(color);
    return f;
}

QString userKey(const QString &format) {
    const LoginSession *session = LoginSession::sharedInstance();
    return session ? session->userDefaultsKey(format) : QString();
}

// The small system font size, as the interface uses it: 11 of 13 parts of the regular size.
qreal smallSystemFontSize() {
    const qreal size = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
    return (size > 0 ? size : 10) * 11.0 / 13.0;
}

} // namespace

InCallChatController *InCallChatController::s_instance = nullptr;

InCallChatController *InCallChatController::sharedInstance() {
    return s_instance;
}

InCallChatController::InCallChatController(VideoChatController *call, QObject *parent)
    : QObject(parent)
    , transcript_(new QTextDocument(this))
    , call_(call)
    , transport_(std::make_unique<CallTransport>(call_)) {
    // Lines are only ever appended and cut off the front: an undo history would keep every one of them.
    transcript_->setUndoRedoEnabled(false);
    if (call) call->setChat(this);
    NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(kPreferencesSavedNotification),
                                                    nullptr,
                                                    [this](const Notification &) { updatePreferences(); });
    s_instance = this;
}

InCallChatController::~InCallChatController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    if (VideoChatController *call = call_.data()) call->setChat(nullptr);
    if (s_instance == this) s_instance = nullptr;
}

int InCallChatController::length() const {
    return transcript_->characterCount() - 1; // the closing paragraph mark is no character
}

QString InCallChatController::ownName() const {
    const LoginSession *session = LoginSession::sharedInstance();
    return session ? session->displayName() : QString();
}

// ---- sending and receiving

bool InCallChatController::sendChat(const QString &text) {
    if (text.isEmpty() || text.count(u' ') == text.size()) return false;
    const QString name = ownName();
    for (const InCallChatTransport::Route &route : transport_->routes()) {
        if (route.peerLink) transport_->sendOverPeerLink(route.peerLink, text, name);
        if (route.nodeLink) {
            // The node hands the line to everyone it carries.
            transport_->sendOverNodeLink(route.nodeLink, text, name);
            break;
        }
    }
    showLine(text, name, true);
    return true;
}

void InCallChatController::processChatMessage(const QString &text, const QString &from, bool isSelf,
                                              VCDataClientController *controller) {
    if (isSelf) {
        showLine(text, from, true);
        return;
    }
    // The host passes a guest's line on to the other guests as it came, never back over the link it came
    // on; here it enters the transcript, made fit to show.
    if (transport_->isHosting())
        for (const InCallChatTransport::Route &route : transport_->routes())
            if (route.peerLink && route.peerLink != controller)
                transport_->sendOverPeerLink(route.peerLink, text, from);
    showLine(outsidetexts::fromOutside(text, orvoutils::OutsideText::MessageText, QStringLiteral("[VC]"),
                                       kMaxLineCharacters),
             outsidetexts::fromOutside(from, orvoutils::OutsideText::DisplayName, QStringLiteral("[VC]")),
             false);
}

void InCallChatController::sendWelcomeMessage() {
    if (transport_->routes().size() != 1) return;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    if (!defaults.boolForKey(userKey(userkeys::sendWelcomeMessageOnCall))) return;
    const QString welcome = defaults.stringForKey(userKey(userkeys::callWelcomeMessage));
    if (welcome.isEmpty()) return;
    const QString name = ownName();
    // Over peer links only: relayed participants get no welcome line.
    for (const InCallChatTransport::Route &route : transport_->routes())
        if (route.peerLink) transport_->sendOverPeerLink(route.peerLink, welcome, name);
    showLine(welcome, name, true);
}

void InCallChatController::processAdminMessage(const QString &text, int type) {
    auto line = newDocument();
    QTextCursor(line.get()).insertText(shownLine(text), format(font(true), adminColor(type)));
    append(*line, false);
}

std::unique_ptr<QTextDocument> InCallChatController::newDocument() {
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    return document;
}

QString InCallChatController::shownLine(const QString &text) {
    return orvoutils::cleanUpOutsideText(text, orvoutils::OutsideText::MessageText, kMaxLineCharacters);
}

void InCallChatController::showLine(const QString &text, const QString &from, bool isSelf) {
    // What members write is plain text: markup in it shows as typed. Nothing longer than a line may be
    // is decorated, or laid out. A peer's line was made fit, and cut to that, where it entered; the
    // member's own, sent as typed, is made fit here.
    auto body = newDocument();
    QTextCursor(body.get()).insertText(isSelf ? shownLine(text) : text, format(font(false)));
    if (decorator_) decorator_(body.get());
    auto line = newDocument();
    QTextCursor cursor(line.get());
    // The member's own name is sent as typed and shows as any name does.
    const QString name = isSelf ? orvoutils::cleanUpDisplayName(from) : from;
    cursor.insertText(QStringLiteral("%1: ").arg(orvoutils::truncateToLength(name, kMaxLineCharacters)),
                      format(font(true), isSelf ? ownNameColor() : otherNameColor()));
    cursor.insertFragment(QTextDocumentFragment(body.get()));
    append(*line, isSelf);
    emit chatLineShown();
}

void InCallChatController::setShownColor(ShownColor shown) {
    shown_ = std::move(shown);
    showColors(*transcript_);
}

void InCallChatController::showColors(QTextDocument &document) const {
    textdocumentcolors::show(
        document, shown_ ? shown_ : [](const QColor &given) { return given; });
}

void InCallChatController::append(QTextDocument &line, bool forceScroll) {
    // The line takes its colours before it enters the transcript, so that the transcript's layout hears
    // of the line once.
    showColors(line);
    QTextCursor cursor(transcript_);
    cursor.beginEditBlock();
    const int current = length();
    if (current > kTrimThreshold) {
        cursor.setPosition(0);
        cursor.setPosition(current - kKeptCharacters, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    if (length() > 0) cursor.insertText(QStringLiteral("\n"), format(font(false)));
    cursor.insertFragment(QTextDocumentFragment(&line));
    cursor.endEditBlock();
    emit lineAppended(forceScroll);
}

// ---- colours and fonts

QColor InCallChatController::adminColor(int type) {
    switch (type) {
    case 0:
        return QColor::fromRgbF(1, 0, 0);
    case 1:
        return QColor::fromRgbF(0, 0.7f, 0);
    case 2:
        return QColor::fromRgbF(0.6f, 0.6f, 0.6f);
    case 3:
        return QColor::fromRgbF(0, 0, 1);
    default:
        return QColor::fromRgbF(0, 0.5f, 0);
    }
}

QColor InCallChatController::ownNameColor() {
    return QColor::fromRgbF(0, 0.5f, 0.25f);
}

QColor InCallChatController::otherNameColor() {
    return QColor::fromRgbF(0.4f, 0.4f, 1.0f);
}

qreal InCallChatController::fontSize() const {
    const QString key = userKey(userkeys::chatFontSize);
    const double stored = key.isEmpty() ? 0 : UserDefaults::standardUserDefaults().doubleForKey(key);
    return stored >= kMinimumFontSize && stored <= kMaximumFontSize ? stored : smallSystemFontSize();
}

QFont InCallChatController::font(bool bold) const {
    QFont chatFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    chatFont.setPointSizeF(fontSize());
    chatFont.setBold(bold);
    return chatFont;
}

void InCallChatController::updateFontSize(QTextDocument *document) const {
    textdocumentfonts::resize(document, fontSize());
}

void InCallChatController::updatePreferences() {
    updateFontSize(transcript_);
}

// ---- the transcript as a whole

bool InCallChatController::saveTranscript(const QString &path) const {
    return OpenDocumentWriter::write(*transcript_, path);
}

void InCallChatController::reset() {
    clear();
    emit entryDropped();
}

void InCallChatController::clear() {
    QTextCursor cursor(transcript_);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    emit lineAppended(false);
}
