#include "ui/StaggerWindowController.h"

#include "ui/FrameAutosave.h"

#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QVariant>
#include <QWidget>

namespace {

const char kPlacedAtProperty[] = "staggerPlacedAt";
// How far a window manager's frame may move a window from where it was placed (border and title bar).
constexpr int kFrameSlack = 40;

// Where a shown window sits as far as the cascade is concerned: where it was placed while the window
// manager's frame has moved it only that little, else (the member moved it) where it is now.
QPoint cascadePosition(const QWidget *window) {
    const QPoint at = window->frameGeometry().topLeft();
    const QVariant placed = window->property(kPlacedAtProperty);
    if (placed.isValid() && (at - placed.toPoint()).manhattanLength() <= kFrameSlack) return placed.toPoint();
    return at;
}

} // namespace

StaggerWindowController::Rect StaggerWindowController::cascade(Rect frame, const QString &autosaveName,
                                                               const Rect &visible,
                                                               const std::vector<Window> &others) {
    if (autosaveName.isEmpty()) return frame;
    double nextColumnX = visible.x + kColumnInset;
    const auto conflicts = [&] {
        for (const Window &other : others)
            if (other.frame.x == frame.x && other.frame.top() == frame.top() &&
                other.autosaveName == autosaveName)
                return true;
        return false;
    };
    for (int scan = 0; scan < kMaxScans && conflicts(); ++scan) {
        frame.x += kStep;
        frame.y -= kStep;
        if (frame.right() > visible.right() || frame.y < visible.y) {
            frame.x = nextColumnX;
            frame.y = visible.top() - kColumnInset - frame.height;
            nextColumnX += kColumnStep;
        }
    }
    return frame;
}

// Flipping y about 0 turns y-down into y-up and back: only differences and comparisons matter.
StaggerWindowController::Rect StaggerWindowController::fromScreen(const QRect &frame) {
    return {double(frame.x()), -double(frame.y() + frame.height()), double(frame.width()),
            double(frame.height())};
}

QRect StaggerWindowController::toScreen(const Rect &frame) {
    return QRect(qRound(frame.x), qRound(-(frame.y + frame.height)), qRound(frame.width),
                 qRound(frame.height));
}

void StaggerWindowController::windowDidLoad(QWidget *window) {
    if (!window || QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    const QString name = frameautosave::frameAutosaveName(window);
    if (name.isEmpty()) return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const Rect visible = screen ? fromScreen(screen->availableGeometry()) : Rect{};
    std::vector<Window> others;
    for (const QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible())
            others.push_back({fromScreen(QRect(cascadePosition(other), other->frameGeometry().size())),
                              frameautosave::frameAutosaveName(other)});
    const QRect placed = toScreen(cascade(fromScreen(window->frameGeometry()), name, visible, others));
    window->move(placed.topLeft());
    window->setProperty(kPlacedAtProperty, placed.topLeft());
}
