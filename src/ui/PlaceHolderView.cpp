#include "ui/PlaceHolderView.h"

#include <QLayout>
#include <QPaintEvent>
#include <QPainter>

QList<QPointer<PlaceHolderView>> &PlaceHolderView::sharedVisibilityArray() {
    static QList<QPointer<PlaceHolderView>> placeholders;
    return placeholders;
}

PlaceHolderView *PlaceHolderView::findPlaceHolderForView(const QWidget *view) {
    auto &placeholders = sharedVisibilityArray();
    placeholders.removeAll(nullptr);
    for (const QPointer<PlaceHolderView> &entry : placeholders)
        if (PlaceHolderView *placeholder = entry; placeholder && placeholder->actualView_ == view)
            return placeholder;
    return nullptr;
}

PlaceHolderView::PlaceHolderView(QWidget *actualView, bool animate)
    : QWidget(actualView->parentWidget())
    , actualView_(actualView)
    , sizeHint_(actualView->sizeHint())
    , hasBackground_(animate) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(actualView->geometry());
    // The same resizing rules, so the layout keeps the hidden view's place as it would the view.
    setSizePolicy(actualView->sizePolicy());
    setMinimumSize(actualView->minimumSize());
    setMaximumSize(actualView->maximumSize());
    sharedVisibilityArray().append(this);
    timer_.setInterval(kFadeIntervalMs);
    if (animate) {
        currentFraction_ = 0;
        connect(&timer_, &QTimer::timeout, this, &PlaceHolderView::fadeOut);
        timer_.start();
        show();
        raise();
        update();
    } else {
        currentFraction_ = 1;
        takeViewOutOfWindow();
        show();
    }
}

PlaceHolderView::~PlaceHolderView() {
    sharedVisibilityArray().removeAll(this);
}

// The placeholder takes the view's place in the layout; the view is kept as its hidden child.
void PlaceHolderView::takeViewOutOfWindow() {
    QWidget *view = actualView_;
    if (!view || view->parentWidget() == this) return;
    if (QWidget *superview = parentWidget(); superview && superview->layout())
        delete superview->layout()->replaceWidget(view, this);
    view->hide();
    view->setParent(this);
}

void PlaceHolderView::putViewBack() {
    QWidget *view = actualView_;
    if (!view || view->parentWidget() != this) return;
    view->setParent(parentWidget());
    // Changes made to the placeholder's place while hidden carry over to the view.
    view->setGeometry(geometry());
    if (QWidget *superview = parentWidget(); superview && superview->layout())
        delete superview->layout()->replaceWidget(this, view);
    view->show();
    raise();
}

void PlaceHolderView::fadeOut() {
    currentFraction_ += 0.5f;
    if (currentFraction_ >= 0.99f) {
        timer_.stop();
        disconnect(&timer_, nullptr, this, nullptr);
        takeViewOutOfWindow();
        currentFraction_ = 1;
    }
    update();
}

void PlaceHolderView::goAwayNow(bool animate) {
    // A show during a fade-out cuts the fade short; the view may still be in its place.
    timer_.stop();
    disconnect(&timer_, nullptr, this, nullptr);
    putViewBack();
    sharedVisibilityArray().removeAll(this);
    if (animate) {
        currentFraction_ = 0.99f;
        connect(&timer_, &QTimer::timeout, this, &PlaceHolderView::fadeIn);
        timer_.start();
        raise();
        update();
    } else {
        hide();
        deleteLater();
    }
}

void PlaceHolderView::fadeIn() {
    currentFraction_ -= 0.5f;
    if (currentFraction_ <= 0.01f) {
        timer_.stop();
        disconnect(&timer_, nullptr, this, nullptr);
        hide();
        deleteLater();
        return;
    }
    update();
}

void PlaceHolderView::paintEvent(QPaintEvent *event) {
    // Fully hidden: the place shows whatever lies behind it. Made without animation: no cover.
    if (currentFraction_ >= 1 || !hasBackground_) return;
    QPainter painter(this);
    painter.setOpacity(currentFraction_);
    const QWidget *owner = window();
    // Aligned with the window, so a patterned background continues across the cover.
    painter.setBrushOrigin(-mapTo(owner, QPoint(0, 0)));
    painter.fillRect(event->rect(), owner->palette().brush(QPalette::Window));
}
