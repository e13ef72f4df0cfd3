#pragma once

class QWidget;

// Hiding and showing any view so that its place is kept: a hidden view's place is held by a
// PlaceHolderView. isVisible looks only at the placeholders, not at the widget's own flag.
namespace viewvisibility {
bool isVisible(const QWidget *view);
void setIsVisible(QWidget *view, bool visible, bool animate = false);
} // namespace viewvisibility
