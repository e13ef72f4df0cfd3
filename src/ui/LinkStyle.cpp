/*
 * Gives a button a link's look: the small system font and link blue, kept readable on its
 * background; a null button is left alone.
 */
#include "ui/LinkStyle.h"

#include "ui/LinkColors.h"
#include "ui/ReadableColors.h"
#include "ui/SystemFonts.h"

#include <QAbstractButton>

namespace linkstyle {
void setLinkStyle(QAbstractButton *button) {
    if (!button) return;
    button->setFont(systemfonts::smallSystemFont());
    readablecolors::keepReadable(*button, QPalette::ButtonText, linkcolors::text());
}
} // namespace linkstyle
