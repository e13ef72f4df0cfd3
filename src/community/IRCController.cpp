/*
 * Speaks the chat-room server's line protocol for the community rooms. Outgoing commands go
 * through sendLine as CRLF-ended UTF-8 lines cut to the line limit, with member fields first
 * stripped of line ends by clean. Socket callbacks drive handleBufferedLines, which feeds the
 * framer and parses whole lines in bounded passes, resuming on a zero-delay timer. parseCommand
 * splits each line, and processCommand hands it to a recv handler that posts an event between a
 * batch's begin and end notices. On close, welcomed_, refusal_ and loggedIn_ decide between a
 * refusal and a lost connection, and nothing is reported or retried once the session stops
 * running.
 */
#include "community/IRCController.h"

#include "community/IRCEvent.h"
#include "foundation/OrvoUtils.h"
#include "foundation/StringUtils.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/OutsideTexts.h"
#include "session/LoginSession.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

const QString kLogPrefix = QStringLiteral("[IRC]");
// A member's nick is this prefix plus the decimal user ID, e.g. RE60_42 for member 42;
// getUserIDFromIRC also reads the '@'-led form back as the same member.
const QString kNickPrefix = QStringLiteral("RE60_");
const QString kOperatorNickPrefix = QStringLiteral("@RE60_");

// Room names come from other members' profile links and texts from anyone: a CR, LF or NUL in a
// field would end the line early and let the rest pass as a command of its own.
QString clean(QString field) {
    field.remove(QLatin1Char('\r'));
    field.remove(QLatin1Char('\n'));
    field.remove(QChar(0));
    return field;
}

const QString &parameter(const QStringList &parameters, qsizetype index) {
    // Throws std::out_of_range when the server sent too few parameters; handleBufferedLines
    // catches it and drops only that line.
    if (index >= parameters.size()) throw std::out_of_range("missing parameter");
    return parameters.at(index);
}

// A text of the server's or another member's, made fit to show as its kind where it enters.
QString shown(const QString &text, orvoutils::OutsideText kind) {
    return outsidetexts::fromOutside(text, kind, kLogPrefix);
}

using orvoutils::OutsideText;

// How many characters from `at` on are digits of the kind, up to `most`.
qsizetype digitsAt(QStringView text, qsizetype at, qsizetype most, bool (*isDigit)(char16_t)) {
    qsizetype n = 0;
    // Stops at the first non-digit, at the end of the text or after `most` characters; an `at`
    // past the end gives 0.
    while (n < most && at + n < text.size() && isDigit(text.at(at + n).unicode()))
        ++n;
    return n;
}
bool isDecimal(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isHex(char16_t c) {
    return isDecimal(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// How many characters after a colour code belong to it: the text colour, then, after a comma, the
// background. A code of decimal colours takes one or two digits each, of hex colours six; a comma
// without a colour after it is text.
qsizetype colourAt(QStringView text, qsizetype at, bool hex) {
    const qsizetype width = hex ? 6 : 2;
    const auto colour = [&](qsizetype from) {
        const qsizetype n = digitsAt(text, from, width, hex ? isHex : isDecimal);
        // A hex colour counts only with all six digits: with fewer, nothing after the code is
        // taken and those characters stay as text.
        return hex && n < width ? 0 : n;
    };
    const qsizetype foreground = colour(at);
    // Example with decimal digits: after the code, "12,4hi" gives foreground 2, then a comma and
    // background 1, so 4 characters go and "hi" stays; "3,x" gives 1, keeping ",x".
    if (foreground == 0 || at + foreground >= text.size() || text.at(at + foreground) != u',')
        return foreground;
    const qsizetype background = colour(at + foreground + 1);
    return background == 0 ? foreground : foreground + 1 + background;
}

// The codes other chat programs style a line with go whole, a colour's numbers with them: bold, italic,
// underline, strike, monospace, reverse, reset, and the colours.
QString withoutStyling(const QString &line) {
    QString text;
    text.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        switch (line.at(i).unicode()) {
        case 0x02: // bold
        case 0x0F: // reset
        case 0x11: // monospace
        case 0x16: // reverse
        case 0x1D: // italic
        case 0x1E: // strike
        case 0x1F: // underline
            break;
        case 0x03:
            // colourAt counts from the character after the code, and the loop's ++i then steps
            // past the last one counted, so the code and its digits are all skipped.
            i += colourAt(line, i + 1, false);
            break;
        case 0x04:
            i += colourAt(line, i + 1, true);
            break;
        default:
            text.append(line.at(i));
        }
    }
    return text;
}

// A member's line: an action keeps its frame, its text cleaned like any line's.
QString shownLine(const QString &styled) {
    const QString line = withoutStyling(styled);
    // Only a line that begins with the action start is treated as an action; a trailing end marker
    // is chopped before the inner text is cleaned, and both markers are put back around it, so the
    // cleaning never touches them.
    if (!line.startsWith(ircaction::start)) return shown(line, OutsideText::MessageText);
    QStringView text = QStringView(line).mid(ircaction::start.size());
    if (text.endsWith(ircaction::end)) text.chop(1);
    return ircaction::start + shown(text.toString(), OutsideText::MessageText) + ircaction::end;
}

// The address scrambler. Every client of the service must use these very constants, since each
// one unscrambles what the others scrambled. Digits and dots always come out between '=' and 's',
// so a scrambled address never looks like a dotted quad and never holds the colon letter.
namespace scrambler {
struct Rule {
    int offset;
    bool addKeyShift;
};
constexpr double kKeyFactor = 0.37;
constexpr double kShiftFactor = 1.0 / 16;
constexpr Rule kCycle[] = {{17, true}, {29, false}, {22, true}, {35, false},
                           {15, true}, {44, false}, {26, true}};
constexpr qsizetype kCycleLength = sizeof(kCycle) / sizeof(kCycle[0]);
// Position p takes rule (3 + p) % 7: position 0 uses {35, false}, and position 4 wraps round to
// {17, true}.
constexpr qsizetype kCycleStart = 3;
constexpr char kColonLetter = 'z';

int keyShift(const QString &key) {
    int sum = 0;
    // Each byte is read as a signed char, so bytes above 127 count as negative.
    for (const char byte : key.toUtf8())
        sum += static_cast<signed char>(byte);
    // Example: key "12" gives 49 + 50 = 99; 99 × 0.37 = 36.63, divided by 16 is about 2.29,
    // truncated to 2. A negative sum truncates toward zero.
    const double keyNumber = sum * kKeyFactor;
    return static_cast<int>(std::trunc(keyNumber * kShiftFactor));
}

int shiftAt(qsizetype position, int keyShift) {
    const Rule &rule = kCycle[(kCycleStart + position) % kCycleLength];
    // With keyShift 2, position 0 shifts by 35 − 2 = 33 and position 1 (rule {15, true}) by 15 + 2
    // = 17.
    return rule.addKeyShift ? rule.offset + keyShift : rule.offset - keyShift;
}

QString shifted(const QByteArray &bytes, int keyShift, int direction) {
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The & 0xFF wraps the sum into one byte, so shifting by +1 and then by −1 with the same
        // key and positions restores each byte: 49 + 33 = 82 and 82 − 33 = 49.
        const int code = (static_cast<unsigned char>(bytes.at(i)) + direction * shiftAt(i, keyShift)) & 0xFF;
        out.append(QChar(code));
    }
    return out;
}
} // namespace scrambler

// Tells the observers where the events of one pass begin, once the pass posts one, and where they end.
class EventBatch {
public:
    // Posts the begin notice on the first begin() and, only if that was posted, the end notice
    // when the batch goes out of scope on any exit from a pass; a pass that handles no line posts
    // neither.
    explicit EventBatch(QObject *poster)
        : poster_(poster) {}
    ~EventBatch() {
        if (begun_)
            NotificationCenter::defaultCenter().post(QString::fromLatin1(kIRCEventBatchEndNotification),
                                                     poster_);
    }
    EventBatch(const EventBatch &) = delete;
    EventBatch &operator=(const EventBatch &) = delete;
    void begin() {
        if (begun_) return;
        begun_ = true;
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kIRCEventBatchBeginNotification),
                                                 poster_);
    }

private:
    QObject *poster_;
    bool begun_ = false;
};

} // namespace

IRCController *IRCController::s_instance = nullptr;

IRCController *IRCController::sharedInstance() {
    return s_instance;
}

void IRCController::dispose() {
    // s_instance is cleared first so sharedInstance() returns null during teardown, and the
    // delegate is detached before close so the socket reports nothing more to it; releasing the
    // guard makes isReleased() true, which handleBufferedLines and connectionClosed check before
    // going on.
    IRCController *instance = s_instance;
    if (!instance) return;
    s_instance = nullptr;
    instance->shutdownTimers();
    instance->nextPass_.stop();
    instance->socket_->setDelegate(nullptr);
    instance->socket_->close();
    instance->callbackGuard_.release(*instance);
}

IRCController::IRCController(const Collaborators &collaborators, QObject *parent)
    : QObject(parent)
    , with_(collaborators)
    , socket_(std::make_unique<TCPSocket>(this)) {
    // Fires once per scheduleReconnect; the connect it makes uses the default argument.
    connectTimer_.setSingleShot(true);
    QObject::connect(&connectTimer_, &QTimer::timeout, this, [this] { connectToServer(); });
    socket_->setInputLimit(kInputLimit);
    nextPass_.setSingleShot(true);
    // A zero interval runs the next pass as soon as the event loop has handled what is waiting, so
    // a long burst of lines does not hold the loop.
    nextPass_.setInterval(0);
    QObject::connect(&nextPass_, &QTimer::timeout, this, [this] {
        CallbackGuard::Scope scope(callbackGuard_);
        handleBufferedLines();
    });
    // The newest instance made becomes the shared one; the destructor and dispose clear it again.
    s_instance = this;
}

IRCController::~IRCController() {
    if (s_instance == this) s_instance = nullptr;
    // Detaching the delegate keeps the socket from calling back into the controller while it is
    // destroyed.
    socket_->setDelegate(nullptr);
}

void IRCController::setupServerIPAddress(const QString &ipAddress, quint16 portNumber,
                                         const QString &password) {
    // Only stored; nothing connects until connectToServer, which does nothing while the address or
    // password is empty or the port is zero.
    ipAddress_ = ipAddress;
    portNumber_ = portNumber;
    password_ = password;
}

void IRCController::connectToServer(QObject *) {
    // A close still waiting for its pass is finished first, so its refusal or lost-connection
    // event and any reconnect are decided before the new attempt.
    if (closing_) {
        // The lines the last connection left unhandled go with it.
        framer_.clear();
        connectionEnded();
        if (callbackGuard_.isReleased()) return;
    }
    // Stopping the timer makes this call stand in for a reconnect that was due; calling it while
    // connected does nothing more.
    connectTimer_.stop();
    if (ipAddress_.isEmpty() || portNumber_ == 0 || password_.isEmpty() || socket_->isConnected()) return;
    framer_.clear();
    // Per-connection state starts over: socketConnected sets loggedIn_ once the socket is up, and
    // welcomed_ and refusal_ wait for the server's 001 or ERROR.
    loggedIn_ = false;
    welcomed_ = false;
    refusal_.reset();
    Log::line(kLogPrefix,
              QStringLiteral("connecting to %1:%2").arg(ipAddress_, QString::number(portNumber_)));
    if (!socket_->connectToHost(ipAddress_, portNumber_, kConnectTimeoutSeconds)) {
        Log::line(kLogPrefix,
                  QStringLiteral("could not connect to %1:%2").arg(ipAddress_, QString::number(portNumber_)));
        // A connect that cannot even start is handled as a close before login, which schedules a
        // retry while the session runs.
        connectionClosed(false);
    }
}

bool IRCController::isConnected() const {
    return socket_->isConnected();
}

void IRCController::joinRoom(const QString &room, const QString &password) {
    if (!isConnected()) {
        // The join is not kept: the caller has to join again once the connection is up.
        connectToServer();
        return;
    }
    sendLine(QStringLiteral("JOIN #%1 %2").arg(clean(room), clean(password)));
}

void IRCController::leaveRoom(const QString &room) {
    sendLine(QStringLiteral("PART #%1").arg(clean(room)));
}

void IRCController::sendMessage(const QString &message, std::optional<qint32> toUser, const QString &toRoom) {
    const QString target =
        toUser ? kNickPrefix + QString::number(*toUser) : QStringLiteral("#") + clean(toRoom);
    const QString head = QStringLiteral("PRIVMSG ") + target + QStringLiteral(" :");
    // The whole line, its end included, stays within the limit.
    const qsizetype room = kMaxMessageLineBytes - orvoutils::utf8Length(head) - 2;
    if (room <= 0) {
        Log::line(kLogPrefix, QStringLiteral("no room for a message to %1; not sent").arg(target.left(40)));
        return;
    }
    sendLine(head + orvoutils::truncateToUTF8Length(clean(message), room));
}

void IRCController::kickOut(qint32 target, const QString &inRoom, qint32 source) {
    // Sends KICK #room RE60_<target> :RE60_<source>, so the reason field carries the kicking
    // member's nick.
    sendLine(QStringLiteral("KICK #") + clean(inRoom) + QLatin1Char(' ') + kNickPrefix +
             QString::number(target) + QStringLiteral(" :") + kNickPrefix + QString::number(source));
}

namespace {
struct OwnIdentity {
    QString userID;
    QString displayName;
    QString realIPAddress;
    QString location;
    quint16 basePort = 0;
    int onlineStateCode = 0;
};

OwnIdentity ownIdentity(const LoginSession &session) {
    OwnIdentity own;
    own.userID = QString::number(session.userID());
    // Every string field except the user ID is cleaned here, since the callers put them into lines
    // unchanged.
    own.displayName = clean(session.displayName());
    own.realIPAddress = clean(session.realIPAddress());
    own.location = clean(session.location());
    own.basePort = session.basePort();
    own.onlineStateCode = session.OrvoOnlineState();
    return own;
}
} // namespace

void IRCController::login() {
    // Without a connection nothing is sent and no LoggedIn event is posted.
    if (!isConnected()) return;
    const OwnIdentity own = ownIdentity(with_.session);
    // Registration goes PASS, USER, NICK, PROTOCTL, then the four SET properties, which
    // sendProperty addresses to the nick just chosen.
    sendLine(QStringLiteral("PASS %1").arg(clean(password_)));
    sendLine(QStringLiteral("USER %1 %2 %3 :%4")
                 .arg(own.userID, own.realIPAddress, clean(ipAddress_), own.displayName));
    sendLine(QStringLiteral("NICK %1%2").arg(kNickPrefix, own.userID));
    sendLine(QStringLiteral("PROTOCTL FIELD"));
    setDisplayName();
    setUserInfo();
    setUserState();
    setVersion();
    // Posted once the lines are written, before the server has answered; a refusal shows up later
    // as ERROR or 451.
    postEvent({{irceventkeys::type, irceventtype::LoggedIn}});
}

void IRCController::sendProperty(const QString &name, const QString &value) {
    // Sends SET RE60_<own ID> <name> <value>; the value goes out as given, so callers pass it
    // already cleaned.
    sendLine(
        QStringLiteral("SET %1%2 %3 %4").arg(kNickPrefix, ownIdentity(with_.session).userID, name, value));
}

void IRCController::setDisplayName() {
    sendProperty(QStringLiteral("DisplayName"), ownIdentity(with_.session).displayName);
}

void IRCController::setUserInfo() {
    if (!isConnected()) return;
    const OwnIdentity own = ownIdentity(with_.session);
    // Six ':'-joined fields in the order handle357 reads them back: audio, video ("-1" with a
    // camera, "0" without), the scrambled local address, the base port, the scrambled real address
    // and the location. The addresses are scrambled with the member's own user ID as key, which
    // receivers take from the nick.
    const QStringList fields{QStringLiteral("-1"), hasCamera() ? QStringLiteral("-1") : QStringLiteral("0"),
                             // A scrambled byte may come out as a line end: clean what goes out.
                             clean(crypt(socket_->localAddress(), own.userID)), QString::number(own.basePort),
                             clean(crypt(own.realIPAddress, own.userID)), own.location};
    sendProperty(QStringLiteral("UserInfo"), fields.join(QLatin1Char(':')));
}

void IRCController::setUserState() {
    sendProperty(QStringLiteral("UserState"), QString::number(ownIdentity(with_.session).onlineStateCode));
}

void IRCController::setVersion() {
    // The version string other clients receive through the Version property.
    sendProperty(QStringLiteral("Version"), QStringLiteral("7.0"));
}

void IRCController::setPicCacheID(const QString &picCacheID) {
    if (!isConnected()) return;
    // Alternating a trailing blank makes two lines with the same ID differ.
    sendProperty(QStringLiteral("PicCacheID"),
                 clean(picCacheID) + (sendWithSpace_ ? QStringLiteral(" ") : QString()));
    // The flag turns only after a send, so two calls in a row always differ by the blank.
    sendWithSpace_ = !sendWithSpace_;
}

void IRCController::shutdownTimers() {
    connectTimer_.stop();
}

void IRCController::sendLine(const QString &line) {
    if (!socket_->isConnected()) return;
    // Fields from members (a room name, a location) can be long: the line is cut, at a character
    // boundary, so that with its end it stays within the limit.
    socket_->write(orvoutils::truncateToUTF8Length(line, kMaxMessageLineBytes - 2).toUtf8() + "\r\n");
}

void IRCController::postEvent(const QVariantMap &event) {
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kIRCEventNotification), this, event);
}

bool IRCController::sessionRunning() const {
    // Events and reconnects are held back once the session is no longer Running.
    return with_.session.loginState() == LoginSession::Running;
}

void IRCController::scheduleReconnect() {
    connectTimer_.start(reconnectDelayMs_);
}

void IRCController::connectionClosed(bool wasLoggedIn) {
    // Unread lines and a pending pass belong to the closed connection and are dropped with it.
    framer_.clear();
    nextPass_.stop();
    closing_ = false;
    loggedIn_ = false;
    // After the session ends nothing is reported and no reconnect is scheduled.
    if (!sessionRunning()) return;
    // ConnectionLost is posted only for a connection whose login lines were sent; a failed or
    // timed-out connect only retries.
    if (wasLoggedIn) postEvent({{irceventkeys::type, irceventtype::ConnectionLost}});
    if (!callbackGuard_.isReleased()) scheduleReconnect();
}

// The server said no to the token (a server that restarted hands out new ones): trying it again would
// be refused for good, so the rooms ask the service for access instead.
void IRCController::loginRefused() {
    // Unlike connectionClosed, no reconnect is scheduled here.
    framer_.clear();
    loggedIn_ = false;
    const QString reason = refusal_.value_or(QString());
    refusal_.reset();
    // Only the log cuts the reason to 200 characters; the event carries it whole.
    Log::line(kLogPrefix, QStringLiteral("the server refused the login: %1").arg(reason.left(200)));
    if (!sessionRunning()) return;
    postEvent({{irceventkeys::type, irceventtype::LoginRefused}, {irceventkeys::reason, reason}});
}

void IRCController::socketConnected(TCPSocket *) {
    CallbackGuard::Scope scope(callbackGuard_);
    framer_.clear();
    // loggedIn_ means the login lines went out on this connection, not that the server accepted
    // them; connectionClosed uses it to decide on ConnectionLost.
    loggedIn_ = true;
    welcomed_ = false;
    refusal_.reset();
    // Allows one retry per connection for a 451 reply; see recvNotRegistered.
    reloginsLeft_ = 1;
    login();
}

void IRCController::socketDisconnected(TCPSocket *) {
    CallbackGuard::Scope scope(callbackGuard_);
    // Lines that arrived before the close (an ERROR before the server hangs up) still count: the close
    // is handled once they have been.
    closing_ = true;
    // With a pass already scheduled, that pass finds closing_ and ends the connection once it has
    // drained the lines.
    if (!nextPass_.isActive()) handleBufferedLines();
}

void IRCController::connectionEnded() {
    closing_ = false;
    Log::line(kLogPrefix,
              QStringLiteral("connection to %1:%2 closed").arg(ipAddress_, QString::number(portNumber_)));
    // Example: an ERROR before 001 followed by the close reports LoginRefused and does not
    // reconnect; the same ERROR after 001 reports ConnectionLost and schedules a reconnect while
    // the session runs.
    if (!welcomed_ && refusal_)
        loginRefused();
    else
        connectionClosed(loggedIn_);
}

void IRCController::socketTimedOut(TCPSocket *) {
    CallbackGuard::Scope scope(callbackGuard_);
    Log::line(kLogPrefix,
              QStringLiteral("connecting to %1:%2 timed out").arg(ipAddress_, QString::number(portNumber_)));
    // The socket is closed before the state is reset; the connect never finished, so no
    // ConnectionLost is posted.
    socket_->close();
    connectionClosed(false);
}

void IRCController::socketDataAvailable(TCPSocket *) {
    CallbackGuard::Scope scope(callbackGuard_);
    // The pass under way, or the next one, reads what came.
    if (!nextPass_.isActive()) handleBufferedLines();
}

void IRCController::handleBufferedLines() {
    // inPass_ stops a nested pass when an observer of a posted event calls back into the socket
    // code; a released guard means the controller was disposed.
    if (inPass_ || callbackGuard_.isReleased()) return;
    bool drained = false;
    {
        const QScopedValueRollback<bool> passing(inPass_, true);
        // Scoped to the block so the end notice goes out, and inPass_ is restored, before
        // connectionEnded runs or the next pass starts.
        EventBatch batch(this);
        QElapsedTimer elapsed;
        elapsed.start();
        int handled = 0;
        // A pass stops after kLinesPerPass lines or kPassMs milliseconds, and at once if an
        // observer disposed the controller.
        while (!callbackGuard_.isReleased() && handled < kLinesPerPass && elapsed.elapsed() < kPassMs) {
            const std::optional<QByteArray> line = framer_.next();
            if (!line) {
                // A line beyond the framer's limit ends the connection; the return skips the
                // end-of-pass steps, which dropOverlongLine has already covered through
                // connectionClosed.
                if (framer_.isDiscarding()) {
                    dropOverlongLine();
                    return;
                }
                // With no whole line buffered, more is read from the socket and the loop tries
                // again; drained means the socket had nothing left.
                if (readSome()) continue;
                drained = true;
                break;
            }
            if (line->isEmpty()) continue; // servers may send blank lines between messages
            // Blank lines neither begin a batch nor count toward the pass's line limit.
            batch.begin();
            ++handled;
            // A malformed line (too few parameters, no command, too few UserInfo fields) is logged
            // and skipped, and the pass goes on.
            try {
                parseCommand(*line);
            } catch (const std::exception &e) {
                Log::line(kLogPrefix, QStringLiteral("dropped a line: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    }
    if (callbackGuard_.isReleased()) return;
    // A pass cut short may leave lines, so another is scheduled; a close that arrived meanwhile is
    // ended only once every line before it has been handled.
    if (!drained)
        nextPass_.start();
    else if (closing_)
        connectionEnded();
}

bool IRCController::readSome() {
    if (socket_->bytesAvailable() == 0) return false;
    // Reads at most kReadBytes at a time, so each read within a pass stays bounded.
    framer_.append(socket_->read(kReadBytes));
    return true;
}

void IRCController::dropOverlongLine() {
    Log::line(kLogPrefix,
              QStringLiteral("dropping the connection: a line longer than %1 bytes").arg(kMaxLineBytes));
    // Taken before the close so that the ConnectionLost decision reflects this connection.
    const bool wasLoggedIn = loggedIn_;
    socket_->close();
    connectionClosed(wasLoggedIn);
}

void IRCController::parseCommand(const QByteArray &line) {
    // The words are decoded one by one, each with the encoding that best fits its bytes.
    const QList<QByteArray> pieces = stringutils::componentsSeparatedByCString(line, " ");
    if (pieces.isEmpty()) return;
    QStringList words;
    words.reserve(pieces.size());
    for (const QByteArray &piece : pieces)
        words.append(orvoutils::stringWithDataBestEncoding(piece));

    qsizetype index = 0;
    std::optional<QString> prefix;
    // A leading ':' word is the sender's prefix; a line with only a prefix throws.
    if (words.first().startsWith(QLatin1Char(':'))) prefix = words.at(index++).mid(1);
    if (index >= words.size()) throw std::invalid_argument("line without a command");
    const QString command = words.at(index++);

    QStringList parameters;
    for (; index < words.size(); ++index) {
        // The first ':'-led word starts the trailing parameter, which takes the rest of the line
        // rejoined by single spaces. Example: ":RE60_7!u PRIVMSG #lobby :hi there" gives prefix
        // "RE60_7!u", command PRIVMSG and parameters ["#lobby", "hi there"].
        if (words.at(index).startsWith(QLatin1Char(':'))) {
            QStringList trailing{words.at(index).mid(1)};
            trailing.append(words.mid(index + 1));
            parameters.append(trailing.join(QLatin1Char(' ')));
            break;
        }
        parameters.append(words.at(index));
    }
    processCommand(command, prefix, parameters);
}

// Every command the client acts on and its handler, fixed at build time; others are ignored.
void IRCController::processCommand(const QString &command, const std::optional<QString> &from,
                                   const QStringList &parameters) {
    struct Entry {
        const char *command;
        void (IRCController::*handle)(const std::optional<qint32> &source, const QStringList &parameters);
    };
    // Command names match case-insensitively; before the handler runs, the sender's prefix becomes
    // a user ID, or none when it is not a member nick.
    static constexpr std::array<Entry, 11> kHandlers = {{
        {"ERROR", &IRCController::recvError},
        {"001", &IRCController::recvWelcome},
        {"PING", &IRCController::recvPing},
        {"PRIVMSG", &IRCController::recvMessage},
        {"JOIN", &IRCController::recvJoin},
        {"PART", &IRCController::recvPart},
        {"QUIT", &IRCController::recvQuit},
        {"KICK", &IRCController::recvKick},
        {"353", &IRCController::recvNames},
        {"357", &IRCController::recvProperty},
        {"451", &IRCController::recvNotRegistered},
    }};
    const auto entry = std::find_if(kHandlers.begin(), kHandlers.end(), [&command](const Entry &e) {
        return command.compare(QLatin1String(e.command), Qt::CaseInsensitive) == 0;
    });
    if (entry != kHandlers.end()) (this->*(entry->handle))(getUserIDFromIRC(from), parameters);
}

void IRCController::recvError(const std::optional<qint32> &, const QStringList &parameters) {
    const QString reason = shown(parameter(parameters, 0), OutsideText::SeveralLines);
    // Only the first ERROR before 001 is kept as the refusal reason; connectionEnded uses it when
    // the socket closes.
    if (!welcomed_ && !refusal_) refusal_ = reason;
    postEvent({{irceventkeys::type, irceventtype::Error}, {irceventkeys::reason, reason}});
}

void IRCController::recvWelcome(const std::optional<qint32> &, const QStringList &) {
    // After 001, a close counts as a lost connection even if an ERROR came first.
    welcomed_ = true;
}

void IRCController::recvPing(const std::optional<qint32> &, const QStringList &parameters) {
    // The token is echoed back cleaned, so it cannot add a line of its own.
    sendLine(QStringLiteral("PONG :%1").arg(clean(parameter(parameters, 0))));
}

void IRCController::recvMessage(const std::optional<qint32> &source, const QStringList &parameters) {
    namespace keys = irceventkeys;
    // Messages whose sender is not a member nick, such as server notices, are dropped.
    if (!source) return;
    const QString &target = parameter(parameters, 0);
    QVariantMap event{{keys::type, irceventtype::Message},
                      {keys::source, *source},
                      {keys::message, shownLine(parameter(parameters, 1))}};
    // A '#' target is a room and a member nick a private message to that member; any other target
    // adds neither key.
    if (target.startsWith(QLatin1Char('#')))
        event.insert(keys::room, getRoomNameFromIRC(target));
    else if (const auto user = getUserIDFromIRC(target))
        event.insert(keys::user, *user);
    postEvent(event);
}

void IRCController::recvJoin(const std::optional<qint32> &source, const QStringList &parameters) {
    namespace keys = irceventkeys;
    // A join needs a member as its sender; part, quit and kick events are posted even without one.
    if (!source) return;
    postEvent({{keys::type, irceventtype::Join},
               {keys::room, getRoomNameFromIRC(parameter(parameters, 0))},
               {keys::source, *source}});
}

void IRCController::recvPart(const std::optional<qint32> &source, const QStringList &parameters) {
    namespace keys = irceventkeys;
    QVariantMap event{{keys::type, irceventtype::Part},
                      {keys::room, getRoomNameFromIRC(parameter(parameters, 0))}};
    if (source) event.insert(keys::source, *source);
    postEvent(event);
}

void IRCController::recvQuit(const std::optional<qint32> &source, const QStringList &) {
    namespace keys = irceventkeys;
    QVariantMap event{{keys::type, irceventtype::Quit}};
    if (source) event.insert(keys::source, *source);
    postEvent(event);
}

void IRCController::recvKick(const std::optional<qint32> &source, const QStringList &parameters) {
    namespace keys = irceventkeys;
    QVariantMap event{{keys::type, irceventtype::Kick},
                      {keys::room, getRoomNameFromIRC(parameter(parameters, 0))}};
    // The target and reason are added only when both the kicker and the kicked are member nicks; a
    // missing reason becomes an empty string.
    if (source) {
        event.insert(keys::source, *source);
        if (const auto target = getUserIDFromIRC(parameter(parameters, 1))) {
            event.insert(keys::target, *target);
            event.insert(keys::reason, parameters.size() > 2 ? shown(withoutStyling(parameters.at(2)),
                                                                     OutsideText::SeveralLines)
                                                             : QString(""));
        }
    }
    postEvent(event);
}

void IRCController::recvNames(const std::optional<qint32> &, const QStringList &parameters) {
    namespace keys = irceventkeys;
    QVariantList users;
    // The names reply's parameters are the recipient, the channel kind, the room and the
    // space-separated names, so the room is at index 2 and the names at index 3; names that are
    // not member nicks are left out.
    for (const QString &name : parameter(parameters, 3).split(QLatin1Char(' ')))
        if (const auto user = getUserIDFromIRC(name)) users.append(*user);
    postEvent({{keys::type, irceventtype::Names},
               {keys::room, getRoomNameFromIRC(parameter(parameters, 2))},
               {keys::users, users}});
}

// A member property (357): its subject is the member named in the first parameter, not the sender.
void IRCController::recvProperty(const std::optional<qint32> &, const QStringList &parameters) {
    handle357(getUserIDFromIRC(parameter(parameters, 0)), parameters);
}

// The server did not take the login; one more try per connection, so a server that keeps refusing
// cannot make the client loop.
void IRCController::recvNotRegistered(const std::optional<qint32> &, const QStringList &) {
    // reloginsLeft_ is reset to 1 on each connect, so login() is resent at most once per
    // connection.
    if (reloginsLeft_ > 0) {
        --reloginsLeft_;
        login();
    }
}

void IRCController::handle357(const std::optional<qint32> &source, const QStringList &parameters) {
    namespace keys = irceventkeys;
    const QString &property = parameter(parameters, 1);
    const QString &value = parameter(parameters, 2);
    // Property names match case-insensitively; the parameters are subject, property and value.
    const auto is = [&property](const char *name) {
        return property.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };

    int type = 0;
    QString key;
    QVariant converted;
    if (is("UserState")) {
        type = irceventtype::UserState;
        key = keys::userState;
        converted = orvoutils::decimalValue(value);
    } else if (is("DisplayName")) {
        type = irceventtype::DisplayName;
        key = keys::name;
        converted = shown(value, OutsideText::DisplayName);
    } else if (is("Version")) {
        type = irceventtype::Version;
        key = keys::version;
        converted = shown(value, OutsideText::OneLine);
    } else if (is("PicCacheID")) {
        type = irceventtype::PicCacheID;
        key = keys::picCacheID;
        converted = shown(value, OutsideText::OneLine);
    } else if (is("UserInfo")) {
        // Without a member nick there is no key to unscramble the addresses with.
        if (!source) return;
        const QStringList fields = value.split(QLatin1Char(':'));
        if (fields.size() < 6) throw std::invalid_argument("UserInfo value with fewer than six fields");
        const QString password = QString::number(*source);
        // A field with exactly three dots is taken as a plain address; any other, the empty one
        // included, is unscrambled with the subject's user ID as key, the key setUserInfo
        // scrambles with.
        const auto address = [&password](const QString &field) {
            return shown(!field.isEmpty() && field.count(QLatin1Char('.')) == 3 ? field
                                                                                : decrypt(field, password),
                         OutsideText::Address);
        };
        postEvent({{keys::type, irceventtype::UserInfo},
                   {keys::source, *source},
                   {keys::hasAudio, (orvoutils::decimalValue(fields.at(0)) & 0xFF) != 0},
                   {keys::hasVideo, (orvoutils::decimalValue(fields.at(1)) & 0xFF) != 0},
                   {keys::localIPAddress, address(fields.at(2))},
                   {keys::basePort, orvoutils::decimalValue(fields.at(3))},
                   {keys::realIPAddress, address(fields.at(4))},
                   {keys::location, shown(fields.at(5), OutsideText::OneLine)}});
        return;
    } else {
        return;
    }
    QVariantMap event{{keys::type, type}};
    // When the subject is not a member nick, the event carries only its type.
    if (source) {
        event.insert(keys::source, *source);
        event.insert(key, converted);
    }
    postEvent(event);
}

std::optional<qint32> IRCController::getUserIDFromIRC(const std::optional<QString> &nick) {
    if (!nick) return std::nullopt;
    qsizetype start = 0;
    // The plain prefix is tried first; "@RE60_9" takes the operator branch.
    if (nick->startsWith(kNickPrefix))
        start = kNickPrefix.size();
    else if (nick->startsWith(kOperatorNickPrefix))
        start = kOperatorNickPrefix.size();
    else
        return std::nullopt;
    qsizetype end = nick->indexOf(QLatin1Char('!'), start);
    if (end < 0) end = nick->size();
    qsizetype digitsEnd = start;
    // The digits run to the first non-digit or '!': "RE60_42!user@host" and "RE60_42x" both give
    // 42.
    while (digitsEnd < end && nick->at(digitsEnd) >= QLatin1Char('0') &&
           nick->at(digitsEnd) <= QLatin1Char('9'))
        ++digitsEnd;
    return orvoutils::decimalValue(nick->mid(start, digitsEnd - start));
}

QString IRCController::getRoomNameFromIRC(const QString &room) {
    // Drops the first character, the '#', and makes the rest fit to show as one line.
    return shown(room.mid(1), OutsideText::OneLine);
}

QString IRCController::crypt(const QString &text, const QString &password) {
    QString out = scrambler::shifted(text.toUtf8(), scrambler::keyShift(password), +1);
    // ':' becomes the colon letter after shifting, so a scrambled address cannot split a
    // ':'-joined field list.
    out.replace(QLatin1Char(':'), QLatin1Char(scrambler::kColonLetter));
    return out;
}

QString IRCController::decrypt(const QString &text, const QString &password) {
    QString in = text;
    // The steps of crypt run in reverse: the colon letter goes back to ':', then the shift is
    // taken off.
    in.replace(QLatin1Char(scrambler::kColonLetter), QLatin1Char(':'));
    return scrambler::shifted(in.toUtf8(), scrambler::keyShift(password), -1);
}
