#include "ui/StaggerWindowController.h"

#include "ui/FrameAutosave.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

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
    // Placing sets the size too: a window not sized yet takes the size it would have been shown at.
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    // The first window of a kind without a saved place opens in the middle of the screen, the next ones
    // cascade from there.
    if (!frameautosave::hasSavedFrame(name)) WindowPlacement::centre(window);
    const QScreen *screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    // Where the window's inside may go: the title bar above it stays on the screen.
    const Rect visible =
        screen ? fromScreen(screen->availableGeometry().marginsRemoved(WindowPlacement::frameMargins(window)))
               : Rect{};
    // Window managers keep a window's contents where the program puts them and draw their frame around:
    // the cascade places and compares contents, so frames that a window manager adds only later (or a
    // frame position a window was given before it had one) cannot shift the steps.
    std::vector<Window> others;
    for (const QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible())
            others.push_back({fromScreen(other->geometry()), frameautosave::frameAutosaveName(other)});
    window->setGeometry(toScreen(cascade(fromScreen(window->geometry()), name, visible, others)));
}
