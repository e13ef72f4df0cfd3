/*
 * Lists every visible, enabled control of a window with its middle in window coordinates and
 * whether a click there would land on it. The middle is mapped up one parent at a time. On
 * entering a scroll area's viewport, scrolledInto moves the point to where it would sit once the
 * area is scrolled to centre it, without scrolling anything.
 */
#include "app/ReachableControls.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <algorithm>

namespace {

bool isControl(const QWidget *widget) {
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget) ||
           qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
           qobject_cast<const QSlider *>(widget);
}

// The point of the scroll area's contents, given where it lies in the viewport now, where it lies once
// the area is scrolled as near as its scroll bars go to having it in the middle.
int scrolledTo(int at, const QScrollBar &bar, int viewportLength) {
    // Example: a point at 900 in a 400-high viewport, with the bar at 0 and a maximum of 600, lies
    // at 900 in the contents; the wanted value 700 clamps to 600, so the point lands at 300.
    const int inContents = at + bar.value();
    const int value = std::clamp(inContents - viewportLength / 2, bar.minimum(), bar.maximum());
    return inContents - value;
}

QPoint scrolledInto(const QAbstractScrollArea &area, QPoint at) {
    const QSize viewport = area.viewport()->size();
    const int x =
        area.isRightToLeft() ? at.x() : scrolledTo(at.x(), *area.horizontalScrollBar(), viewport.width());
    return {x, scrolledTo(at.y(), *area.verticalScrollBar(), viewport.height())};
}

QString textOf(const QWidget *widget) {
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) return button->text();
    if (const auto *popUp = qobject_cast<const QComboBox *>(widget)) return popUp->currentText();
    return {};
}

} // namespace

QJsonArray ReachableControls::in(const QWidget *window) {
    QJsonArray controls;
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !widget->isEnabled() || widget->window() != window || !isControl(widget))
            continue;
        QPoint at = widget->rect().center();
        // An empty control has no point to click, so it starts out unreachable.
        bool reachable = !widget->rect().isEmpty();
        // The chain always reaches window because of the widget->window() filter; mapping goes on
        // after the point falls outside, so x and y stay in window coordinates.
        for (const QWidget *child = widget; child != window; child = child->parentWidget()) {
            const QWidget *parent = child->parentWidget();
            at = child->mapToParent(at);
            if (const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
                area && area->viewport() == parent)
                at = scrolledInto(*area, at);
            reachable = reachable && parent->rect().contains(at);
        }
        controls.append(
            QJsonObject{{QStringLiteral("class"), QLatin1String(widget->metaObject()->className())},
                        {QStringLiteral("name"), widget->objectName()},
                        {QStringLiteral("text"), textOf(widget)},
                        {QStringLiteral("x"), at.x()},
                        {QStringLiteral("y"), at.y()},
                        {QStringLiteral("reachable"), reachable}});
    }
    return controls;
}
