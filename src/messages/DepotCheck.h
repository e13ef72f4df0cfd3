#pragma once

#include <QByteArrayView>
#include <QString>

// Whether a QDBM Depot file is laid out as QDBM writes one, checked before QDBM is handed it. QDBM
// follows the offsets and sizes it finds without checking them: a child link that leads back up a
// bucket's tree, or a record size that wraps round, sends a lookup or a walk round in circles for good,
// and an offset past the end reads what is not there. The check walks every record once in file order
// and every bucket's tree once, each step bounded by the file's length, so a file it passes is one that
// every QDBM call finishes on.
class DepotCheck {
public:
    enum class State {
        Absent, // no file, or an empty one (QDBM writes a new header)
        Sound,
        Damaged,
        Unreadable, // no regular file, or one this process may not read: no damage of its own
    };
    struct Result {
        State state = State::Absent;
        int records = 0; // live records of a sound file
        QString fault;   // what is wrong with a damaged one, for the log
    };

    static Result check(const QString &path);
    // The file open on the descriptor, which stays open (closing another descriptor of a file would let
    // go of the locks this process holds on it).
    static Result check(int descriptor);
    static Result check(QByteArrayView bytes);
};
