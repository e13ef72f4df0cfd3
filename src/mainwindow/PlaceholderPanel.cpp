/*
 * Gives a tab a disabled, centred label showing the pane's title. The label is created on first
 * request, and the destructor deletes it only when no widget took it as a child.
 */
#include "mainwindow/PlaceholderPanel.h"
#include "ui/PlainLabel.h"

PlaceholderPanel::PlaceholderPanel(const QString &title)
    : title_(title) {}

PlaceholderPanel::~PlaceholderPanel() {
    // A view that no tab took is ours to release.
    if (QLabel *view = view_; view && !view->parent()) delete view;
}

QWidget *PlaceholderPanel::view() {
    if (!view_) {
        view_ = new PlainLabel(title_);
        view_->setObjectName(QStringLiteral("placeholderView"));
        view_->setAlignment(Qt::AlignCenter);
        view_->setEnabled(false);
    }
    return view_;
}
