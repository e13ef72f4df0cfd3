#include "ui/ClickAction.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <stdexcept>

ClickAction::ClickAction(QAbstractItemView &view, std::function<void()> action)
    : QObject(&view)
    , action_(std::move(action)) {
    if (!action_) throw std::invalid_argument("ClickAction needs its action");
    view.viewport()->installEventFilter(this);
}

void ClickAction::install(QAbstractItemView &view, std::function<void()> action) {
    new ClickAction(view, std::move(action));
}

bool ClickAction::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto *release = static_cast<const QMouseEvent *>(event);
    const auto *viewport = static_cast<const QWidget *>(watched);
    // Let go outside the list, the click was taken back.
    if (release->button() == Qt::LeftButton && viewport->rect().contains(release->position().toPoint()))
        // After the view has seen the release: its own click handling comes first.
        QMetaObject::invokeMethod(
            this, [this] { action_(); }, Qt::QueuedConnection);
    return false;
}
