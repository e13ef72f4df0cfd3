#include "ui/ViewVisibility.h"

#include "ui/PlaceHolderView.h"

namespace viewvisibility {
bool isVisible(const QWidget *view) {
    return !PlaceHolderView::findPlaceHolderForView(view);
}

void setIsVisible(QWidget *view, bool visible, bool animate) {
    if (!view) return;
    PlaceHolderView *placeholder = PlaceHolderView::findPlaceHolderForView(view);
    if (visible && placeholder)
        placeholder->goAwayNow(animate);
    else if (!visible && !placeholder && view->parentWidget())
        new PlaceHolderView(view, animate); // it owns itself until the view is shown again
}
} // namespace viewvisibility
