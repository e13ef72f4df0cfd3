/*
 * Makes a folder with mkdir and judges success only by whether one is there afterwards.
 */
#include "platform/Folders.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

bool Folders::make(const QString &path, bool privateToOwner) {
    const QByteArray name = QFile::encodeName(path);
    ::mkdir(name.constData(), privateToOwner ? 0700 : 0755);
    // mkdir leaves an existing folder's mode alone, hence the chmod.
    if (privateToOwner) ::chmod(name.constData(), 0700);
    return QFileInfo(path).isDir();
}
