#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Icon-family (.icns) files, read with libicns.
namespace iconfamilyreader {

// The file's 32-bit pictures with their masks applied, largest first; none when the file cannot be read.
QList<QImage> readIconFamily(const QString &path);

} // namespace iconfamilyreader
