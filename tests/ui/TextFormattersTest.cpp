/*
 * Tests the text formatters used as line edit validators: a UTF-8 byte limit, a UTF-16 length
 * limit, and single and multiple email address rules. check validates each case once, counting
 * system beeps through BeepCounter, and expects acceptance, one beep or a silent refusal, with the
 * text never changed.
 */
#include "platform/windows/SystemBeep.h"
#include "ui/EmailAddressFormatter.h"
#include "ui/MultipleEmailAddressFormatter.h"
#include "ui/StringLengthFormatter.h"
#include "ui/UTF8LengthFormatter.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

enum Outcome { Accepts, RefusesWithBeep, RefusesSilently };

struct Case {
    const char *what;
    QString text;
    Outcome outcome;
};

// Counts the beeps heard while it lives.
class BeepCounter {
public:
    // Installs its own beep observer and keeps the one it replaced, so beeps are counted only
    // while the counter lives.
    BeepCounter()
        : previous_(systembeep::setObserver([this] { ++beeps; })) {}
    // Puts the replaced observer back, so a counter made later starts from no beeps.
    ~BeepCounter() { systembeep::setObserver(std::move(previous_)); }
    int beeps = 0;

private:
    systembeep::Observer previous_;
};

// Each case gets a fresh counter and a cursor at 0; only Acceptable counts as accepted, so an
// Intermediate result counts as refused.
void check(const TextFormatter &formatter, const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BeepCounter counter;
        QString text = c.text;
        int pos = 0;
        const bool accepted = formatter.validate(text, pos) == QValidator::Acceptable;
        EXPECT_EQ(accepted, c.outcome == Accepts);
        EXPECT_EQ(counter.beeps, c.outcome == RefusesWithBeep ? 1 : 0);
        EXPECT_EQ(text, c.text) << "a formatter never changes the text";
    }
}

QString times(const QString &piece, int n) {
    return piece.repeated(n);
}

} // namespace

TEST(TextFormatters, UTF8LengthCountsBytes) {
    // The limit is in UTF-8 bytes: e-acute takes two, so 210 of them make exactly 420 bytes.
    const UTF8LengthFormatter formatter(420);
    check(formatter, {
                         {"420 ASCII characters", times("a", 420), Accepts},
                         {"421 ASCII characters", times("a", 421), RefusesWithBeep},
                         {"210 e-acute, 420 bytes", times("\u00e9", 210), Accepts},
                         {"211 e-acute, 422 bytes", times("\u00e9", 211), RefusesWithBeep},
                         {"empty", QString(), Accepts},
                     });
}

TEST(TextFormatters, StringLengthCountsCodeUnits) {
    // The limit is in UTF-16 code units, so 1024 e-acute fit where 512 would in a 1024-byte limit.
    const StringLengthFormatter formatter(1024);
    check(formatter, {
                         {"1024 characters", times("x", 1024), Accepts},
                         {"1025 characters", times("x", 1025), RefusesWithBeep},
                         {"1024 e-acute", times("\u00e9", 1024), Accepts},
                     });
}

TEST(TextFormatters, EmailAddressTakesPrintableASCIIWithoutBlanksOrParentheses) {
    // Characters outside the rule beep; text over 100 characters is refused without a beep.
    const EmailAddressFormatter formatter;
    check(formatter, {
                         {"an address", "ann@example.org", Accepts},
                         {"no commercial at", "ann.example", Accepts},
                         {"empty", QString(), Accepts},
                         {"100 characters", times("a", 100), Accepts},
                         {"a blank", "ann @example.org", RefusesWithBeep},
                         {"a tab", "ann\t", RefusesWithBeep},
                         {"an opening parenthesis", "ann(", RefusesWithBeep},
                         {"a closing parenthesis", "ann)", RefusesWithBeep},
                         {"a letter outside ASCII", "j\u00f6rg@example.org", RefusesWithBeep},
                         {"a control character", QString(QChar(0x7f)), RefusesWithBeep},
                         {"101 characters, silently", times("a", 101), RefusesSilently},
                     });
}

TEST(TextFormatters, MultipleEmailAddressAlsoTakesTheBlank) {
    const MultipleEmailAddressFormatter formatter;
    check(formatter, {
                         {"two addresses", "ann@example.org bob@example.org", Accepts},
                         {"a closing parenthesis", "ann@example.org)", RefusesWithBeep},
                         {"a tab", "ann@example.org\tbob", RefusesWithBeep},
                         {"101 characters, silently", times(" ", 101), RefusesSilently},
                     });
}

TEST(TextFormatters, ValuesAreTheTextItself) {
    EXPECT_EQ(TextFormatter::stringForObjectValue(QStringLiteral("ann")), QStringLiteral("ann"));
    // A value that is not a string gives a null string.
    EXPECT_TRUE(TextFormatter::stringForObjectValue(42).isNull());
    EXPECT_EQ(TextFormatter::getObjectValue(QStringLiteral("ann")), QStringLiteral("ann"));
}

// In a field, a paste that breaks the rule is refused as a whole: the field keeps what it had.
TEST(TextFormatters, ARefusedPasteLeavesTheFieldAsItWas) {
    QLineEdit field;
    // The field owns the validator through its parent, with a limit of 10 bytes.
    field.setValidator(new UTF8LengthFormatter(10, &field));
    field.insert(QStringLiteral("12345678"));
    BeepCounter counter;
    field.insert(QStringLiteral("\u00e9\u00e9")); // 4 bytes more: 12
    EXPECT_EQ(field.text(), QStringLiteral("12345678"));
    EXPECT_EQ(counter.beeps, 1);
    // Two bytes more makes exactly 10, which is accepted.
    field.insert(QStringLiteral("\u00e9"));
    EXPECT_EQ(field.text(), QStringLiteral("12345678\u00e9"));
}
