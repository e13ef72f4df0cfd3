#pragma once

#include <QCursor>

// The one hand cursor of links and toolbar buttons: the application image "HandCursor" with its hot
// spot at (5, 0), made on first use; the desktop's pointing hand when the image is missing.
namespace handcursor {
const QCursor &cursor();
// Whether the application image could be loaded.
bool loadedFromImage();
} // namespace handcursor
