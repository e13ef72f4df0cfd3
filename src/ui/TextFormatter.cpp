/*
 * Turns a subclass's yes-or-no check into QValidator's answer and plays the beep the subclass asks
 * for.
 */
#include "ui/TextFormatter.h"

#include "platform/windows/SystemBeep.h"

QString TextFormatter::stringForObjectValue(const QVariant &value) {
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QValidator::State TextFormatter::validate(QString &input, int &) const {
    bool beep = false;
    if (isPartialStringValid(input, &beep)) return Acceptable;
    if (beep) systembeep::beep();
    // Never Intermediate, so the edit is dropped.
    return Invalid;
}
