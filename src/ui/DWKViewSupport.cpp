/*
 * Gives outline and table views the same Delete-key routing, selection colour and plain-text tool
 * tips as free functions over QAbstractItemView. The Delete key is offered to the window's action
 * delegate only under several guards. The highlight colour is written into the view's palette.
 * Tool tips are shown as plain text tied to the hovered cell.
 */
#include "ui/DWKViewSupport.h"

#include "platform/windows/ActionResponder.h"
#include "platform/windows/ActionRouter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

namespace dwkviewsupport {

namespace {
const QString kDeleteAction = QStringLiteral("delete:");

bool isDeleteKey(const QKeyEvent *event) {
    // The key that erases backwards, and the desktop's list-deletion key beside it.
    return event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
}
} // namespace

bool sendDeleteToWindowDelegate(QAbstractItemView *view, const QKeyEvent *event, bool modifiersAccepted) {
    // Every guard returns false so the caller passes the key on to the view: the wrong key or
    // modifiers, no rows, no selection, or no delegate that answers the action.
    if (!isDeleteKey(event) || !modifiersAccepted) return false;
    QAbstractItemModel *model = view->model();
    if (!model || model->rowCount(view->rootIndex()) == 0) return false;
    if (!view->selectionModel() || !view->selectionModel()->hasSelection()) return false;
    ActionResponder *delegate = ActionRouter::windowDelegate(view->window());
    if (!delegate || !delegate->respondsToAction(kDeleteAction)) return false;
    // The view is passed along so the delegate can tell which list the delete came from.
    delegate->performAction(kDeleteAction, view);
    return true;
}

void setHighlightColor(QAbstractItemView *view, const QColor &color) {
    QPalette colours = view->palette();
    const QPalette standard = view->style()->standardPalette();
    // Only the active and inactive groups change, so disabled views keep the style's highlight.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight,
                         color.isValid() ? color : standard.color(group, QPalette::Highlight));
    }
    view->setPalette(colours);
}

void showToolTip(QAbstractItemView *view, const QHelpEvent *event, const QString &text) {
    // An empty text hides any tip still showing rather than showing an empty one.
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    const QModelIndex index = view->indexAt(event->pos());
    // Escaping turns plain text into rich text, so "<b>" appears literally; the cell's rectangle
    // is the area the tip belongs to, and Qt hides it once the pointer leaves that area.
    QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal),
                       view->viewport(), view->visualRect(index));
}

} // namespace dwkviewsupport
