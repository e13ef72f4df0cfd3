#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property every input must keep; a broken one is a finding, reported like a crash.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// What every fuzz target needs around the reader it drives: an application object, private folders,
// a quiet log, and a way to hand generated seeds to the runner.
namespace fuzzsupport {

// Call from LLVMFuzzerInitialize: makes the application object (a widget one, offscreen, only where
// the reader's handlers need it), points the per-user folders at a private temporary folder so no
// real settings or stores are touched, and keeps the system log quiet (readers log every message
// they drop).
void initialize(int *argc, char ***argv, bool withWidgets = false);

// A folder of this process's own, removed at exit.
QString scratchFolder();

// Runs the deletions objects asked for during one input, so the next input starts clean.
void settle();

// Seeds made by the real writers of a binary format, written where the runner asks for them
// ($ORVO_FUZZ_SEED_DIR); nothing without it.
void writeSeeds(const QList<QByteArray> &seeds);

// The input as bytes.
inline QByteArray bytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

} // namespace fuzzsupport
