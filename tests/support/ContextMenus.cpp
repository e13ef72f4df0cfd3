#include "support/ContextMenus.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace contextmenus {

bool choose(QWidget &widget, const QString &item) {
    bool chosen = false;
    // A menu run with exec() is open by the time its own event loop runs this; one shown with popup()
    // is open once the event returns, and this runs at the processEvents below.
    QTimer::singleShot(0, &widget, [&] {
        QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction *action : menu->actions()) {
            const QString text = action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
            if (action->isSeparator() || text != item || !action->isEnabled()) continue;
            action->trigger();
            chosen = true;
            break;
        }
        if (menu) menu->close();
    });
    const QPoint point(4, 4);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, point, widget.mapToGlobal(point));
    QApplication::sendEvent(&widget, &rightClick);
    QApplication::processEvents();
    return chosen;
}

} // namespace contextmenus
