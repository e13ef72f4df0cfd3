#include "platform/DesktopHandlers.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringList>

namespace {

// The browsers the desktop's opener tries, in its order, when no handler is set.
const QStringList kFallbackBrowsers{QStringLiteral("x-www-browser"),
                                    QStringLiteral("firefox"),
                                    QStringLiteral("firefox-esr"),
                                    QStringLiteral("iceweasel"),
                                    QStringLiteral("seamonkey"),
                                    QStringLiteral("mozilla"),
                                    QStringLiteral("epiphany"),
                                    QStringLiteral("konqueror"),
                                    QStringLiteral("chromium"),
                                    QStringLiteral("chromium-browser"),
                                    QStringLiteral("google-chrome"),
                                    QStringLiteral("www-browser"),
                                    QStringLiteral("links2"),
                                    QStringLiteral("elinks"),
                                    QStringLiteral("links"),
                                    QStringLiteral("lynx"),
                                    QStringLiteral("w3m")};

// The files that associate types with programs: the member's and the system's choices, and the cache
// of what installed programs declare.
QStringList associationFiles() {
    QStringList files;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << folder + QStringLiteral("/mimeapps.list");
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        files << folder + QStringLiteral("/mimeapps.list") << folder + QStringLiteral("/defaults.list")
              << folder + QStringLiteral("/mimeinfo.cache");
    return files;
}

// Whether the file names a program for the type ("type=program.desktop;..."). Such files are small; a
// file beyond any real one's size is not read.
bool namesProgramFor(const QString &path, const QByteArray &type) {
    constexpr qint64 kMostBytes = 4 * 1024 * 1024;
    QFile file(path);
    if (file.size() > kMostBytes || !file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    const QByteArray key = type + '=';
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(64 * 1024).trimmed();
        if (line.startsWith(key) && !line.mid(key.size()).replace(';', "").trimmed().isEmpty()) return true;
    }
    return false;
}

} // namespace

namespace desktophandlers {

bool hasHandlerForScheme(const QString &scheme) {
    if (!qEnvironmentVariable("BROWSER").trimmed().isEmpty()) return true;
    const QByteArray type = "x-scheme-handler/" + scheme.toLower().toLatin1();
    for (const QString &path : associationFiles())
        if (namesProgramFor(path, type)) return true;
    for (const QString &browser : kFallbackBrowsers)
        if (!QStandardPaths::findExecutable(browser).isEmpty()) return true;
    return false;
}

} // namespace desktophandlers
