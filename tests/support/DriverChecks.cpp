/*
 * Helpers for end-to-end tests: a driver reply check and a screenshot path.
 */
#include "support/DriverChecks.h"

#include <QDir>

bool succeeded(const QJsonObject &reply) {
    // A missing or non-boolean "ok" reads as false.
    return reply.value(QLatin1String("ok")).toBool();
}

QString screenshotPath(const QString &name) {
    const QString folder =
        qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}
