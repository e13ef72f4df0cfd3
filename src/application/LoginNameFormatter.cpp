/*
 * Checks login-name edits: validate passes the whole text to isPartialStringValid and answers only
 * Acceptable or Invalid. It beeps and emits beeped only when a character is refused; text that is
 * too long is refused silently.
 */
#include "application/LoginNameFormatter.h"

#include "platform/windows/SystemBeep.h"

QString LoginNameFormatter::stringForObjectValue(const QVariant &value) {
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool LoginNameFormatter::isPartialStringValid(const QString &partial, bool *beep) {
    if (beep) *beep = false;
    // Length is checked first, so an over-long edit with a bad character is refused without a
    // beep.
    if (partial.size() > kMaxLength) return false;
    for (const QChar c : partial) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (!allowed) {
            if (beep) *beep = true;
            return false;
        }
    }
    return true;
}

QValidator::State LoginNameFormatter::validate(QString &input, int &) const {
    bool beep = false;
    if (isPartialStringValid(input, &beep)) return Acceptable;
    if (beep) {
        systembeep::beep();
        emit beeped();
    }
    return Invalid;
}
