#pragma once

#include <QColor>
#include <QString>

class QAbstractItemView;
class QHelpEvent;
class QKeyEvent;

// What the editable outline and table views share.
namespace dwkviewsupport {

// Hands the Delete key to the delegate of the view's window as "delete:" when the view has rows and a
// selection and that delegate implements the action; false when the key should go to the view.
bool sendDeleteToWindowDelegate(QAbstractItemView *view, const QKeyEvent *event, bool modifiersAccepted);
// Replaces the colour of selected rows; an invalid colour brings back the style's.
void setHighlightColor(QAbstractItemView *view, const QColor &color);
// Shows text (plain, never read as markup) as the tool tip of a help event, or hides the tip.
void showToolTip(QAbstractItemView *view, const QHelpEvent *event, const QString &text);

} // namespace dwkviewsupport
