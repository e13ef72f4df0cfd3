/*
 * Tests the About window: AboutInfoText's formatting of processor, display, memory, version and
 * system lines, the controller filling its labels from injected camera and media-version
 * callbacks, the fade in and out, and the hidden credits panel opened by one modifier combination.
 * The fade test first calls the timer slots directly to step alpha by hand, then lets the real
 * timers run the same course.
 */
#include "setup/OrvoAboutWindowController.h"

#include "setup/AboutInfoText.h"
#include "setup/EggImageView.h"

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// An empty first entry, a camera name callback and a fixed media library version; an empty camera
// name means the label reads n/a.
OrvoAboutWindowController::Collaborators fakes(const QString &camera) {
    return {{}, [camera] { return camera; }, [] { return QStringLiteral("FFmpeg 6.1"); }};
}

// "<missing>" makes an absent label fail the comparisons visibly.
QString field(QMainWindow *window, const char *name) {
    const auto *label = window->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

} // namespace

TEST(AboutInfoText, SpeedSuffixRoundsToMegahertzInSixtyFourBits) {
    const struct {
        quint64 hertz;
        const char *text;
    } cases[] = {
        {2000000000, " (2 GHz)"},    {1830000000, " (1.8 GHz)"},
        {999400000, " (999 MHz)"},   {999600000, " (1 GHz)"},
        {3000000000, " (3 GHz)"},    {3400000000, " (3.4 GHz)"},
        {5000000000ULL, " (5 GHz)"}, {0, ""},
    };
    // Speeds round to whole megahertz, then show in GHz with at most one decimal from 1000 MHz up:
    // 999.6 MHz rounds to 1000 and reads 1 GHz, while 999.4 reads 999 MHz; 3 and 3.4 GHz exceed
    // the signed 32-bit range and 5 GHz exceeds 32 bits, and zero gives no suffix.
    for (const auto &c : cases)
        EXPECT_EQ(AboutInfoText::speedSuffix(c.hertz), QLatin1String(c.text)) << c.hertz;
    EXPECT_EQ(AboutInfoText::processorLine(4, QStringLiteral("Ryzen"), 2000000000), "Quad Ryzen (2 GHz)");
}

TEST(AboutInfoText, CountPrefixDepthWordAndLines) {
    // Counts 1, 2 and 4 give nothing, Dual and Quad, and any other count, 3 included, reads Multi;
    // memory truncates to whole megabytes, so 1048575 extra bytes still read 3 MB, and an empty OS
    // version is dropped with its space.
    EXPECT_EQ(AboutInfoText::processorCountPrefix(1), "");
    EXPECT_EQ(AboutInfoText::processorCountPrefix(2), "Dual ");
    EXPECT_EQ(AboutInfoText::processorCountPrefix(4), "Quad ");
    EXPECT_EQ(AboutInfoText::processorCountPrefix(16), "Multi ");
    EXPECT_EQ(AboutInfoText::processorCountPrefix(3), "Multi ");
    EXPECT_EQ(AboutInfoText::displayLine(1920, 1080, 32), "1920 x 1080, Millions");
    EXPECT_EQ(AboutInfoText::depthWord(24), ", Millions");
    EXPECT_EQ(AboutInfoText::depthWord(16), ", Thousands");
    EXPECT_EQ(AboutInfoText::depthWord(8), ", 256 Colors");
    EXPECT_EQ(AboutInfoText::depthWord(4), "");
    EXPECT_EQ(AboutInfoText::memoryLine(3ULL * 1048576 + 1048575), "3 MB");
    EXPECT_EQ(AboutInfoText::versionLine(QStringLiteral("9.1.0")), "9.1 (v9.1.0)");
    EXPECT_EQ(AboutInfoText::systemLine("Debian GNU/Linux", "12", "6.1.0-18-amd64"),
              "Debian GNU/Linux 12 (6.1.0-18-amd64)");
    EXPECT_EQ(AboutInfoText::systemLine("Linux", "", "6.1.0"), "Linux (6.1.0)");
}

TEST(OrvoAboutWindowController, FillsTheLinesWithCameraOrNa) {
    OrvoAboutWindowController withCamera(fakes(QStringLiteral("Test Pattern")));
    EXPECT_EQ(field(withCamera.window(), "cameraTextField"), "Test Pattern");
    EXPECT_EQ(field(withCamera.window(), "mediaTextField"), "FFmpeg 6.1");
    EXPECT_FALSE(field(withCamera.window(), "processorTextField").isEmpty());
    EXPECT_TRUE(field(withCamera.window(), "memoryTextField").endsWith(" MB"));
    // An empty camera name shows n/a.
    OrvoAboutWindowController without(fakes(QString()));
    EXPECT_EQ(field(without.window(), "cameraTextField"), "n/a");
}

TEST(OrvoAboutWindowController, FadesInAndOutAndASecondCloseRestartsTheFadeOut) {
    OrvoAboutWindowController about(fakes(QString()));
    about.showWindow();
    QMainWindow *window = about.window();
    EXPECT_TRUE(window->isVisible());
    // Showing starts fully transparent with the fade running.
    EXPECT_DOUBLE_EQ(about.alpha(), 0.0);
    EXPECT_TRUE(about.isFading());
    // Five ticks reach alpha 1, so each adds 0.2; a further tick when already opaque stops the
    // fade.
    for (int tick = 0; tick < 5; ++tick)
        about.fadeInTimer();
    EXPECT_NEAR(about.alpha(), 1.0, 1e-9);
    about.fadeInTimer(); // opaque: the timer stops
    EXPECT_FALSE(about.isFading());

    // The close box fades the window out rather than closing it.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    about.fadeOutTimer();
    about.fadeOutTimer();
    // Two fade-out ticks take alpha from 1 to 0.6.
    EXPECT_NEAR(about.alpha(), 0.6, 1e-9);
    // A second close is refused as well; the fade keeps going and the window stays shown.
    EXPECT_FALSE(window->close()); // again: the fade-out goes on, the window stays
    EXPECT_TRUE(about.isFading());
    EXPECT_TRUE(window->isVisible());
    // About during the fade-out only brings the window to the front.
    about.showWindow();
    // Alpha stays at 0.6, so showWindow does not start a fade-in.
    EXPECT_NEAR(about.alpha(), 0.6, 1e-9);
    for (int tick = 0; tick < 3; ++tick)
        about.fadeOutTimer();
    // Three more ticks bring alpha to 0 with the window still shown; the next tick hides it and
    // resets alpha to 1 for the next showing.
    EXPECT_TRUE(window->isVisible());
    about.fadeOutTimer(); // transparent: now it closes, with its alpha back to 1
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(about.isFading());
    EXPECT_DOUBLE_EQ(about.alpha(), 1.0);

    // The timers run the same course by themselves.
    about.showWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !about.isFading(); }, 30000));
    EXPECT_NEAR(about.alpha(), 1.0, 1e-9);
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 30000));
}

TEST(OrvoAboutWindowController, OnlyAControlAltMetaClickOpensTheCredits) {
    OrvoAboutWindowController about(fakes(QString()));
    about.showWindow();
    auto *area = about.window()->findChild<EggImageView *>(QStringLiteral("eggClickArea"));
    ASSERT_NE(area, nullptr);
    // Control with Meta only, then a plain click, open nothing; Control, Alt and Meta together
    // open the panel, with Shift also held.
    QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier | Qt::MetaModifier);
    QTest::mouseClick(area, Qt::LeftButton);
    EXPECT_EQ(about.eggPanel(), nullptr);
    QTest::mouseClick(area, Qt::LeftButton,
                      Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier);
    QDialog *panel = about.eggPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    const auto *text = panel->findChild<QLabel *>(QStringLiteral("eggText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains("Orvo VideoChat"));
    about.dismissEggPanel();
    // Dismissing accepts the panel with result 1, and the controller drops its pointer only later,
    // hence the wait.
    EXPECT_EQ(panel->result(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return about.eggPanel() == nullptr; }, 30000));
}
