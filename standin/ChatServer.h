#pragma once

#include "standin/ChatOperator.h"
#include "standin/ChatPropertyRelay.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <optional>

class AccountBook;
class QJsonObject;
class RequestLog;
struct MemberAccount;

// The service's chat-room server: an ngircd of its own on 127.0.0.1, configured in a temporary folder
// that the user it runs as can reach (also when root's TMPDIR is private), with one server password, the
// token the chat authentication scripts hand out; members reach it through a relay that passes their
// published properties on to each other, as the service's servers do. The service's side speaks there too,
// in a member's name (control). It goes when this object goes, and with the stand-in even when that is
// killed. What it writes is kept (its last part), for the reason when it does not start and for the log
// when it ends.
class ChatServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kStartTimeoutMs = 5000;

    ChatServer(const AccountBook &accounts, RequestLog &log, QObject *parent = nullptr);
    ~ChatServer() override;

    // The program run in place of the installed ngircd, with ngircd's arguments (a test's stand-in).
    void setProgram(const QString &program) { program_ = program; }
    // Starts ngircd on the port (0: a free one) and waits until it takes connections. Answers the reason
    // when it could not.
    std::optional<QString> start(quint16 port);
    bool isRunning() const { return process_.state() == QProcess::Running; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return port_; }
    QString token() const { return token_; }

    // What the service's side does on the server, each as {"cmd": "chat", ...} with members by login name
    // and texts as ControlInput::textOf reads them: {"say": text, "as": member, "to": member} has the one
    // member say the text in every room the other is in; {"kick": member, "as": member, "reason": text}
    // has the one, made an operator by the service, kick the other out of every room it is in;
    // {"error": text, "to": member} has the server tell the member "ERROR :<text>" and keep the
    // connection; {"holdLeavings": member} has every answer to the member's own leaving of a room come
    // late, once the member asks to join its next room (ChatPropertyRelay::holdLeavings). Answers the
    // reason when it cannot be done (a text longer than an IRC line, a member in no room or not connected).
    std::optional<QString> control(const QJsonObject &command);

    // How much of what the server wrote is kept.
    static constexpr qsizetype kOutputTail = 2000;

private:
    bool writeConfig(const QString &path) const;
    // False once the server ended or the wait ran out.
    bool waitUntilListening();
    void keepOutput();
    void stop();
    ChatOperator &operatorFor(const MemberAccount &member);
    // Has the one member say the text in, or kick the other out of, every room the other is in.
    std::optional<QString> holdLeavingsOf(const QString &login);
    std::optional<QString> actInRoomsOf(const MemberAccount &member, const MemberAccount &as, bool kick,
                                        const QString &text);

    const AccountBook &accounts_;
    RequestLog &log_;
    QString program_;
    std::optional<QTemporaryDir> folder_;
    QProcess process_;
    QByteArray output_;
    quint16 port_ = 0;
    quint16 ircPort_ = 0; // ngircd's own, behind the relay
    QString token_;
    QString operatorPassword_;
    ChatPropertyRelay relay_;
    std::map<qint32, std::unique_ptr<ChatOperator>> operators_; // by the user ID they speak for
};
