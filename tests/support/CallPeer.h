#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <functional>

// A call member in its own process (support/peers/VideoChatTestPeer.cpp); its stdout lines are the events
// it saw, and it takes commands on its stdin.
class CallPeer {
public:
    // The bound of every wait for something that is to happen: far more than a busy machine needs to start
    // a process and carry a call, and spent only when it never happens.
    static constexpr int kPatienceMs = 30000;

    CallPeer(const QStringList &arguments, const QProcessEnvironment &environment) {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                lines << QString::fromUtf8(process_.readLine()).trimmed();
        });
        process_.start(QStringLiteral(ORVO_BINARY_DIR "/tests/VideoChatTestPeer"), arguments);
    }
    ~CallPeer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    CallPeer(const CallPeer &) = delete;
    CallPeer &operator=(const CallPeer &) = delete;

    bool waitFor(const QString &line, int ms = kPatienceMs) {
        return QTest::qWaitFor([&] { return lines.contains(line); }, ms);
    }
    bool waitForPrefix(const QString &prefix, const std::function<bool(const QString &)> &test,
                       int ms = kPatienceMs) {
        return QTest::qWaitFor(
            [&] {
                return std::any_of(lines.begin(), lines.end(), [&](const QString &l) {
                    return l.startsWith(prefix) && test(l.mid(prefix.size()));
                });
            },
            ms);
    }
    QString lastMembers() const {
        for (auto it = lines.crbegin(); it != lines.crend(); ++it)
            if (it->startsWith(QLatin1String("MEMBERS "))) return it->mid(8);
        return {};
    }
    void command(const char *text) {
        process_.write(QByteArray(text) + '\n');
        process_.waitForBytesWritten(kPatienceMs);
    }
    bool waitForExit() { return process_.waitForFinished(kPatienceMs); }

    QStringList lines;

private:
    QProcess process_;
};
