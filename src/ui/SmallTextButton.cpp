/*
 * Sets the small system font on the button when awakeFromNib is called.
 */
#include "ui/SmallTextButton.h"

#include "ui/SystemFonts.h"

void SmallTextButton::awakeFromNib() {
    setFont(systemfonts::smallSystemFont());
}
