#pragma once

#include "support/EventWait.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// An X server of a test's own with a window manager (openbox) on it, for what only a managed X11 display
// shows: size hints kept while a window is resized, windows that place themselves. Tools that move and
// measure windows (xdotool, xwininfo) run on it; no other test's windows or pointer get in the way.
class WindowManagerDisplay {
public:
    // A screen of that size.
    explicit WindowManagerDisplay(QSize screen = {1280, 1024});
    ~WindowManagerDisplay();
    WindowManagerDisplay(const WindowManagerDisplay &) = delete;
    WindowManagerDisplay &operator=(const WindowManagerDisplay &) = delete;

    // Starts the server and the window manager, each again as often as it fails to come up, until the
    // time is up (a loaded machine can take long); false, with the reason in diagnostics(), when either is
    // missing or is not up in time.
    bool start(int timeoutMs = kEventWaitMs);
    // ":N", for DISPLAY.
    const QString &display() const { return display_; }
    QString diagnostics() const { return diagnostics_; }

    // Runs an X tool on this display; its standard output, or a null text when it failed.
    QString run(const QString &program, const QStringList &arguments, int timeoutMs = 10000) const;
    // The X window IDs of the visible windows with that exact title (xdotool search).
    QStringList windowsNamed(const QString &title) const;
    // A window's geometry as xwininfo reads it: the position of its inside on the screen and its size.
    QRect geometry(const QString &windowID) const;
    // The window with the frame the window manager drew around it (its title bar included).
    QRect frameGeometry(const QString &windowID) const;
    QRect screen() const { return {QPoint(0, 0), screen_}; }

private:
    // The pause before a server or window manager that failed is started again, and how often the window
    // manager is started on one server before a new server is.
    static constexpr int kRetryPauseMs = 200;
    static constexpr int kTriesOnOneServer = 3;

    bool startServer(const QDeadlineTimer &deadline);
    bool startWindowManager(const QDeadlineTimer &deadline);
    // What the server or the window manager wrote to its log file.
    QString logOf(const char *name) const;

    QTemporaryDir folder_;
    QProcess server_;
    QProcess windowManager_;
    QSize screen_;
    QString display_;
    QString diagnostics_;
};
