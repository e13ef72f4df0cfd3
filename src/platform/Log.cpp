/*
 * Sends each line to syslog, and also to standard error when a test asked for it or
 * ORVO_LOG_STDERR is set.
 */
#include "platform/Log.h"

#include <QByteArray>
#include <atomic>
#include <cstdio>
#include <syslog.h>

namespace {
std::atomic<bool> mirrorToStderr{false};

void write(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    // Going through "%s" keeps percent signs in the message printing as written.
    syslog(LOG_NOTICE, "%s", bytes.constData());
    if (mirrorToStderr || qEnvironmentVariableIsSet("ORVO_LOG_STDERR"))
        std::fprintf(stderr, "%s\n", bytes.constData());
}
} // namespace

namespace Log {
void line(const QString &prefix, const QString &message) {
    // With no prefix there is no leading space.
    write(prefix.isEmpty() ? message : prefix + QLatin1Char(' ') + message);
}

void line(const QString &message) {
    write(message);
}

void setMirrorToStderr(bool mirror) {
    mirrorToStderr = mirror;
}
} // namespace Log
