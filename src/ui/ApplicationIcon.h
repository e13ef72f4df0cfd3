#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own icon, drawn here at any size: a camera in a speech bubble on a rounded blue tile
// (the same figure as packaging/orvo.svg, which the desktop shows in its menus). Every window carries it,
// and the unread badge is drawn over it.
namespace applicationicon {
QPixmap pixmap(int size);
QIcon icon();
} // namespace applicationicon
