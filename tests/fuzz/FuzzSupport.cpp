#include "FuzzSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <syslog.h>

namespace fuzzsupport {
namespace {
QTemporaryDir &scratch() {
    // In memory where possible: the stores sync every file they write, millions of times.
    static const QString base =
        QDir(QStringLiteral("/dev/shm")).isReadable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir folder(base + QStringLiteral("/orvo-fuzz-XXXXXX"));
    return folder;
}
} // namespace

void initialize(int *argc, char ***argv, bool withWidgets) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The readers log each message they drop; millions of inputs must not reach the system log.
    setlogmask(LOG_UPTO(LOG_ERR));
    const QTemporaryDir &folder = scratch();
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"}) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    }
    // Anything a reader's handler connects to stays on this machine, on a port where nothing listens.
    qputenv("ORVO_WEB_HOST", "127.0.0.1:1");
    qputenv("ORVO_PRESENCE_HOST", "127.0.0.1");
    qputenv("ORVO_CONFERENCE_HOST", "127.0.0.1");
    qputenv("ORVO_PRESENCE_PORT", "1");
    qputenv("ORVO_CONFERENCE_PORT", "1");
    // Kept for the life of the process: libFuzzer never returns from its loop.
    static QCoreApplication *app =
        withWidgets ? new QApplication(*argc, *argv) : new QCoreApplication(*argc, *argv);
    (void)app;
}

QString scratchFolder() {
    return scratch().path();
}

void settle() {
    // Events posted for objects that still live (queued calls, socket news) would pile up between
    // inputs, since no event loop runs; deliver them, then the deletions.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void writeSeeds(const QList<QByteArray> &seeds) {
    const QString folder = qEnvironmentVariable("ORVO_FUZZ_SEED_DIR");
    if (folder.isEmpty() || !QDir().mkpath(folder)) return;
    for (const QByteArray &seed : seeds) {
        const QByteArray name = QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex();
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly)) file.write(seed);
    }
}

} // namespace fuzzsupport
