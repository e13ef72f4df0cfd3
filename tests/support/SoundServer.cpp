#include "support/SoundServer.h"

#include <QProcess>

namespace soundserver {

QString pactl(const QStringList &args, bool *ok) {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    const bool finished = p.waitForFinished(5000);
    if (ok) *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool runs() {
    bool ok = false;
    pactl({QStringLiteral("info")}, &ok);
    return ok;
}

QString indexWhere(const QString &what, int column, const QString &value) {
    for (const QString &line : pactl({"list", "short", what}).split(QLatin1Char('\n')))
        if (line.section(QLatin1Char('\t'), column, column) == value)
            return line.section(QLatin1Char('\t'), 0, 0);
    return {};
}

} // namespace soundserver
