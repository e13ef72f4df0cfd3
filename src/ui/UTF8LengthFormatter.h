#pragma once

#include "ui/StringLengthFormatter.h"

// Holds a field to maxLength bytes of its UTF-8 form (what a line protocol sends); a longer text is
// refused with a beep.
class UTF8LengthFormatter : public StringLengthFormatter {
    Q_OBJECT
public:
    using StringLengthFormatter::StringLengthFormatter;

protected:
    qsizetype measure(const QString &text) const override { return text.toUtf8().size(); }
};
