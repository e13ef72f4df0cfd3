#pragma once

#include "support/EventWait.h"
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// The stand-in service in a process of its own, with the members a test gives it; its request log is
// a file the test can read.
class StandInProcess {
public:
    struct Member {
        QString login;
        QString password;
        qint32 userID = 0;
        QString displayName;
        QStringList pals;
    };

    explicit StandInProcess(QList<Member> members);
    ~StandInProcess();
    StandInProcess(const StandInProcess &) = delete;
    StandInProcess &operator=(const StandInProcess &) = delete;

    // Starts it and waits for its ports; false with the reason in diagnostics().
    bool start(bool withChat = true, int timeoutMs = kEventWaitMs);
    // Ends it as a service going down does (SIGTERM); true when it ended by itself, not by a crash.
    bool stop(int timeoutMs = kEventWaitMs);
    // Starts it again on the same ports; the web sessions it had issued stay valid, as the service's do,
    // unless they are to be forgotten.
    enum class Sessions { Kept, Forgotten };
    bool restart(int timeoutMs = kEventWaitMs, Sessions sessions = Sessions::Kept);
    quint16 webPort() const { return quint16(ready_.value(QLatin1String("web")).toInt()); }
    quint16 presencePort() const { return quint16(ready_.value(QLatin1String("presence")).toInt()); }
    quint16 chatPort() const { return quint16(ready_.value(QLatin1String("chat")).toInt()); }
    quint16 conferencePort() const { return quint16(ready_.value(QLatin1String("conference")).toInt()); }
    quint16 diagnosticPort() const { return quint16(ready_.value(QLatin1String("diagnostic")).toInt()); }
    QString webHost() const { return ready_.value(QLatin1String("webHost")).toString(); }
    // The line it printed once every server listened, with their ports.
    const QJsonObject &ready() const { return ready_; }
    qint64 processId() const { return process_.processId(); }

    // A change on the service's side, {"cmd": ...} (see the stand-in's control input); true once the
    // stand-in has made it.
    bool control(const QJsonObject &command, int timeoutMs = kEventWaitMs);

    // Every line of the request log so far.
    QList<QJsonObject> log() const;
    // The log as text, a line an entry, for failure messages.
    QString logText() const;
    bool waitForLog(const std::function<bool(const QJsonObject &)> &match,
                    int timeoutMs = kEventWaitMs) const;
    QString diagnostics() const;

private:
    QList<Member> members_;
    QTemporaryDir folder_;
    QProcess process_;
    QJsonObject ready_;
    bool withChat_ = true;
};
