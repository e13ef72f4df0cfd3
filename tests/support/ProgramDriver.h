#pragma once

#include "support/EventWait.h"
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <functional>

// The real program in a process of its own, driven through its test-driver socket: it gets a home,
// configuration, data, cache and runtime folder of its own, its own loopback address, base port and
// voice ports, and the service addresses it is given; it runs on the test X server when there is one,
// with the lavfi test pattern as its camera.
// Every wait is bounded; a request that gets no answer in time answers {"ok": false, "error": ...}.
class ProgramDriver {
public:
    struct Options {
        QString name = QStringLiteral("program"); // for messages
        QString localAddress;                     // ORVO_LOCAL_IP; empty: none
        quint16 basePort = 0;                     // 0: one whose peer port (base + 1) is free
        quint16 voicePort = 0;                    // ORVO_VOICE_PORT; 0: the program's default
        QString webHost;                          // "host:port"
        QString presenceHost = QStringLiteral("127.0.0.1");
        quint16 presencePort = 0;
        QString lanServiceType; // ORVO_LAN_SERVICE_TYPE; empty: one for the stand-in's presence port
        QVariantMap defaults;   // stored in the program's defaults before it starts
        QMap<QString, QString> environment; // more variables (PULSE_SINK...)
    };

    static constexpr int kStartTimeoutMs = kEventWaitMs;
    // A request the program's interface thread answers; a busy machine can hold it for seconds.
    static constexpr int kRequestTimeoutMs = kEventWaitMs;

    explicit ProgramDriver(Options options);
    ~ProgramDriver(); // asks the program to end, then makes sure it has
    ProgramDriver(const ProgramDriver &) = delete;
    ProgramDriver &operator=(const ProgramDriver &) = delete;

    // Starts the program and waits until its driver socket answers.
    bool start(int timeoutMs = kStartTimeoutMs);
    // Ends the program as SIGTERM does; true when it ended in time with status 0.
    bool quit(int timeoutMs = kEventWaitMs);
    // Ends the program at once, as a crash does (SIGKILL): nothing of it runs after. start() starts it
    // again over the same folders.
    void kill();
    bool isRunning() const { return process_.state() == QProcess::Running; }
    qint64 processId() const { return process_.processId(); }

    // One request: {"cmd": ..., arguments}; the reply with "ok".
    QJsonObject send(QJsonObject request, int timeoutMs = kRequestTimeoutMs);
    // Repeats the check, letting events run, until it holds or the time is up (a bound a busy machine
    // meets).
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs = kEventWaitMs);

    QJsonArray windows();
    bool hasWindow(const QString &title);
    QJsonObject trigger(const QString &action, const QString &window, const QString &text = {});
    QJsonObject click(const QString &window, const QString &button);
    QJsonObject setText(const QString &window, const QString &widget, const QString &text);
    QJsonObject pressReturn(const QString &window, const QString &widget);
    QJsonObject read(const QString &window, const QString &widget, const QString &property = {});
    QJsonObject select(const QString &window, const QString &view, const QString &text);
    QJsonArray rows(const QString &window, const QString &view);
    QJsonArray messageBoxes();
    QJsonObject answer(const QString &button, const QString &text = {});
    QJsonObject screenshot(const QString &window, const QString &path);
    // The longest the program's interface thread worked without turning back to its events (by its own
    // processor time, so a loaded machine adds nothing) since resetLongestStall; -1 when it did not answer.
    bool resetLongestStall();
    double longestStallMs();

    const Options &options() const { return options_; }
    quint16 basePort() const { return options_.basePort; }
    QString folder() const { return root_.path(); }
    // What the program logged so far.
    QString output() const;

    // The environment the program runs in (a second copy started with it meets the first one).
    QProcessEnvironment environment() const;

private:
    bool writeDefaults() const;
    void readReplies();

    Options options_;
    QTemporaryDir root_;
    QProcess process_;
    QLocalSocket socket_;
    QByteArray input_;
    QList<QJsonObject> replies_;
    int nextID_ = 1;
};
