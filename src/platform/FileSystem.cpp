/*
 * Wraps POSIX calls for modes, file identity by device and inode, hard links, and removing
 * leftover temporary names. Paths reach the system through QFile::encodeName, the file-name
 * encoding Qt uses.
 */
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t kPrivateMode = S_IRUSR | S_IWUSR;
} // namespace

bool FileSystem::makePrivate(int descriptor) {
    return ::fchmod(descriptor, kPrivateMode) == 0;
}

bool FileSystem::makePrivate(const QString &path) {
    return ::chmod(QFile::encodeName(path).constData(), kPrivateMode) == 0;
}

bool FileSystem::isFileAt(int descriptor, const QString &path) {
    struct stat opened {};
    struct stat named {};
    if (::fstat(descriptor, &opened) != 0 || ::stat(QFile::encodeName(path).constData(), &named) != 0)
        return false;
    // Same device and inode means one file; a file renamed over the path has a new inode there, so
    // the answer is then false.
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

QString FileSystem::link(const QString &existing, const QString &newPath) {
    if (::link(QFile::encodeName(existing).constData(), QFile::encodeName(newPath).constData()) == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
}

int FileSystem::removeLeftoverTemporaries(const QString &path) {
    const QFileInfo target(path);
    const QRegularExpression temporary(
        QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(target.fileName())));
    QDir folder = target.dir();
    int removed = 0;
    for (const QString &name : folder.entryList({target.fileName() + QStringLiteral(".??????")},
                                                QDir::Files | QDir::Hidden | QDir::System))
        if (temporary.match(name).hasMatch() && folder.remove(name)) ++removed;
    return removed;
}
