/*
 * Checks a partly typed e-mail address one character at a time, against a length limit and a range
 * of printable ASCII whose lower end a subclass can move.
 */
#include "ui/EmailAddressFormatter.h"

bool EmailAddressFormatter::isPartialStringValid(const QString &partial, bool *beep) const {
    // Cleared first, so a caller always reads a defined value.
    if (beep) *beep = false;
    if (partial.size() > kMaxLength) return false;
    for (const QChar c : partial) {
        const char16_t u = c.unicode();
        // "a b" fails at the blank (0x20, below 0x21), and "a(b" fails at the parenthesis; both
        // set the beep.
        if (u < firstAllowed() || u > 0x7E || u == u'(' || u == u')') {
            if (beep) *beep = true;
            return false;
        }
    }
    return true;
}
