/*
 * Tests the color helpers built on UserDefaults. setColor stores a color as text of
 * space-separated numbers, and colorForKey parses up to four numbers back. setGray and grayForKey
 * store a gray as a single double. Each fixture test gets a fresh store whose plist lives in its
 * own temporary folder. One test switches to a decimal-comma locale through a scoped helper to
 * check that the stored text keeps dots regardless of locale.
 */
#include "platform/UserDefaultsExtensions.h"

#include "platform/UserDefaults.h"

#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>

using namespace userdefaultsextensions;

namespace {

class ColorDefaults : public ::testing::Test {
protected:
    // Declared before defaults on purpose: members are initialised in declaration order, and
    // defaults needs the folder's path.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
};

// Switches the C library's and Qt's number formats to German (decimal comma) while alive; the C part
// builds the locale into a temporary folder when the system has none.
class CommaDecimalLocale {
public:
    CommaDecimalLocale() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Passing nullptr only queries the current setting. The result is copied into a
        // std::string because a later setlocale call may overwrite the returned buffer.
        const char *previous = std::setlocale(LC_NUMERIC, nullptr);
        previous_ = previous ? previous : "C";
        cLocale_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        // When the system lacks de_DE, localedef compiles it into the temporary folder, and
        // LOCPATH makes the C library look there before the second setlocale attempt.
        if (!cLocale_ && localeDir_.isValid()) {
            const int rc = QProcess::execute(QStringLiteral("localedef"),
                                             {QStringLiteral("-i"), QStringLiteral("de_DE"),
                                              QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                              localeDir_.filePath(QStringLiteral("de_DE.UTF-8"))});
            if (rc == 0) {
                qputenv("LOCPATH", QFile::encodeName(localeDir_.path()));
                cLocale_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
            }
        }
    }
    // Undoes the constructor's changes: the C numeric locale, the LOCPATH variable and Qt's
    // default locale.
    ~CommaDecimalLocale() {
        std::setlocale(LC_NUMERIC, previous_.c_str());
        qunsetenv("LOCPATH");
        QLocale::setDefault(previousQt_);
    }
    bool cLocaleActive() const { return cLocale_; }

private:
    // Default-constructed before the constructor body runs, so it captures Qt's default locale as
    // it was before the switch to German.
    QLocale previousQt_;
    std::string previous_;
    QTemporaryDir localeDir_;
    bool cLocale_ = false;
};

} // namespace

TEST_F(ColorDefaults, WritesShortestNumbers) {
    const struct {
        Color in;
        const char *text;
    } cases[] = {
        {Color::rgb(1, 1, 1), "1 1 1"},
        {Color::rgb(1, 0, 0, 0.5), "1 0 0 0.5"},
        {Color::rgb(0.26, 0.55, 0.9), "0.26 0.55 0.9"},
        {Color::rgb(1.0 / 3, 0.00001, 0.123456789, 0), "0.333333 1e-05 0.123457 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        setColor(defaults, c.in, QStringLiteral("textColor"));
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("textColor")), QString::fromLatin1(c.text));
    }
    // Clearing a color stores an empty string rather than removing the key.
    setColor(defaults, std::nullopt, QStringLiteral("textColor"));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("textColor")), QVariant(QString()));
}

// Exponents, a leading plus and a bare leading dot are accepted, any whitespace separates numbers,
// and a fifth number is ignored. A comma is not taken as a decimal separator.
TEST_F(ColorDefaults, ReadsUpToFourNumbers) {
    const struct {
        const char *text;
        std::optional<Color> out;
    } cases[] = {
        {"1 0 0", Color::rgb(1, 0, 0)},
        {"0.2", Color::rgb(0.2, 0, 0)},
        {"1", std::nullopt},
        {"", std::nullopt},
        {"1 0 0 0.5", Color::rgb(1, 0, 0, 0.5)},
        {"  0.5\t0.25\n1  ", Color::rgb(0.5, 0.25, 1)},
        {"0.5 x 1", Color::rgb(0.5, 0, 0)}, // reading stops at the first number that fails
        {"0,5 0,5 0,5", Color::rgb(0, 0, 0)},
        {"1e-1 +0.5 .25 1 9", Color::rgb(0.1, 0.5, 0.25, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        defaults.setString(QString::fromLatin1(c.text), QStringLiteral("bgColor"));
        EXPECT_EQ(colorForKey(defaults, QStringLiteral("bgColor")), c.out);
    }
    // An absent key gives no color at all, not black.
    EXPECT_EQ(colorForKey(defaults, QStringLiteral("missing")), std::nullopt);
}

TEST_F(ColorDefaults, TextStaysLocaleFreeUnderACommaDecimalLocale) {
    CommaDecimalLocale german;
    // Confirms that C formatting really uses a comma, so a passing test shows that the writer
    // ignores the C locale.
    if (german.cLocaleActive()) {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%g", 0.5);
        ASSERT_STREQ(probe, "0,5") << "the comma locale did not take";
    }
    const Color color = Color::rgb(0.26, 0.55, 0.9, 0.5);
    setColor(defaults, color, QStringLiteral("c"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("c")), QStringLiteral("0.26 0.55 0.9 0.5"));
    // The round trip must also parse the dotted text back while the comma locale is active.
    EXPECT_EQ(colorForKey(defaults, QStringLiteral("c")), color);
    if (!german.cLocaleActive())
        std::puts("note: no de_DE C locale could be made; checked under Qt's German only");
}

TEST_F(ColorDefaults, GrayIsOneNumber) {
    setGray(defaults, Color::white(0.25), QStringLiteral("gray"));
    // A gray is stored as a number, unlike a color, which is text.
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("gray")).typeId(), QMetaType::Double);
    EXPECT_EQ(grayForKey(defaults, QStringLiteral("gray")), Color::white(0.25));
    // An absent gray reads as white(0) instead of being empty.
    EXPECT_EQ(grayForKey(defaults, QStringLiteral("missing")), Color::white(0));
}

TEST_F(ColorDefaults, ColorsSurviveARestart) {
    setColor(defaults, Color::rgb(0.1, 0.2, 0.3, 0.4), QStringLiteral("videoMailColor"));
    // Writes to disk first, so the second store reads the file rather than the first store's
    // memory.
    defaults.synchronize();
    UserDefaults reopened(defaults.filePath());
    EXPECT_EQ(colorForKey(reopened, QStringLiteral("videoMailColor")), Color::rgb(0.1, 0.2, 0.3, 0.4));
}
