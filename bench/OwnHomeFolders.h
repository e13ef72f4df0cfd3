#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Points the settings, data, cache and home folders of this process at a temporary folder of its own,
// so a benchmark never reads or writes the member's. Call before the application object is made.
inline void useOwnHomeFolders() {
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/orvo-bench-XXXXXX"));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"}) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
}
