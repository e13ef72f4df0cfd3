#include "ui/SystemFonts.h"

#include <QGuiApplication>

namespace systemfonts {
// The application's font: the desktop's, unless the program was given another.
qreal systemFontSize() {
    const qreal size = QGuiApplication::font().pointSizeF();
    return size > 0 ? size : 10;
}

// The small size keeps the usual ratio of 11 to 13 points.
qreal smallSystemFontSize() {
    return systemFontSize() * 11.0 / 13.0;
}

QFont systemFont(qreal pointSize) {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(pointSize);
    return font;
}

QFont boldSystemFont(qreal pointSize) {
    QFont font = systemFont(pointSize);
    font.setBold(true);
    return font;
}
} // namespace systemfonts
