#pragma once

#include "ui/TextFormatter.h"

// Holds a field to maxLength characters (UTF-16 code units); a longer text is refused with a beep.
class StringLengthFormatter : public TextFormatter {
    Q_OBJECT
public:
    explicit StringLengthFormatter(quint32 maxLength, QObject *parent = nullptr)
        : TextFormatter(parent)
        , maxLength_(maxLength) {}

    quint32 maxLength() const { return maxLength_; }
    bool isPartialStringValid(const QString &partial, bool *beep) const override;

protected:
    // The length that is held to maxLength.
    virtual qsizetype measure(const QString &text) const { return text.size(); }

private:
    quint32 maxLength_;
};
