#pragma once

#include <QStringList>
#include <QUiLoader>

namespace plainuiloader {
// Empties the application's library paths for the loader base made after it; the loader puts them back.
struct LibraryPathsHidden {
    LibraryPathsHidden();
    QStringList saved;
};
} // namespace plainuiloader

// An interface-file loader without designer plug-ins. QUiLoader's constructor loads every plug-in in the
// designer folder of each library path, and the one desktops commonly have (the Qt Quick widget) maps Qt
// Quick and QML, megabytes the program's files never use: they name only Qt's own widgets and the classes
// a subclass creates. Main thread only.
class PlainUiLoader : private plainuiloader::LibraryPathsHidden, public QUiLoader {
public:
    explicit PlainUiLoader(QObject *parent = nullptr);
};
