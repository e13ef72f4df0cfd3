#pragma once

#include "standin/ChatPropertyRelay.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <optional>

class RequestLog;

// The service's chat-room server: an ngircd of its own on 127.0.0.1, configured in a temporary folder
// that the user it runs as can reach (also when root's TMPDIR is private), with one server password, the
// token the chat authentication scripts hand out; members reach it through a relay that passes their
// published properties on to each other, as the service's servers do. It goes when this object goes, and
// with the stand-in even when that is killed. What it writes is kept (its last part), for the reason when
// it does not start and for the log when it ends.
class ChatServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kStartTimeoutMs = 5000;

    explicit ChatServer(RequestLog &log, QObject *parent = nullptr);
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

    // How much of what the server wrote is kept.
    static constexpr qsizetype kOutputTail = 2000;

private:
    bool writeConfig(const QString &path) const;
    // False once the server ended or the wait ran out.
    bool waitUntilListening();
    void keepOutput();
    void stop();

    RequestLog &log_;
    QString program_;
    std::optional<QTemporaryDir> folder_;
    QProcess process_;
    QByteArray output_;
    quint16 port_ = 0;
    quint16 ircPort_ = 0; // ngircd's own, behind the relay
    QString token_;
    ChatPropertyRelay relay_;
};
