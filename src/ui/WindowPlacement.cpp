#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace {

// Windows the program places: ordinary windows, dialogs and tool windows the window manager frames.
bool isPlaced(const QWidget *window) {
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        break;
    default:
        return false;
    }
    return !window->windowFlags().testAnyFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) &&
           !window->testAttribute(Qt::WA_DontShowOnScreen) &&
           !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

bool canPlaceWindows() {
    // A Wayland compositor places windows itself.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Where the window was centred (its top-left corner): a window still there when it shows is centred again
// at the size it shows with, which its contents may have changed since.
const char kCentredAt[] = "centredAt";

// The frame the window manager gave the window; none before it framed it.
QMargins marginsOf(const QWidget *window) {
    const QWindow *handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

} // namespace

QMargins WindowPlacement::frameMargins(const QWidget *window) {
    if (const QMargins own = marginsOf(window); !own.isNull()) return own;
    for (const QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && isPlaced(other))
            if (const QMargins margins = marginsOf(other); !margins.isNull()) return margins;
    return {};
}

namespace {

// The widget's window that owns it: its parent's, or the one it is transient for.
const QWidget *ownerOf(const QWidget *window) {
    if (const QWidget *parent = window->parentWidget()) return parent->window();
    const QWindow *handle = window->windowHandle();
    const QWindow *transientParent = handle ? handle->transientParent() : nullptr;
    if (!transientParent) return nullptr;
    for (const QWidget *other : QApplication::topLevelWidgets())
        if (other->windowHandle() == transientParent) return other;
    return nullptr;
}

// Gives the window the frame, as far as its minimum size lets it shrink. The window's inside is placed
// (Qt reads a position given before the window exists as its frame's, a geometry as its inside's).
void setFrame(QWidget *window, const QRect &frame, const QMargins &margins) {
    QRect inside = frame.marginsRemoved(margins);
    inside.setSize(inside.size().expandedTo(window->minimumSize()).boundedTo(window->size()));
    window->setGeometry(inside);
}

// A window opens at least as wide as the titles of its menu bar: the bar hides the titles it has no
// room for behind an extension button.
void widenForMenuBar(QWidget *window) {
    const QMenuBar *bar = window->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar || bar->isHidden()) return;
    const int needed = std::min(bar->sizeHint().width(), window->maximumWidth());
    if (window->width() < needed) window->resize(needed, window->height());
}

// Windows shown but not on screen yet. One that opened centred keeps its centre while it still takes
// its size (an assistant sizes itself to its first page once shown); once framed, each is checked
// against the screen again, as only then is its frame known.
struct Opening {
    QPointer<QWidget> window;
    bool centred = false;
};

std::vector<Opening> &openingWindows() {
    static std::vector<Opening> windows;
    return windows;
}

} // namespace

WindowPlacement::WindowPlacement(QObject *parent)
    : QObject(parent) {
    if (qApp) qApp->installEventFilter(this);
}

WindowPlacement::~WindowPlacement() {
    if (qApp) qApp->removeEventFilter(this);
}

QRect WindowPlacement::centred(QSize frame, const QRect &area) {
    QRect placed(QPoint(), frame);
    placed.moveCenter(area.center());
    return placed;
}

QRect WindowPlacement::shownPart(const QRect &frame, const QRect &area) {
    const QRect shown = frame & area;
    return shown.isEmpty() ? area : shown;
}

QRect WindowPlacement::keptInside(QRect frame, const QRect &area) {
    if (area.isEmpty()) return frame;
    frame.setSize(frame.size().boundedTo(area.size()));
    if (frame.right() > area.right()) frame.moveRight(area.right());
    if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
    if (frame.left() < area.left()) frame.moveLeft(area.left());
    if (frame.top() < area.top()) frame.moveTop(area.top());
    return frame;
}

QRect WindowPlacement::openingArea(const QWidget *owner) {
    const QScreen *screen = owner && owner->isVisible() ? owner->screen() : nullptr;
    if (!screen) screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void WindowPlacement::centre(QWidget *window, const QWidget *owner) {
    if (!window || !canPlaceWindows()) return;
    if (!window->testAttribute(Qt::WA_Resized)) {
        window->adjustSize();
        // Still free to take the size its contents ask for when it shows, as a window never sized is.
        window->setAttribute(Qt::WA_Resized, false);
    }
    const QMargins margins = frameMargins(window);
    const QRect area = openingArea(owner);
    setFrame(window, keptInside(centred(window->size().grownBy(margins), area), area), margins);
    window->setProperty(kCentredAt, window->geometry().topLeft());
}

void WindowPlacement::centreWhenShown(QWidget *window) {
    if (window) window->setAttribute(Qt::WA_Moved, false);
}

void WindowPlacement::keepOnScreen(QWidget *window) {
    if (!window || !canPlaceWindows()) return;
    const QMargins margins = frameMargins(window);
    const QRect frame = window->geometry().marginsAdded(margins);
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = window->screen();
    if (!screen) return;
    const QRect kept = keptInside(frame, screen->availableGeometry());
    if (kept != frame) setFrame(window, kept, margins);
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Show:
        if (!event->spontaneous() && watched->isWidgetType()) opening(static_cast<QWidget *>(watched));
        break;
    case QEvent::Resize:
        if (watched->isWidgetType())
            resized(static_cast<QWidget *>(watched), *static_cast<QResizeEvent *>(event));
        break;
    case QEvent::Expose:
        if (auto *handle = qobject_cast<QWindow *>(watched); handle && handle->isExposed())
            shownOnScreen(*handle);
        break;
    default:
        break;
    }
    return false;
}

void WindowPlacement::opening(QWidget *window) {
    if (!window->isWindow() || !isPlaced(window) || !canPlaceWindows()) return;
    // Read before the window takes its size: that resize keeps a visible window on the screen, which
    // places it. A window centred before it had its final size (as it was made) is centred again.
    const bool unplaced = !window->testAttribute(Qt::WA_Moved);
    const bool centreIt = unplaced || window->property(kCentredAt).toPoint() == window->geometry().topLeft();
    // The layouts that showing the window asked for run now, so that it is placed at the size it shows
    // with rather than grows or shrinks once on the screen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widenForMenuBar(window);
    const QWidget *owner = ownerOf(window);
    if (unplaced && qobject_cast<QDialog *>(window) && owner && owner->isVisible()) {
        // A dialog of a window: over the part of that window on the screen. (Qt's own centring guesses
        // the window manager's frame.)
        const QMargins margins = frameMargins(window);
        const QRect area = openingArea(owner);
        const QRect over = centred(window->size().grownBy(margins), shownPart(owner->frameGeometry(), area));
        setFrame(window, keptInside(over, area), margins);
    } else if (centreIt) {
        centre(window, owner);
    } else {
        keepOnScreen(window);
    }
    auto &windows = openingWindows();
    std::erase_if(windows, [window](const Opening &o) { return !o.window || o.window == window; });
    windows.push_back({window, centreIt});
}

void WindowPlacement::resized(QWidget *window, const QResizeEvent &resize) {
    if (!window->isWindow() || !isPlaced(window) || !canPlaceWindows()) return;
    const auto &windows = openingWindows();
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [window](const Opening &o) { return o.window == window; });
    if (found == windows.end()) {
        // Grown by the program (a pane that needs more room) rather than by the member: it stays on the
        // screen.
        if (!resize.spontaneous() && window->isVisible()) keepOnScreen(window);
        return;
    }
    // Only the program's own resizes: while it maps a window, the window system reports sizes on the way.
    if (!found->centred || resize.spontaneous() || !resize.oldSize().isValid()) return;
    // Around the same centre, at the new size.
    const QPoint centre =
        window->geometry().topLeft() + QPoint(resize.oldSize().width(), resize.oldSize().height()) / 2;
    QRect moved(QPoint(), resize.size());
    moved.moveCenter(centre);
    if (moved.topLeft() != window->geometry().topLeft())
        window->move(window->pos() + moved.topLeft() - window->geometry().topLeft());
}

void WindowPlacement::shownOnScreen(const QWindow &handle) {
    auto &windows = openingWindows();
    std::erase_if(windows, [](const Opening &o) { return !o.window; });
    const auto found = std::find_if(windows.begin(), windows.end(), [&handle](const Opening &o) {
        return o.window->windowHandle() == &handle;
    });
    if (found == windows.end()) return;
    QWidget *const window = found->window.data(); // alive: the windows gone were left out above
    const bool centred = found->centred;
    windows.erase(found);
    // What the window system reports of the window's last time on the screen (its frame taken away as it
    // was hidden) can come in after the window was centred for this showing, and take it back to where it
    // was left (on a busy machine, the screen's corner): a window that opened centred and was moved since
    // by nothing of the program's is centred again.
    if (centred && window->property(kCentredAt).toPoint() != window->geometry().topLeft())
        centre(window, ownerOf(window));
    keepOnScreen(window);
}
