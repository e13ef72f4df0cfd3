/*
 * Writes an aspect-ratio rule into an X11 window's WM_NORMAL_HINTS so that the window manager
 * holds it during edge drags. It needs the xcb platform, a native window handle and an X11
 * display, and answers false without any of them or with a zero or negative aspect.
 */
#include "platform/windows/WindowManagerHints.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

// X11 headers last: their macros (Bool, Status, None) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool windowmanagerhints::canSetAspectRatio() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool windowmanagerhints::setAspectRatio(QWidget *window, QSize base, QSize aspect) {
    if (!window || !window->windowHandle() || !canSetAspectRatio()) return false;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    if (!display || aspect.width() <= 0 || aspect.height() <= 0) return false;
    const ::Window id = window->windowHandle()->winId();
    XSizeHints hints{};
    long supplied = 0;
    // The hints already on the window are read first and kept, so only the aspect and base bits
    // are added; with none readable, the flags start empty.
    if (!XGetWMNormalHints(display, id, &hints, &supplied)) hints.flags = 0;
    hints.flags |= PAspect | PBaseSize;
    // Minimum and maximum aspect are the same ratio, which pins (size − base) to exactly aspect
    // rather than to a range.
    hints.min_aspect.x = hints.max_aspect.x = aspect.width();
    hints.min_aspect.y = hints.max_aspect.y = aspect.height();
    hints.base_width = base.width();
    hints.base_height = base.height();
    XSetWMNormalHints(display, id, &hints);
    XFlush(display);
    return true;
}
