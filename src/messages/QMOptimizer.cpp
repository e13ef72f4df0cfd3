/*
 * Compacts the inbox's four store files, then the outbox's, by calling QMManager's compaction
 * methods through member pointers in a fixed order. A report goes out before each file. The inbox
 * steps report 0 to 0.375 and the outbox steps 0.5 to 0.875. Each box's result line is added to
 * the progress once that box is done, and the total line comes at the end. A stop, or a box closed
 * during the run, ends it with false and no further reports.
 */
#include "messages/QMOptimizer.h"

#include "messages/QMManager.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace {

QString tr(const char *text) {
    return QCoreApplication::translate("QMOptimizer", text);
}

struct BoxTotals {
    quint64 before = 0;
    quint64 after = 0;
};

using Compaction = QMManager::Sizes (QMManager::*)();

struct Step {
    const char *text;
    Compaction compact;
};

// The files of one box in the order they are compacted, with the step shown meanwhile.
const std::array<Step, 4> kInboxSteps{{
    {QT_TRANSLATE_NOOP("QMOptimizer", "Optimizing inbox headers..."), &QMManager::optimizeHeaders},
    {QT_TRANSLATE_NOOP("QMOptimizer", "Optimizing inbox images..."), &QMManager::optimizeImages},
    {QT_TRANSLATE_NOOP("QMOptimizer", "Optimizing inbox audio..."), &QMManager::optimizeAudio},
    {QT_TRANSLATE_NOOP("QMOptimizer", "Optimizing inbox text..."), &QMManager::optimizeText},
}};
const std::array<Step, 4> kOutboxSteps{{
    {QT_TRANSLATE_NOOP("QMOptimizer", "Optimizing outbox headers..."), &QMManager::optimizeHeaders},
    {QT_TRANSLATE_NOOP("QMOptimizer", "Optimizing outbox images..."), &QMManager::optimizeImages},
    {QT_TRANSLATE_NOOP("QMOptimizer", "Optimizing outbox audio..."), &QMManager::optimizeAudio},
    {QT_TRANSLATE_NOOP("QMOptimizer", "Optimizing outbox text..."), &QMManager::optimizeText},
}};

// Compacts one box's files, reporting before each; nullopt when stopped.
std::optional<BoxTotals> compactBox(QMManager *box, const std::array<Step, 4> &steps, double start,
                                    QMOptimizerProgress progress, const QMOptimizer::Report &report,
                                    const QMOptimizer::Stop &stop) {
    BoxTotals totals;
    for (size_t i = 0; i < steps.size(); ++i) {
        // Checked before every step, including the first, so a stop between steps prevents both
        // that step's report and its compaction.
        if ((stop && stop()) || (box && box->isClosed())) return std::nullopt;
        // With start 0 the inbox reports 0, 0.125, 0.25 and 0.375; with start 0.5 the outbox
        // reports 0.5 to 0.875.
        progress.progress = start + 0.125 * double(i);
        progress.text = tr(steps[i].text);
        report(progress);
        // An absent box still reports all four steps, so the number and values of the reports stay
        // the same.
        if (!box) continue; // a box that is not open counts 0 bytes
        const QMManager::Sizes sizes = (box->*steps[i].compact)();
        totals.before += sizes.before;
        totals.after += sizes.after;
    }
    // A file that grew when compacted must not show a negative saving.
    totals.before = std::max(totals.before, totals.after);
    return totals;
}

} // namespace

bool QMOptimizer::run(const std::shared_ptr<QMManager> &inbox, const std::shared_ptr<QMManager> &outbox,
                      const Report &report, const Stop &stop) {
    QMOptimizerProgress progress;
    const std::optional<BoxTotals> in = compactBox(inbox.get(), kInboxSteps, 0.0, progress, report, stop);
    if (!in) return false;
    // Set before the outbox runs, so every outbox report already carries the inbox line.
    progress.inboxText = boxLine(in->before, in->after);
    const std::optional<BoxTotals> out = compactBox(outbox.get(), kOutboxSteps, 0.5, progress, report, stop);
    if (!out) return false;
    progress.outboxText = boxLine(out->before, out->after);
    // Sums the two boxes' clamped totals; totalLine again treats a growth as zero saving.
    progress.totalText = totalLine(in->before + out->before, in->after + out->after);
    progress.text.clear();
    // The closing reports clear the step text, first at 0.99 and then at 1.0.
    progress.progress = 0.99;
    report(progress);
    progress.progress = 1.0;
    report(progress);
    return true;
}

QString QMOptimizer::fileSize(quint64 bytes) {
    constexpr quint64 kKB = quint64(1) << 10;
    constexpr quint64 kMB = quint64(1) << 20;
    constexpr quint64 kGB = quint64(1) << 30;
    // Each unit is used from its full power of two upward, with one decimal: 1536 bytes gives "1.5
    // KB" and 1023 gives "1023 bytes".
    if (bytes >= kGB) return tr("%1 GB").arg(double(bytes) / double(kGB), 0, 'f', 1);
    if (bytes >= kMB) return tr("%1 MB").arg(double(bytes) / double(kMB), 0, 'f', 1);
    if (bytes >= kKB) return tr("%1 KB").arg(double(bytes) / double(kKB), 0, 'f', 1);
    return tr("%1 bytes").arg(bytes);
}

int QMOptimizer::percentage(quint64 saved, quint64 before) {
    // Avoids a division by zero when nothing was stored before.
    if (before == 0) return 0;
    // Clamping keeps the result at 100 or below.
    saved = std::min(saved, before);
    // saved * 100 / before, split so that no product overflows: the remainder is below before.
    const quint64 whole = saved / before * 100;
    const quint64 rest = saved % before;
    // Example: saved 3, before 4 gives whole 0, rest 3 and part 300 / 4 = 75. A rest too large to
    // multiply by 100 is divided by before / 100 instead.
    const quint64 part =
        rest <= std::numeric_limits<quint64>::max() / 100 ? rest * 100 / before : rest / (before / 100);
    return int(whole + part);
}

QString QMOptimizer::boxLine(quint64 before, quint64 after) {
    return tr("Original size = %1, Optimized size = %2").arg(fileSize(before), fileSize(after));
}

QString QMOptimizer::totalLine(quint64 before, quint64 after) {
    // A box that did not shrink shows zero saved rather than wrapping around.
    const quint64 saved = before > after ? before - after : 0;
    return tr("Total saved %1. (%2%)").arg(fileSize(saved)).arg(percentage(saved, before));
}
