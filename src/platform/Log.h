#pragma once

#include <QString>

// One line per event in the system log, with the component prefix ("[DTS]", "db:") kept.
namespace Log {
void line(const QString &prefix, const QString &message);
void line(const QString &message);
// Tests read what was logged without a syslog daemon.
void setMirrorToStderr(bool mirror);
} // namespace Log
