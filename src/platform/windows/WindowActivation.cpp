#include "platform/windows/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>

// X11 headers last: their macros (Bool, Status, None) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

Display *programDisplay() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// Whether the running window manager takes the request (it lists the atom on the root window).
bool windowManagerSupports(Display *display, Atom request) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, XDefaultRootWindow(display),
                           XInternAtom(display, "_NET_SUPPORTED", False), 0, 4096, False, XA_ATOM, &type,
                           &format, &count, &remaining, &data) != Success ||
        !data)
        return false;
    const bool listed =
        type == XA_ATOM && format == 32 &&
        std::find(reinterpret_cast<const Atom *>(data), reinterpret_cast<const Atom *>(data) + count,
                  request) != reinterpret_cast<const Atom *>(data) + count;
    XFree(data);
    return listed;
}

} // namespace

namespace windowactivation {

void bringForward(QWidget *window) {
    if (!window) return;
    // A minimised window that is only shown and activated stays minimised: the toolkit puts its
    // activation off until the window is mapped again, which nothing else does.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

bool activate(WId window) {
    Display *display = programDisplay();
    if (!display || !window) return false;
    const Window target = window;
    const Atom activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    if (windowManagerSupports(display, activeWindow)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = activeWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager: the member asked for this window
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, XDefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XRaiseWindow(display, target);
        XSetInputFocus(display, target, RevertToParent, CurrentTime);
    }
    XFlush(display);
    return true;
}

} // namespace windowactivation
