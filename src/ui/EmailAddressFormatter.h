#pragma once

#include "ui/TextFormatter.h"

// What an e-mail address field may hold: at most 100 characters, each printable ASCII other than the
// blank, "(" and ")". Only characters are checked, not where the "@" and dots stand. A character outside
// the set is refused with a beep, the 101st silently. Fields that hold several addresses take
// MultipleEmailAddressFormatter, which admits the blank.
class EmailAddressFormatter : public TextFormatter {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 100;

    explicit EmailAddressFormatter(QObject *parent = nullptr)
        : TextFormatter(parent) {}

    bool isPartialStringValid(const QString &partial, bool *beep) const override;

protected:
    // The lowest character admitted: the blank for several addresses, the one after it for one.
    virtual char16_t firstAllowed() const { return 0x21; }
};
