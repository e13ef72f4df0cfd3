#pragma once

#include <QString>

// A store file of a message box that was found damaged and replaced: the damaged file is kept aside, and
// what could be read of it was written into a new file in its place.
struct StoreRepair {
    QString box;       // "Inbox" or "Outbox"
    QString type;      // "Headers", "Text", "Images" or "Audio"
    QString asidePath; // where the damaged file lies now, untouched
    int kept = 0;      // records kept (for the headers file, messages)
    int lost = 0;      // records, or stretches of damage, that could not be read
};
