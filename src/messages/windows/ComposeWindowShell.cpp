/*
 * Owns a parentless top-level window and filters its events to report every close through
 * willClose. setContent fills the window once with the content, the menu bar and an Escape
 * shortcut that runs cancel. Because the window does not delete itself on close, it lives until
 * this shell is destroyed.
 */
#include "messages/windows/ComposeWindowShell.h"

#include "application/AppController.h"
#include "ui/FrameAutosave.h"

#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

ComposeWindowShell::ComposeWindowShell(const QString &objectName, const QString &title, Actions actions)
    : actions_(std::move(actions)) {
    auto *window = new QWidget(nullptr, Qt::Window);
    window_ = window;
    window->setObjectName(objectName);
    window->setWindowTitle(title);
    // With deletion on close off, a close only hides the window, so it can be shown again and its
    // widgets stay valid for the composer.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->installEventFilter(this);
    filteredWindow_ = window;
}

ComposeWindowShell::~ComposeWindowShell() {
    if (window_) {
        // The filter is removed before deletion, so events sent while the window is destroyed no
        // longer reach willClose.
        window_->removeEventFilter(this);
        delete window_.data();
    }
}

void ComposeWindowShell::setContent(QWidget *content) {
    QWidget *window = window_;
    if (!window) return;
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(content);
    if (const AppController *app = AppController::sharedInstance()) app->installMenuBar(window);
    // The shortcut's parent is the window, so Escape acts only while this window is the active
    // one.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    connect(escape, &QShortcut::activated, this, [this] {
        if (actions_.cancel) actions_.cancel();
    });
}

void ComposeWindowShell::place(const QPoint &firstPosition, const QString &frameAutosaveName) {
    QWidget *window = window_;
    if (!window) return;
    window->move(firstPosition);
    frameautosave::setFrameAutosaveName(window, frameAutosaveName);
}

bool ComposeWindowShell::eventFilter(QObject *watched, QEvent *event) {
    // Only the address is compared: a window being destroyed still sends events, and is by then no
    // longer of its own type.
    if (event->type() == QEvent::Close && watched == filteredWindow_ && actions_.willClose)
        actions_.willClose();
    // The close is reported but not stopped, so it goes on to hide the window.
    return QObject::eventFilter(watched, event);
}
