#pragma once

#include <QString>

// Folders of the member's own files.
class Folders {
public:
    // Makes the folder when it is missing (its parent must exist). A private folder is readable by
    // its owner alone, also when it existed already; false when the folder is not there afterwards.
    static bool make(const QString &path, bool privateToOwner);
};
