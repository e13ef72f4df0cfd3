/*
 * Gives screen rectangles for things a test will point at. Each finder looks up its kind of item
 * by the text it reads, brings the item into view where it can, and maps the item's rectangle from
 * its owner's coordinates to global ones through onScreen. describe and toJson turn a menu and a
 * rectangle into JSON for the test.
 */
#include "app/ScreenLocations.h"

#include <QAbstractItemView>
#include <QAction>
#include <QJsonArray>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>

namespace {

// A title as the member reads it: without mnemonic marks or the key named after a tab.
QString readable(QString text) {
    // Example: "&Open\tCtrl+O" reads "Open".
    return text.remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
}

QRect onScreen(const QWidget *widget, const QRect &inWidget) {
    // An invalid rectangle, such as a row's empty intersection with the viewport, stays empty
    // instead of being mapped.
    if (!inWidget.isValid()) return {};
    return QRect(widget->mapToGlobal(inWidget.topLeft()), inWidget.size());
}

} // namespace

QRect ScreenLocations::ofWidget(QWidget *widget) {
    if (!widget || !widget->isVisible()) return {};
    // Every scroll area holding the widget, innermost first, scrolls it into view before its
    // position is read.
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto *scroller = qobject_cast<QScrollArea *>(up);
            scroller && scroller->widget() && scroller->widget()->isAncestorOf(widget))
            scroller->ensureWidgetVisible(widget);
    // The whole widget's rectangle is returned, not just its visible part.
    return onScreen(widget, widget->rect());
}

QRect ScreenLocations::ofRow(QAbstractItemView *view, const QString &text) {
    const QAbstractItemModel *model = view ? view->model() : nullptr;
    if (!model) return {};
    QModelIndexList found;
    // Columns are searched in order and the first one with a match wins; the search takes in child
    // rows and asks for one hit.
    for (int column = 0; found.isEmpty() && column < model->columnCount(); ++column)
        found = model->match(model->index(0, column), Qt::DisplayRole, text, 1,
                             Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchWrap);
    if (found.isEmpty()) return {};
    view->scrollTo(found.first());
    // Cut to the viewport so only the shown part of the row counts, and mapped from the viewport,
    // whose coordinates visualRect uses.
    const QRect row = view->visualRect(found.first()).intersected(view->viewport()->rect());
    return onScreen(view->viewport(), row);
}

QRect ScreenLocations::ofLink(QTextEdit *view, const QString &href) {
    if (!view) return {};
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Only the first fragment carrying the link is used, and the view is not scrolled to
            // it.
            if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref() != href) continue;
            QTextCursor cursor(view->document());
            cursor.setPosition(fragment.position());
            // From before the link's first character to after it, on its line.
            const QRect before = view->cursorRect(cursor);
            cursor.setPosition(fragment.position() + 1);
            const QRect after = view->cursorRect(cursor);
            // The max keeps the rectangle at least one pixel wide when the next cursor position is
            // no further right, as at the end of a line.
            const QRect character(before.topLeft(),
                                  QPoint(std::max(after.left(), before.left() + 1), before.bottom()));
            return onScreen(view->viewport(), character.intersected(view->viewport()->rect()));
        }
    }
    return {};
}

QRect ScreenLocations::ofTab(const QWidget *window, const QString &text) {
    // Tab bars are tried in findChildren order and the first matching tab wins; its rectangle is
    // not scrolled into view.
    for (const QTabBar *bar : window->findChildren<QTabBar *>()) {
        if (!bar->isVisible()) continue;
        for (int tab = 0; tab < bar->count(); ++tab)
            if (readable(bar->tabText(tab)) == text) return onScreen(bar, bar->tabRect(tab));
    }
    return {};
}

QRect ScreenLocations::ofMenuTitle(const QWidget *window, const QString &title) {
    // Only the first menu bar that is a direct child of the window counts, and only titles that
    // open a menu.
    const QList<QMenuBar *> bars = window->findChildren<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (bars.isEmpty() || !bars.first()->isVisible()) return {};
    for (QAction *top : bars.first()->actions())
        if (top->menu() && readable(top->text()) == title)
            return onScreen(bars.first(), bars.first()->actionGeometry(top));
    return {};
}

QRect ScreenLocations::ofMenuItem(const QMenu *menu, const QString &text) {
    if (!menu) return {};
    for (QAction *item : menu->actions())
        if (!item->isSeparator() && item->isVisible() && readable(item->text()) == text)
            return onScreen(menu, menu->actionGeometry(item));
    return {};
}

QJsonObject ScreenLocations::describe(const QMenu *menu) {
    QJsonArray items;
    for (QAction *item : menu->actions()) {
        // Separators and hidden items are left out, as ofMenuItem leaves them out, so the list
        // matches what the test can point at.
        if (item->isSeparator() || !item->isVisible()) continue;
        items.append(
            QJsonObject{{QStringLiteral("text"), readable(item->text())},
                        {QStringLiteral("enabled"), item->isEnabled()},
                        {QStringLiteral("checked"), item->isChecked()},
                        {QStringLiteral("screen"), toJson(onScreen(menu, menu->actionGeometry(item)))}});
    }
    return {{QStringLiteral("title"), readable(menu->title())},
            {QStringLiteral("screen"), toJson(onScreen(menu, menu->rect()))},
            {QStringLiteral("items"), items}};
}

QJsonObject ScreenLocations::toJson(const QRect &rect) {
    return {{QStringLiteral("x"), rect.x()},
            {QStringLiteral("y"), rect.y()},
            {QStringLiteral("width"), rect.width()},
            {QStringLiteral("height"), rect.height()}};
}
