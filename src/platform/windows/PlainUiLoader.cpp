/*
 * Builds a QUiLoader while the application's library paths are empty, then restores them.
 */
#include "platform/windows/PlainUiLoader.h"

#include <QCoreApplication>

plainuiloader::LibraryPathsHidden::LibraryPathsHidden()
    : saved(QCoreApplication::libraryPaths()) {
    QCoreApplication::setLibraryPaths({});
}

PlainUiLoader::PlainUiLoader(QObject *parent)
    : LibraryPathsHidden()
    , QUiLoader(parent) {
    // Base classes are built in declaration order, so QUiLoader's constructor runs with no library
    // paths.
    QCoreApplication::setLibraryPaths(saved);
}
