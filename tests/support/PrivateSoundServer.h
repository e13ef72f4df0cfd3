#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <sys/types.h>

// A sound server of the test's own, which it can stop, freeze and bring back without touching the
// server other tests share. It has a null sink "privsink" and a null source "privmic".
class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    QString address() const { return QStringLiteral("unix:") + socket_; }
    // Starts it with extra modules (arguments of --load) and waits until it answers.
    bool start(const QStringList &extraModules = {});
    void stop();
    // SIGSTOP and SIGCONT: the server keeps its socket but answers nothing while frozen. thaw() may
    // come from another thread.
    void freeze();
    void thaw();
    bool answers() const;

private:
    QTemporaryDir dir_;
    QString socket_;
    std::atomic<pid_t> pid_{-1};
    std::atomic<bool> frozen_{false};
};
