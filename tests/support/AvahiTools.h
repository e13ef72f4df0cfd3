#pragma once

#include "support/EventWait.h"
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>

// The daemon's own command-line tools, as another program on the machine would use them.
namespace avahitools {

// Whether scripts/test started an mDNS daemon for the tests.
inline bool daemonRunning() {
    return !qEnvironmentVariableIsEmpty("ORVO_TEST_AVAHI");
}

// The tests share one daemon and run side by side: each uses a service type of its own.
inline QString privateType() {
    static int serial = 0;
    return QStringLiteral("_t%1x%2._tcp").arg(QCoreApplication::applicationPid(), 0, 36).arg(++serial);
}

// avahi-browse's parsable output escapes bytes other than letters, digits, "-" and "_" as \DDD, and
// "." and "\" as \. and \\.
inline QString unescapeName(const QByteArray &escaped) {
    QByteArray bytes;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const bool escape = escaped[i] == '\\' && i + 1 < escaped.size();
        if (escape && i + 3 < escaped.size() && QByteArray("0123456789").contains(escaped[i + 1])) {
            bytes.append(static_cast<char>(escaped.mid(i + 1, 3).toInt()));
            i += 3;
        } else if (escape) {
            bytes.append(escaped[++i]);
        } else {
            bytes.append(escaped[i]);
        }
    }
    return QString::fromUtf8(bytes);
}

// One resolved service as `avahi-browse` shows it, over every protocol it was resolved on.
struct BrowsedService {
    QString name;
    QString address; // its IPv4 one where it has one
    int port = 0;
    QString txt;           // "key=value" items, each in double quotes, unescaped
    QStringList protocols; // "IPv4", "IPv6"
};

inline QList<BrowsedService> browse(const QString &type) {
    QProcess tool;
    tool.start(QStringLiteral("avahi-browse"),
               {QStringLiteral("--resolve"), QStringLiteral("--terminate"), QStringLiteral("--parsable"),
                QStringLiteral("--no-db-lookup"), type});
    tool.waitForFinished(kEventWaitMs);
    QList<BrowsedService> services;
    for (const QByteArray &line : tool.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("=;")) continue;
        const QList<QByteArray> fields = line.split(';');
        if (fields.size() < 10) continue;
        const BrowsedService seen{unescapeName(fields[3]),
                                  QString::fromUtf8(fields[7]),
                                  fields[8].toInt(),
                                  unescapeName(fields.mid(9).join(';')),
                                  {QString::fromUtf8(fields[2])}};
        auto same = std::find_if(services.begin(), services.end(),
                                 [&](const BrowsedService &s) { return s.name == seen.name; });
        if (same == services.end()) {
            services.append(seen);
        } else if (!same->protocols.contains(seen.protocols.first())) {
            const QStringList protocols = same->protocols + seen.protocols;
            if (seen.protocols.first() == QLatin1String("IPv4")) *same = seen;
            same->protocols = protocols;
        }
    }
    return services;
}

// `avahi-publish` announcing one service for as long as it lives.
class Publisher {
public:
    Publisher() = default;
    Publisher(const Publisher &) = delete;
    Publisher &operator=(const Publisher &) = delete;
    ~Publisher() { stop(); }

    bool start(const QString &name, const QString &type, int port, const QStringList &txt) {
        process_.start(QStringLiteral("avahi-publish"),
                       QStringList{QStringLiteral("-s"), name, type, QString::number(port)} + txt);
        return process_.waitForStarted(kEventWaitMs);
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

private:
    QProcess process_;
};

} // namespace avahitools
