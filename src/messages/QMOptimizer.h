#pragma once

#include "messages/QMOptimizerProgress.h"

#include <QString>
#include <functional>
#include <memory>

class QMManager;

// Compacts the four store files of the inbox and of the outbox, reporting before each file and twice at
// the end (ten reports: 0, 0.125 ... 0.875, 0.99 and 1.0). Runs on any thread: each file is compacted
// under its own lock. A box closed under the run (its session ended) ends the run, as a stop does.
class QMOptimizer {
public:
    using Report = std::function<void(const QMOptimizerProgress &)>;
    // Asked before each file; true stops the run there (nothing more is compacted or reported).
    using Stop = std::function<bool()>;

    // True when the run went through to its last report; false when it was stopped.
    static bool run(const std::shared_ptr<QMManager> &inbox, const std::shared_ptr<QMManager> &outbox,
                    const Report &report, const Stop &stop = {});

    // A byte count as the window shows it: "1023 bytes", "1.0 KB", "1.5 MB", "2.0 GB".
    static QString fileSize(quint64 bytes);
    // The saving as a whole percentage of before, truncated; 0 when before is 0.
    static int percentage(quint64 saved, quint64 before);
    // "Original size = ..., Optimized size = ..."
    static QString boxLine(quint64 before, quint64 after);
    // "Total saved ... (n%)"
    static QString totalLine(quint64 before, quint64 after);
};
