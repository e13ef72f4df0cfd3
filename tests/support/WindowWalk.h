#pragma once

#include "support/MainThreadCpu.h"
#include "support/ProgramDriver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <functional>
#include <optional>

// A walk through a program's windows, step by step: the processor time its interface thread worked in
// each step and the slowest step, and the widest window seen. With bounds, each step is also held to
// them as it ends, and what the program shows checked (checkStep).
class WindowWalk {
public:
    // What finds what no shown text may hold, each in words.
    using Finder = std::function<QStringList(const QString &)>;
    // What one step may cost and the screen every window must fit on.
    struct Bounds {
        QSize screen;
        double mostStepMs = 0;    // processor time of the interface thread
        qint64 mostStepBytes = 0; // growth of the program's resident peak
    };

    explicit WindowWalk(ProgramDriver &program);
    WindowWalk(ProgramDriver &program, Bounds bounds);

    // Ends a step of the walk.
    void stepDone(const char *what);

    // Every visible window lies within the width, and no title holds what found finds in it.
    void expectWindowsFit(const char *where, int mostWidth, const Finder &found);
    // No label, tool tip or text view of the program holds what found finds in its text.
    void expectNoTextHolds(const Finder &found);

    // Ends a step and checks it against the bounds: its cost; every window within the screen, with no
    // title holding what found finds; every line of every open message box whole; and no label, tool
    // tip, text view or more text (a desktop notice: a name for it and its text) holding what found finds.
    // A fault seen once is not told again. What the checks cost the program counts in no step.
    void checkStep(const char *what, const Finder &found, const QList<QPair<QString, QString>> &more = {});

    double slowestMs() const { return slowest_; }
    const char *slowestStep() const { return slowestStep_; }
    int widest() const { return widest_; }
    // How far the program's resident peak rose above what it held when the walk began, in bytes (0 when
    // the figures cannot be read).
    qint64 peakGrowth() const { return peakGrowth_; }

private:
    void expectTextsClean(const Finder &found, const QList<QPair<QString, QString>> &more);
    void expectBoxLinesWhole(const char *where);
    // Starts the next step from here: its processor time and its memory.
    void startStep();
    // Tells a fault unless it was told before.
    bool isNew(const QString &fault);

    ProgramDriver &program_;
    std::optional<Bounds> bounds_;
    double stepStart_ = 0;
    double slowest_ = 0;
    const char *slowestStep_ = "";
    int widest_ = 0;
    qint64 walkResident_ = 0; // what the program held when the walk began
    qint64 stepResident_ = 0; // and when this step began
    qint64 peakGrowth_ = 0;
    QSet<QString> told_;
};
