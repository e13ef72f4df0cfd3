/*
 * Measures and checks a walk through a driven program's windows. Each step's cost is the processor
 * time of the program's interface thread since the step began and, with bounds, the rise of its
 * resident peak, which startStep resets and reads. stepDone prints and records that cost and,
 * unless sanitizers are active, holds it to the bounds. checkStep ends a step, then queries the
 * program through ProgramDriver for its windows, clipped message-box lines and texts. It tells
 * each fault once through told_, and it calls startStep only after these queries, so their cost
 * falls in no step.
 */
#include "support/WindowWalk.h"

#include "support/HostileTexts.h"
#include "support/ProcessMemory.h"
#include "support/Sanitizers.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

// Without bounds only the processor clock starts. Memory is never read, so every step's growth and
// peakGrowth_ stay 0.
WindowWalk::WindowWalk(ProgramDriver &program)
    : program_(program)
    , stepStart_(mainthreadcpu::milliseconds(program.processId())) {}

WindowWalk::WindowWalk(ProgramDriver &program, Bounds bounds)
    : program_(program)
    , bounds_(bounds) {
    // startStep resets the peak and reads the starting figure. Copying that figure to
    // walkResident_ lets peakGrowth_ measure from the walk's start across every step.
    startStep();
    walkResident_ = stepResident_;
}

void WindowWalk::stepDone(const char *what) {
    const double now = mainthreadcpu::milliseconds(program_.processId());
    const double ms = now - stepStart_;
    qint64 grown = 0;
    if (bounds_ && processmemory::available()) {
        const qint64 peak = processmemory::peakResidentBytesOf(program_.processId());
        // Growth is clamped at zero, so a peak that reads below the step's starting figure counts
        // as no growth.
        grown = std::max<qint64>(0, peak - stepResident_);
        // peakGrowth_ keeps the highest rise over the whole walk, not only this step's.
        peakGrowth_ = std::max(peakGrowth_, peak - walkResident_);
    }
    QString line = QStringLiteral("%1: %2 ms").arg(QLatin1String(what)).arg(ms, 0, 'f', 1);
    // For example, a growth of 3670016 bytes prints as "+3.5 MiB".
    if (bounds_) line += QStringLiteral(", +%1 MiB").arg(double(grown) / (1024 * 1024), 0, 'f', 1);
    std::printf("%s\n", qPrintable(line));
    if (ms > slowest_) {
        slowest_ = ms;
        slowestStep_ = what;
    }
    // The next step is timed from here, so stepDone called on its own chains steps back to back.
    stepStart_ = now;
    // A sanitized build is slower and holds more, whatever it shows.
    if (!bounds_ || sanitizers::active()) return;
    EXPECT_LE(ms, bounds_->mostStepMs)
        << "the step \"" << what << "\" kept the interface thread busy for " << ms << " ms";
    // The message gives the growth in KiB: 2097152 bytes prints as 2048.
    EXPECT_LE(grown, bounds_->mostStepBytes)
        << "the step \"" << what << "\" raised the program's peak by " << grown / 1024 << " KiB";
}

void WindowWalk::expectWindowsFit(const char *where, int mostWidth, const Finder &found) {
    // Each window's width also raises widest_, and any non-empty list from found fails the check
    // for that title.
    SCOPED_TRACE(where);
    for (const QJsonValue &value : program_.windows()) {
        const QJsonObject window = value.toObject();
        const QString title = window.value("title").toString();
        const int width = window.value("geometry").toObject().value("width").toInt();
        widest_ = std::max(widest_, width);
        EXPECT_LE(width, mostWidth) << title.left(100).toStdString();
        EXPECT_EQ(found(title), QStringList()) << title.left(100).toStdString();
    }
}

void WindowWalk::expectNoTextHolds(const Finder &found) {
    const QJsonObject texts = program_.send({{"cmd", "texts"}});
    QStringList held;
    for (const char *kind : {"labels", "toolTips", "documents"})
        for (const QJsonValue &value : texts.value(QLatin1String(kind)).toArray()) {
            const QJsonObject entry = value.toObject();
            for (const QString &what : found(entry.value("text").toString()))
                held << QStringLiteral("%1 in %2 %3")
                            .arg(what, QLatin1String(kind), entry.value("name").toString());
        }
    // All holds are gathered first and told in one expectation, one per line.
    EXPECT_EQ(held, QStringList()) << held.join(u'\n').toStdString();
}

void WindowWalk::checkStep(const char *what, const Finder &found,
                           const QList<QPair<QString, QString>> &more) {
    stepDone(what);
    SCOPED_TRACE(what);
    // Without bounds the screen is an invalid size, so the size check below never fires.
    const QSize screen = bounds_ ? bounds_->screen : QSize();
    for (const QJsonValue &value : program_.windows()) {
        const QJsonObject window = value.toObject();
        const QString title = window.value("title").toString();
        const QJsonObject geometry = window.value("geometry").toObject();
        const QSize size(geometry.value("width").toInt(), geometry.value("height").toInt());
        widest_ = std::max(widest_, size.width());
        // An untitled window is named by its class name in the reports.
        const QString name = title.isEmpty() ? window.value("className").toString() : title;
        // The fault key carries the size, so a window told once is told again only at a different
        // oversized size.
        if (screen.isValid() && (size.width() > screen.width() || size.height() > screen.height()) &&
            isNew(QStringLiteral("size %1 %2x%3").arg(name).arg(size.width()).arg(size.height())))
            ADD_FAILURE() << "the window \"" << name.left(100).toStdString() << "\" is " << size.width()
                          << "x" << size.height() << " px, larger than the " << screen.width() << "x"
                          << screen.height() << " screen";
        for (const QString &fault : found(title))
            if (isNew(QStringLiteral("title %1").arg(fault)))
                ADD_FAILURE() << "the title of a window holds " << fault.toStdString() << ": "
                              << hostiletexts::escaped(title).toStdString();
    }
    // Box lines and texts are read before startStep, so their cost is charged to no step.
    expectBoxLinesWhole(what);
    expectTextsClean(found, more);
    startStep();
}

void WindowWalk::expectBoxLinesWhole(const char *where) {
    const QJsonObject reply = program_.send({{"cmd", "clippedLines"}});
    if (!reply.value("ok").toBool()) {
        ADD_FAILURE() << "the lines of the message boxes could not be read: "
                      << reply.value("error").toString().toStdString();
        return;
    }
    for (const QJsonValue &value : reply.value("labels").toArray()) {
        const QJsonObject label = value.toObject();
        const QString box = label.value("window").toString();
        // The key is the box and the label's name, so a label is told once even if its figures
        // change later.
        if (!isNew(QStringLiteral("lines %1 %2").arg(box, label.value("name").toString()))) continue;
        ADD_FAILURE() << "a line of the message box \"" << box.left(100).toStdString() << "\" ("
                      << label.value("name").toString().toStdString() << ", " << label.value("length").toInt()
                      << " characters in " << label.value("lines").toInt()
                      << " lines) does not show whole: " << label.value("tooWide").toInt()
                      << " lines need up to " << label.value("neededWidth").toInt() << " px of its "
                      << label.value("width").toInt() << " px, the lines "
                      << label.value("neededHeight").toInt() << " px of its " << label.value("height").toInt()
                      << " px; the first too wide: "
                      << hostiletexts::escaped(label.value("firstTooWide").toString()).toStdString()
                      << " (at " << where << ")";
    }
}

void WindowWalk::expectTextsClean(const Finder &found, const QList<QPair<QString, QString>> &more) {
    const QJsonObject texts = program_.send({{"cmd", "texts"}});
    if (!texts.value("ok").toBool()) {
        ADD_FAILURE() << "the texts could not be read: " << texts.value("error").toString().toStdString();
        return;
    }
    // Caller-supplied entries come first, each already paired as a place and its text.
    QList<QPair<QString, QString>> shown = more;
    for (const char *kind : {"labels", "toolTips", "documents"})
        for (const QJsonValue &value : texts.value(QLatin1String(kind)).toArray()) {
            const QJsonObject entry = value.toObject();
            // chopped(1) drops the plural: "labels" becomes "label", giving places such as "label
            // title of Settings".
            shown.append({QStringLiteral("%1 %2 of %3")
                              .arg(QLatin1String(kind).chopped(1), entry.value("name").toString(),
                                   entry.value("window").toString().left(60)),
                          entry.value("text").toString()});
        }
    for (const auto &[where, text] : std::as_const(shown))
        for (const QString &fault : found(text))
            if (isNew(where + u' ' + fault))
                ADD_FAILURE() << "the " << where.toStdString() << " (" << text.size() << " characters) holds "
                              << fault.toStdString();
}

void WindowWalk::startStep() {
    const qint64 pid = program_.processId();
    stepStart_ = mainthreadcpu::milliseconds(pid);
    // Without memory figures, stepResident_ keeps its earlier value, which is 0 when the figures
    // were never read.
    if (!processmemory::available()) return;
    processmemory::resetPeakOf(pid);
    stepResident_ = processmemory::peakResidentBytesOf(pid);
}

bool WindowWalk::isNew(const QString &fault) {
    if (told_.contains(fault)) return false;
    told_.insert(fault);
    return true;
}
