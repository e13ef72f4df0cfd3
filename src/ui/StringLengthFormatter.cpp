/*
 * Refuses, with a beep, any edit whose measured length exceeds maxLength.
 */
#include "ui/StringLengthFormatter.h"

bool StringLengthFormatter::isPartialStringValid(const QString &partial, bool *beep) const {
    const bool fits = quint64(measure(partial)) <= maxLength_;
    if (beep) *beep = !fits;
    return fits;
}
