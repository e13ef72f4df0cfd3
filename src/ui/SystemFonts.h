#pragma once

#include <QFont>

// The regular and small system fonts of the interface.
namespace systemfonts {
qreal systemFontSize();
qreal smallSystemFontSize();
QFont systemFont(qreal pointSize = systemFontSize());
inline QFont smallSystemFont() {
    return systemFont(smallSystemFontSize());
}
QFont boldSystemFont(qreal pointSize = systemFontSize());
} // namespace systemfonts
