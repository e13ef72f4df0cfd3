#pragma once

#include <QString>

// File-system calls Qt does not offer: file modes on open descriptors, identity of an open file and a
// path, hard links, and the clean-up after an atomic write that was cut short.
class FileSystem {
public:
    // Readable and writable by the owner alone (mode 0600); false when the mode could not be set.
    static bool makePrivate(int descriptor);
    static bool makePrivate(const QString &path);
    // True when the open file is the one the path names now (not replaced or removed since).
    static bool isFileAt(int descriptor, const QString &path);
    // A second name for an existing file. Unlike a rename it never replaces what is at `newPath`;
    // empty on success, else the system's reason.
    static QString link(const QString &existing, const QString &newPath);
    // Removes the temporary files that writes of path left behind when the program was killed before
    // they were moved into place: path, ".", and six letters or digits (the names QSaveFile and
    // QTemporaryFile give them). Only for a file no other process writes. Answers how many went.
    static int removeLeftoverTemporaries(const QString &path);
};
