#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>

// The sound server the tests run against, through its command-line client. Programs start with a
// plain fork and exec: Qt's way of starting them shares our memory with the child for a moment,
// which the thread sanitizer cannot follow.
namespace soundserver {
// Starts a program with extra environment entries ("NAME=value"; "NAME=" removes NAME); -1 on failure.
pid_t spawn(const QStringList &argv, const QStringList &environment = {});
// Asks a spawned program to leave, makes it leave after three seconds, and reaps it; pid becomes -1.
void end(pid_t &pid);
// Runs a program to its end, killed after 30 seconds; its output, trimmed. ok: it exited with 0.
QString run(const QStringList &argv, bool *ok = nullptr);
// pactl's output, trimmed; ok tells whether it ran and succeeded.
QString pactl(const QStringList &args, bool *ok = nullptr);
bool runs();
// How many of this process's playback streams of that name the server holds: the server is shared with
// the tests running beside this one, whose streams may bear the same name.
int ownSinkInputsNamed(const QString &name);
// First column of the `pactl list short <what>` line whose column `column` equals value.
QString indexWhere(const QString &what, int column, const QString &value);
} // namespace soundserver
