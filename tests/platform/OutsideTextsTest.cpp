/*
 * Checks that a text from outside is cut to its kind's maximum length and that one log line then
 * records the caller's tag, the kind, the length before and the length after. The helper captures
 * stderr around a single call, so each check sees only that call's log.
 */
#include "platform/OutsideTexts.h"

#include "platform/DisplayNames.h"
#include "platform/Log.h"

#include <functional>
#include <gtest/gtest.h>

using orvoutils::OutsideText;

namespace {
// What one call wrote to the log.
QString logOf(const std::function<QString()> &call, QString *result) {
    // Mirroring is switched on only while stderr is captured, so gtest sees the log line. It is
    // switched off again afterwards, so later calls write nothing there.
    Log::setMirrorToStderr(true);
    testing::internal::CaptureStderr();
    *result = call();
    const QString logged = QString::fromStdString(testing::internal::GetCapturedStderr());
    Log::setMirrorToStderr(false);
    return logged;
}
} // namespace

TEST(OutsideTexts, OneLogLineWhenATextIsCutAndNoneOtherwise) {
    const struct {
        OutsideText kind;
        const char *line;
    } cases[] = {
        {OutsideText::DisplayName, "[QBS] cut a display name of 5000 characters to 64"},
        {OutsideText::OneLine, "[QBS] cut a one-line text of 5000 characters to 300"},
        {OutsideText::Address, "[QBS] cut an address of 5000 characters to 2048"},
        {OutsideText::SeveralLines, "[QBS] cut a text of several lines of 5000 characters to 4096"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        QString text;
        const QString logged = logOf(
            [&] {
                return outsidetexts::fromOutside(QString(5000, QLatin1Char('x')), c.kind,
                                                 QStringLiteral("[QBS]"));
            },
            &text);
        // Each kind is given 5000 characters, which is more than every limit listed (64, 300, 2048
        // and 4096), so every case is cut to exactly its kind's maximum.
        EXPECT_EQ(text.size(), orvoutils::maxOutsideTextLength(c.kind));
        // Exactly one newline means exactly one log line for each cut.
        EXPECT_EQ(logged.count(QLatin1Char('\n')), 1) << logged.toStdString();
        EXPECT_TRUE(logged.contains(QLatin1String(c.line))) << logged.toStdString();
    }
    // Cut shorter than its kind, for where it shows.
    QString text;
    const QString logged = logOf(
        [] {
            // The opening mark plus 5000 characters makes 5001. Cut to 4096, the text keeps the
            // mark and 4094 characters and gets a closing U+2069, so the total is 1 + 4094 + 1 =
            // 4096.
            return outsidetexts::fromOutside(QStringLiteral("\u2067") + QString(5000, QLatin1Char('x')),
                                             OutsideText::MessageText, QStringLiteral("[VC]"), 4096);
        },
        &text);
    EXPECT_EQ(text, QStringLiteral("\u2067") + QString(4094, QLatin1Char('x')) + QStringLiteral("\u2069"));
    EXPECT_TRUE(logged.contains(QLatin1String("[VC] cut a message's text of 5001 characters to 4096")))
        << logged.toStdString();
    // The override character is removed from a display name without any log line, so logOf returns
    // an empty string.
    EXPECT_EQ(
        logOf([] { return displaynames::fromOutside(QStringLiteral("Ann\u202E"), QStringLiteral("[QBS]")); },
              &text),
        QString());
    EXPECT_EQ(text, QStringLiteral("Ann"));
}
