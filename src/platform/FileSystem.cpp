#include "platform/FileSystem.h"

#include <QFile>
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
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

QString FileSystem::link(const QString &existing, const QString &newPath) {
    if (::link(QFile::encodeName(existing).constData(), QFile::encodeName(newPath).constData()) == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
}
