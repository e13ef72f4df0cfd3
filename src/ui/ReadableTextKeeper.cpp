/*
 * Gives each widget one keeper, a direct child found again by its object name, that watches the
 * widget's events. Showing, reparenting, a style change or a palette change from outside queues
 * one judgement for the next pass of the event loop. A judgement reads the background behind the
 * widget, reapplies the kept colours and repaints. Applying writes each kept role's readable
 * colour into the Active and Inactive groups of the widget's own palette. It raises applying_
 * around setPalette so that the palette change it causes is not taken as a new one.
 */
#include "ui/ReadableTextKeeper.h"

#include "ui/ReadableColors.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {
const char kKeeperName[] = "readableTextKeeper";
}

// The search covers direct children only and matches by object name, so later calls return the
// keeper the first call made; the widget owns that keeper through QObject parenting.
ReadableTextKeeper &ReadableTextKeeper::of(QWidget &widget) {
    const QLatin1String name(kKeeperName);
    if (auto *keeper = widget.findChild<ReadableTextKeeper *>(name, Qt::FindDirectChildrenOnly))
        return *keeper;
    return *new ReadableTextKeeper(widget);
}

ReadableTextKeeper::ReadableTextKeeper(QWidget &widget)
    : QObject(&widget)
    , widget_(widget) {
    // of() looks for this name; without it, each call would add another keeper.
    setObjectName(QLatin1String(kKeeperName));
    widget.installEventFilter(this);
    // Judged at once so background() has a value before any event; kept_ is still empty here, so
    // apply() returns without touching the palette.
    judge();
}

void ReadableTextKeeper::keep(QPalette::ColorRole role, const QColor &color) {
    kept_.insert(role, color);
    apply();
}

bool ReadableTextKeeper::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &widget_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::ParentChange:
        case QEvent::StyleChange:
            judgeSoon();
            break;
        case QEvent::PaletteChange:
            // The change caused by apply()'s own setPalette is skipped; otherwise every
            // application would queue another judgement.
            if (!applying_) judgeSoon();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ReadableTextKeeper::judgeSoon() {
    // Once the parents have taken their places: a parent shown with the widget lays itself out (a tab
    // view its pane) only after its children were shown.
    if (judging_) return;
    // While a call is queued, further events fold into it: three events in one pass give one
    // judgement.
    judging_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before judging, so an event raised during judge() can queue the next
            // judgement.
            judging_ = false;
            judge();
        },
        Qt::QueuedConnection);
}

void ReadableTextKeeper::judge() {
    background_ = readablecolors::backgroundBehind(widget_);
    apply();
    widget_.update();
}

void ReadableTextKeeper::apply() {
    if (kept_.isEmpty()) return;
    // The palette's own colours are those the widget would have without the keeper's.
    const QPalette inherited =
        widget_.parentWidget() ? widget_.parentWidget()->palette() : QApplication::palette(&widget_);
    // Starting from the widget's current palette leaves roles that are not kept as they are.
    QPalette palette = widget_.palette();
    for (auto it = kept_.cbegin(); it != kept_.cend(); ++it) {
        // An invalid kept colour stands for the role's inherited Active colour, so it follows the
        // parent or application palette.
        const QColor wanted = it.value().isValid() ? it.value() : inherited.color(QPalette::Active, it.key());
        const QColor readable = readablecolors::readableOn(wanted, background_);
        // Greyed text keeps the palette's grey.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, it.key(), readable);
    }
    applying_ = true;
    widget_.setPalette(palette);
    applying_ = false;
}
