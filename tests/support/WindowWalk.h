#pragma once

#include "support/MainThreadCpu.h"
#include "support/ProgramDriver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

// A walk through a program's windows, step by step: the processor time its interface thread worked in
// each step and the slowest step, and the widest window seen.
class WindowWalk {
public:
    explicit WindowWalk(ProgramDriver &program)
        : program_(program)
        , stepStart_(mainthreadcpu::milliseconds(program.processId())) {}

    // Ends a step of the walk.
    void stepDone(const char *what) {
        const double now = mainthreadcpu::milliseconds(program_.processId());
        std::printf("%s: %.1f ms\n", what, now - stepStart_);
        if (now - stepStart_ > slowest_) {
            slowest_ = now - stepStart_;
            slowestStep_ = what;
        }
        stepStart_ = now;
    }

    // Every visible window lies within the width, and no title holds what found finds in it.
    void expectWindowsFit(const char *where, int mostWidth,
                          const std::function<QStringList(const QString &)> &found) {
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

    // No label, tool tip or text view of the program holds what found finds in its text.
    void expectNoTextHolds(const std::function<QStringList(const QString &)> &found) {
        const QJsonObject texts = program_.send({{"cmd", "texts"}});
        QStringList held;
        for (const char *kind : {"labels", "toolTips", "documents"})
            for (const QJsonValue &value : texts.value(QLatin1String(kind)).toArray()) {
                const QJsonObject entry = value.toObject();
                for (const QString &what : found(entry.value("text").toString()))
                    held << QStringLiteral("%1 in %2 %3")
                                .arg(what, QLatin1String(kind), entry.value("name").toString());
            }
        EXPECT_EQ(held, QStringList()) << held.join(u'\n').toStdString();
    }

    double slowestMs() const { return slowest_; }
    const char *slowestStep() const { return slowestStep_; }
    int widest() const { return widest_; }

private:
    ProgramDriver &program_;
    double stepStart_;
    double slowest_ = 0;
    const char *slowestStep_ = "";
    int widest_ = 0;
};
