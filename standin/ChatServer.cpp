#include "standin/ChatServer.h"

#include "standin/AccountBook.h"
#include "standin/ControlInput.h"
#include "standin/RequestLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <grp.h>
#include <iterator>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The name the service's own connections log in to the server as operators with.
constexpr char kOperatorName[] = "standin";

QString randomToken() {
    QByteArray bytes(12, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

struct Credentials {
    uid_t uid;
    gid_t gid;
};

// Started as root, ngircd changes to the user "nobody" before it serves anyone, and a process that changes
// its user loses the parent-death signal: a stand-in killed outright would leave it running. So the server
// starts as that user and changes nothing; it never runs as root at all. None when not root (ngircd then
// cannot change its user either) or with no such user.
std::optional<Credentials> serverUser() {
    if (::geteuid() != 0) return std::nullopt;
    const passwd *entry = ::getpwnam("nobody");
    if (!entry) return std::nullopt;
    return Credentials{entry->pw_uid, entry->pw_gid};
}

// Whether the user may pass through each folder of the path, the last one included (the server drops
// its supplementary groups, so only its own group counts).
bool searchableBy(const QString &path, const Credentials &user) {
    for (QString folder = path; !folder.isEmpty();) {
        struct stat info {};
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0) return false;
        const mode_t search = info.st_uid == user.uid ? S_IXUSR : info.st_gid == user.gid ? S_IXGRP : S_IXOTH;
        if (!(info.st_mode & search)) return false;
        const QString parent = QFileInfo(folder).path();
        folder = parent == folder ? QString() : parent;
    }
    return true;
}

// Where the server's folder goes: the usual temporary folder, unless the server's user cannot reach it
// (root's TMPDIR is often a folder only root may enter); then the first shared one it can.
std::optional<QString> folderBase(const std::optional<Credentials> &user) {
    const QString usual = QDir::tempPath();
    if (!user) return usual;
    for (const QString &base :
         {usual, QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/dev/shm")}) {
        const QString real = QFileInfo(base).canonicalFilePath();
        if (!real.isEmpty() && searchableBy(QDir(base).absolutePath(), *user) && searchableBy(real, *user))
            return base;
    }
    return std::nullopt;
}
} // namespace

ChatServer::ChatServer(const AccountBook &accounts, RequestLog &log, QObject *parent)
    : QObject(parent)
    , accounts_(accounts)
    , log_(log)
    , relay_(log) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    connect(&process_, &QProcess::readyRead, this, [this] { keepOutput(); });
    connect(&process_, &QProcess::finished, this, [this](int code) {
        keepOutput();
        log_.write(QStringLiteral("chat"), QStringLiteral("stopped"),
                   {{QStringLiteral("exitCode"), code},
                    {QStringLiteral("output"), QString::fromLocal8Bit(output_)}});
    });
}

ChatServer::~ChatServer() {
    stop();
}

void ChatServer::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

void ChatServer::keepOutput() {
    output_ += process_.readAll();
    if (output_.size() > kOutputTail) output_ = output_.right(kOutputTail);
}

std::optional<QString> ChatServer::start(quint16 port) {
    QString program =
        program_.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("ngircd")) : program_;
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(
            QStringLiteral("ngircd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    if (program.isEmpty()) return QStringLiteral("ngircd is not installed");
    const std::optional<Credentials> user = serverUser();
    const std::optional<QString> base = folderBase(user);
    if (!base) return QStringLiteral("no temporary folder that the chat server's user can reach");
    folder_.emplace(QDir(*base).filePath(QStringLiteral("orvo-standin-chat-XXXXXX")));
    if (!folder_->isValid())
        return QStringLiteral("no temporary folder for the chat server: %1").arg(folder_->errorString());
    port_ = port != 0 ? port : freePort();
    ircPort_ = freePort();
    if (port_ == 0 || ircPort_ == 0 || ircPort_ == port_)
        return QStringLiteral("no free port for the chat server");
    token_ = randomToken();
    operatorPassword_ = randomToken();
    const QString config = folder_->filePath(QStringLiteral("ngircd.conf"));
    if (!writeConfig(config)) return QStringLiteral("cannot write %1").arg(config);
    // The folder and its configuration stay private to the server's user.
    if (user && (::chown(QFile::encodeName(folder_->path()).constData(), user->uid, user->gid) != 0 ||
                 ::chown(QFile::encodeName(config).constData(), user->uid, user->gid) != 0))
        return QStringLiteral("cannot hand %1 to the chat server's user").arg(folder_->path());
    process_.setChildProcessModifier([user, standIn = ::getpid()] {
        // The stand-in blocks the ending signals for its own use; ngircd needs them back.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0))
            ::_exit(127);
        // It ends with the stand-in, however that ends; set after the change of user, which clears it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != standIn) ::_exit(0); // the stand-in ended before the signal was set
    });
    process_.start(program, {QStringLiteral("--nodaemon"), QStringLiteral("--config"), config});
    if (!process_.waitForStarted(kStartTimeoutMs)) return QStringLiteral("ngircd did not start");
    if (!waitUntilListening()) {
        // Its own last words say why: ended, they are all in; still running, it says no more once stopped.
        stop();
        const QString said = QString::fromLocal8Bit(output_).trimmed();
        return QStringLiteral("ngircd did not listen on port %1: %2")
            .arg(ircPort_)
            .arg(said.isEmpty() ? QStringLiteral("it said nothing (exit code %1)").arg(process_.exitCode())
                                : said);
    }
    if (!relay_.listen(port_, ircPort_))
        return QStringLiteral("cannot listen on port %1: %2").arg(port_).arg(relay_.errorString());
    log_.write(QStringLiteral("chat"), QStringLiteral("started"), {{QStringLiteral("port"), port_}});
    return std::nullopt;
}

bool ChatServer::writeConfig(const QString &path) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner); // it holds the token
    // Members all connect from loopback, so no per-address limit and no flood penalties.
    const QString text = QStringLiteral("[Global]\n"
                                        "Name = chat.standin.local\n"
                                        "Info = stand-in chat server\n"
                                        "Listen = 127.0.0.1\n"
                                        "Ports = %1\n"
                                        "Password = %2\n"
                                        "[Limits]\n"
                                        "MaxConnectionsIP = 0\n"
                                        "MaxNickLength = 30\n"
                                        "MaxPenaltyTime = 0\n"
                                        "PingTimeout = 120\n"
                                        "PongTimeout = 20\n"
                                        "[Options]\n"
                                        "DNS = no\n"
                                        "Ident = no\n"
                                        "PAM = no\n"
                                        "RequireAuthPing = yes\n"
                                        "OperCanUseMode = yes\n"
                                        "[Operator]\n"
                                        "Name = %3\n"
                                        "Password = %4\n"
                                        "[SSL]\n")
                             .arg(ircPort_)
                             .arg(token_, QLatin1String(kOperatorName), operatorPassword_);
    return file.write(text.toUtf8()) > 0;
}

bool ChatServer::waitUntilListening() {
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, ircPort_);
        if (probe.waitForConnected(200)) return true;
        // Between tries the server's output is read and its end noticed: no event loop runs here.
        if (process_.waitForFinished(50)) return false;
    }
    return false;
}

namespace {
QByteArray nickOf(const MemberAccount &member) {
    return "RE60_" + QByteArray::number(member.userID);
}
} // namespace

ChatOperator &ChatServer::operatorFor(const MemberAccount &member) {
    std::unique_ptr<ChatOperator> &found = operators_[member.userID];
    if (!found)
        found = std::make_unique<ChatOperator>(ChatOperator::Login{port_, token_.toUtf8(), nickOf(member),
                                                                   member.displayName, kOperatorName,
                                                                   operatorPassword_.toUtf8()});
    return *found;
}

std::optional<QString> ChatServer::control(const QJsonObject &command) {
    if (!isRunning()) return QStringLiteral("the chat server is not running");
    const char *const kinds[] = {"say", "kick", "error", "holdLeavings"};
    const auto kind = std::find_if(std::begin(kinds), std::end(kinds),
                                   [&command](const char *k) { return command.contains(QLatin1String(k)); });
    if (kind == std::end(kinds)) return QStringLiteral("no \"say\", \"kick\", \"error\" or \"holdLeavings\"");
    const QString what = QLatin1String(*kind);
    if (what == QLatin1String("holdLeavings")) return holdLeavingsOf(command.value(what).toString());
    const bool kick = what == QLatin1String("kick");
    const MemberAccount *to =
        accounts_.byLoginName(command.value(kick ? what : QStringLiteral("to")).toString());
    if (!to) return QStringLiteral("no such member to %1").arg(what);
    const std::optional<QString> text =
        ControlInput::textOf(command.value(kick ? QStringLiteral("reason") : what));
    if (!text) return QStringLiteral("no text to %1").arg(what);
    // A line break would end the line and make the rest a command of its own.
    if (text->contains(QLatin1Char('\r')) || text->contains(QLatin1Char('\n')))
        return QStringLiteral("a chat line holds no line break");
    if (what == QLatin1String("error")) {
        if (!relay_.sendError(nickOf(*to), text->toUtf8()))
            return QStringLiteral("the member is not connected");
        log_.write(QStringLiteral("chat"), QStringLiteral("error sent"),
                   {{QStringLiteral("to"), to->userID}});
        return std::nullopt;
    }
    const MemberAccount *as = accounts_.byLoginName(command.value(QLatin1String("as")).toString());
    if (!as) return QStringLiteral("no such member to %1 as").arg(what);
    if (auto refusal = actInRoomsOf(*to, *as, kick, *text)) return refusal;
    log_.write(QStringLiteral("chat"), QStringLiteral("%1 sent").arg(what),
               {{QStringLiteral("as"), as->userID}, {QStringLiteral("to"), to->userID}});
    return std::nullopt;
}

std::optional<QString> ChatServer::holdLeavingsOf(const QString &login) {
    const MemberAccount *member = accounts_.byLoginName(login);
    if (!member) return QStringLiteral("no such member to hold the leavings of");
    if (!relay_.holdLeavings(nickOf(*member))) return QStringLiteral("the member is not connected");
    log_.write(QStringLiteral("chat"), QStringLiteral("leavings held"),
               {{QStringLiteral("of"), member->userID}});
    return std::nullopt;
}

std::optional<QString> ChatServer::actInRoomsOf(const MemberAccount &member, const MemberAccount &as,
                                                bool kick, const QString &text) {
    const QList<QByteArray> rooms = relay_.roomsOf(nickOf(member));
    if (rooms.isEmpty()) return QStringLiteral("the member is in no room");
    ChatOperator &speaker = operatorFor(as);
    for (const QByteArray &room : rooms) {
        const bool fits = kick ? speaker.kick(room, nickOf(member), text) : speaker.say(room, text);
        if (!fits) return QStringLiteral("the text makes a line longer than the chat server takes");
    }
    return std::nullopt;
}
