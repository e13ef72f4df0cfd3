#pragma once

#include <QObject>
#include <QString>
#include <vector>

class QWidget;

// The base of the controllers of windows that the member may open several times at once (a compose
// window per message): a new window of a kind that would sit exactly on another of its kind moves right
// and down, like cards in a cascade, wrapping to a new column at the edges of the screen. Windows are of
// one kind when their frame autosave names are equal; a window without one stays where it is. The first
// window of a kind with no saved place opens in the middle of the screen.
// Only X11 lets a window place itself: elsewhere (Wayland) the compositor places it and nothing moves.
class StaggerWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr double kStep = 20;
    static constexpr double kColumnInset = 10;
    static constexpr double kColumnStep = 50;
    static constexpr int kMaxScans = 100;

    // A frame in screen coordinates with y growing upward: the top is y + height.
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        double top() const { return y + height; }
        double right() const { return x + width; }
        bool operator==(const Rect &) const = default;
    };
    struct Window {
        Rect frame;
        QString autosaveName;
    };

    // Where a new window with that frame (its saved position) and autosave name goes among the other
    // windows, with visible the main screen's area without panels.
    static Rect cascade(Rect frame, const QString &autosaveName, const Rect &visible,
                        const std::vector<Window> &others);
    // The same for Qt's frames, y growing downward.
    static Rect fromScreen(const QRect &frame);
    static QRect toScreen(const Rect &frame);

    using QObject::QObject;

protected:
    // After the window is built, before it shows: places it by the cascade among the application's
    // shown windows, on the screen it opens on. Subclasses that build the window call it once it has its
    // autosave name.
    void windowDidLoad(QWidget *window);
};
