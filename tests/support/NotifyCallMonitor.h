#pragma once

#include <QProcess>
#include <QString>
#include <QTest>

// Every Notify call on the session bus, as dbus-monitor prints it.
class NotifyCallMonitor {
public:
    // How long the bus tool may take to start and a call to come: seconds on a loaded machine.
    static constexpr int kWaitMs = 30000;

    NotifyCallMonitor() {
        process_.start(
            QStringLiteral("dbus-monitor"),
            {QStringLiteral("--session"),
             QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',member='Notify'")});
        // It prints its own name's signals once it listens.
        ready_ =
            process_.waitForStarted(kWaitMs) &&
            QTest::qWaitFor([this] { return process_.bytesAvailable() > 0 || !output_.isEmpty(); }, kWaitMs);
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
    }
    ~NotifyCallMonitor() {
        process_.kill();
        process_.waitForFinished(2000);
    }
    bool ready() const { return ready_; }
    // The printed call whose summary is the given one, or an empty text when none came in time.
    QString callWithSummary(const QString &summary) {
        QString found;
        [[maybe_unused]] const bool came = QTest::qWaitFor(
            [&] {
                output_ += QString::fromUtf8(process_.readAllStandardOutput());
                for (const QString &call : output_.split(QStringLiteral("method call "))) {
                    if (call.contains(QStringLiteral("string \"%1\"").arg(summary))) {
                        found = call;
                        return true;
                    }
                }
                return false;
            },
            kWaitMs);
        return found;
    }

    // Everything printed so far.
    QString output() {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_;
    }

private:
    QProcess process_;
    QString output_;
    bool ready_ = false;
};
