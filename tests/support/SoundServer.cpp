/*
 * Starts, ends and runs programs for the tests with fork and execvpe, and wraps queries to the
 * sound server through pactl. start builds the argument list and the environment, then forks.
 * spawn leaves the child's output alone, while run pipes the output back and waits for the child
 * within one 30-second budget. A pid from spawn is handed to end, which stops it and reaps it.
 */
#include "support/SoundServer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace soundserver {

namespace {
// How long a program run to its end may take: far more than a busy machine needs, spent only on one that
// hangs.
constexpr int kRunPatienceMs = 30000;

// Everything is prepared before the fork: the child only redirects its output and execs.
pid_t start(const QStringList &argv, const QStringList &environment, int outputFd) {
    if (argv.isEmpty()) return -1;
    std::vector<QByteArray> strings;
    for (const QString &a : argv)
        strings.push_back(a.toLocal8Bit());
    std::vector<char *> args;
    for (QByteArray &s : strings)
        args.push_back(s.data());
    args.push_back(nullptr);
    // Our environment with the changes: "NAME=value" sets, "NAME=" removes.
    std::vector<QByteArray> entries;
    for (char **e = environ; *e; ++e)
        entries.emplace_back(*e);
    for (const QString &change : environment) {
        const QByteArray c = change.toLocal8Bit();
        // The name keeps its '=', so "FOO=bar" removes "FOO=old" but not "FOOBAR=x". Because
        // "FOO=bar" is longer than "FOO=", it is then added, while "FOO=" only removes.
        const QByteArray name = c.left(c.indexOf('=') + 1);
        std::erase_if(entries, [&](const QByteArray &e) { return e.startsWith(name); });
        if (c.size() > name.size()) entries.push_back(c);
    }
    std::vector<char *> envp;
    for (QByteArray &e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    // The parent gets the child's pid, or -1 when fork failed.
    if (pid != 0) return pid;
    // The copy that dup2 puts on standard output stays open across exec, while both pipe ends
    // opened with O_CLOEXEC close there.
    if (outputFd >= 0) ::dup2(outputFd, STDOUT_FILENO);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
}
} // namespace

pid_t spawn(const QStringList &argv, const QStringList &environment) {
    return start(argv, environment, -1);
}

void end(pid_t &pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    // Polls without blocking while qWaitFor keeps the event loop turning; after 3000 ms SIGKILL is
    // sent and the reap blocks.
    if (!QTest::qWaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 3000)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    pid = -1;
}

QString run(const QStringList &argv, bool *ok) {
    if (ok) *ok = false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = start(argv, {}, fds[1]);
    ::close(fds[1]);
    // The parent's write end is closed above, so read returns 0 once the child's copies are gone.
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int left = kRunPatienceMs - int(clock.elapsed());
        // Each poll waits only for what is left of the budget; a failed start, a timeout or a poll
        // error ends the reading.
        if (pid < 0 || left <= 0 || ::poll(&p, 1, left) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, n);
    }
    ::close(fds[0]);
    if (pid < 0) return {};
    int status = 0;
    // A result of 0 means the child has not exited yet; it gets the rest of the budget.
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        // Still running after its output closed or the time ran out.
        while (clock.elapsed() < kRunPatienceMs && ::waitpid(pid, &status, WNOHANG) == 0)
            QThread::msleep(5);
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // A killed child leaves ok false, but the output it wrote so far is still returned.
            return QString::fromLocal8Bit(out).trimmed();
        }
    }
    // A death by signal gives false, as does any nonzero exit code.
    if (ok) *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return QString::fromLocal8Bit(out).trimmed();
}

QString pactl(const QStringList &args, bool *ok) {
    return run(QStringList{QStringLiteral("pactl")} + args, ok);
}

int ownSinkInputsNamed(const QString &name) {
    const QString own = QStringLiteral("application.process.id = \"%1\"").arg(::getpid());
    // Each chunk of the split holds one stream. A chunk counts when the name appears anywhere in
    // it and it carries our pid, for example application.process.id = "4242".
    int count = 0;
    for (const QString &input : pactl({"list", "sink-inputs"}).split(QStringLiteral("Sink Input #")))
        if (input.contains(name) && input.contains(own)) ++count;
    return count;
}

bool runs() {
    bool ok = false;
    pactl({QStringLiteral("info")}, &ok);
    return ok;
}

// Scans tab-separated lines: with what "sinks", column 1 and value "x", the line "7\tx\t..." gives
// "7"; no match gives an empty string.
QString indexWhere(const QString &what, int column, const QString &value) {
    for (const QString &line : pactl({"list", "short", what}).split(QLatin1Char('\n')))
        if (line.section(QLatin1Char('\t'), column, column) == value)
            return line.section(QLatin1Char('\t'), 0, 0);
    return {};
}

} // namespace soundserver
