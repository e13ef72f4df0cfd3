#include "ui/LinkStyle.h"

#include "ui/LinkColors.h"
#include "ui/ReadableColors.h"
#include "ui/SystemFonts.h"

#include <QAbstractButton>

namespace linkstyle {
void setLinkStyle(QAbstractButton *button) {
    if (!button) return;
    button->setFont(systemfonts::smallSystemFont());
    QPalette colours = button->palette();
    colours.setColor(QPalette::ButtonText,
                     readablecolors::readableOn(linkcolors::text(), colours.color(QPalette::Window)));
    button->setPalette(colours);
}
} // namespace linkstyle
