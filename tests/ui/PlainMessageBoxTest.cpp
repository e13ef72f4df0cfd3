#include "ui/PlainMessageBox.h"

#include <QScreen>
#include <gtest/gtest.h>

namespace {
constexpr QChar kBreak(0x200B);
const QString kFace = QString::fromUtf16(u"\U0001F600");
} // namespace

TEST(PlainMessageBox, OnlyARunTooLongForALineGetsPlacesToBreak) {
    const qsizetype run = PlainMessageBox::kLongestUnbrokenRun;
    const QString a(run, QLatin1Char('a'));
    const struct {
        const char *what;
        QString in;
        QString out;
    } cases[] = {
        {"words of a sentence", QStringLiteral("The server restarts in five minutes."),
         QStringLiteral("The server restarts in five minutes.")},
        {"a run of exactly the most", a + QStringLiteral(" ") + a, a + QStringLiteral(" ") + a},
        {"one more", a + QStringLiteral("b"), a + kBreak + QStringLiteral("b")},
        {"twice the most and more", a + a + QStringLiteral("b"),
         a + kBreak + a + kBreak + QStringLiteral("b")},
        {"a pair at the break", a.left(run - 1) + kFace + QStringLiteral("b"),
         a.left(run - 1) + kFace + kBreak + QStringLiteral("b")},
        {"a line feed ends a run", a + QStringLiteral("\n") + a, a + QStringLiteral("\n") + a},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PlainMessageBox::breakableAnywhere(c.in), c.out);
    }
}

TEST(PlainMessageBox, AMessageOfOneLongWordStaysWithinTheScreen) {
    PlainMessageBox box(QMessageBox::Warning, QString(), QString(4096, QLatin1Char('m')), QMessageBox::Ok);
    box.setDetails(QString(4096, QLatin1Char('d')));
    box.show();
    EXPECT_LE(box.width(), 1024);
    QString shown = box.text();
    EXPECT_EQ(shown.remove(kBreak), QString(4096, QLatin1Char('m')));
}
