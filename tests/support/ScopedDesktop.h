#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <iterator>

// A desktop of the test's own for as long as it lives: programs are found only in <root>/bin, no browser
// is named, and the desktop's configuration and data folders lie under <root> (config, etc, data, share),
// empty until the test writes there. The variables are as they were once it ends.
class ScopedDesktop {
public:
    explicit ScopedDesktop(const QString &root)
        : bin_(root + QStringLiteral("/bin")) {
        for (const char *name : kNames)
            saved_.append(qgetenv(name));
        QDir().mkpath(bin_);
        qputenv("PATH", QFile::encodeName(bin_));
        qunsetenv("BROWSER");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/etc")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(root + QStringLiteral("/share")));
    }
    ~ScopedDesktop() {
        for (int i = 0; i < int(std::size(kNames)); ++i) {
            if (saved_[i].isNull())
                qunsetenv(kNames[i]);
            else
                qputenv(kNames[i], saved_[i]);
        }
    }
    ScopedDesktop(const ScopedDesktop &) = delete;
    ScopedDesktop &operator=(const ScopedDesktop &) = delete;

    // The one folder programs are found in.
    QString binFolder() const { return bin_; }

private:
    static constexpr const char *kNames[] = {
        "PATH", "BROWSER", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
    QString bin_;
    QList<QByteArray> saved_;
};
