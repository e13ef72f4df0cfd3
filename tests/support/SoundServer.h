#pragma once

#include <QString>
#include <QStringList>

// The sound server the tests run against, through its command-line client.
namespace soundserver {
// pactl's output, trimmed; ok tells whether it ran and succeeded.
QString pactl(const QStringList &args, bool *ok = nullptr);
bool runs();
// First column of the `pactl list short <what>` line whose column `column` equals value.
QString indexWhere(const QString &what, int column, const QString &value);
} // namespace soundserver
