#pragma once

#include "ui/EmailAddressFormatter.h"

// An e-mail address field that holds several addresses: as EmailAddressFormatter, and the blank that
// separates them.
class MultipleEmailAddressFormatter : public EmailAddressFormatter {
    Q_OBJECT
public:
    using EmailAddressFormatter::EmailAddressFormatter;

protected:
    char16_t firstAllowed() const override { return 0x20; }
};
