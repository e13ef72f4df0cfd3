/*
 * A label that shows a banner picture, keeps the hand cursor while it has both a picture and an
 * address, and opens that address in the browser when pressed. Every setter re-evaluates the
 * cursor.
 */
#include "ui/BannerImageView.h"

#include "ui/HandCursor.h"
#include "ui/LinkHandler.h"

#include <QMouseEvent>

void BannerImageView::awakeFromNib() {
    if (QWidget *w = window()) w->setMouseTracking(true);
    updateCursor();
}

void BannerImageView::setURL(const QString &url) {
    url_ = url;
    updateCursor();
}

void BannerImageView::setPicture(const QPixmap &picture) {
    setPixmap(picture);
    updateCursor();
}

void BannerImageView::updateCursor() {
    if (isClickable())
        setCursor(handcursor::cursor());
    else
        unsetCursor();
}

bool BannerImageView::isClickable() const {
    return !url_.isEmpty() && !pixmap().isNull();
}

void BannerImageView::mousePressEvent(QMouseEvent *event) {
    // Without its picture the banner is an empty strip: nothing the member could mean to click.
    if (!isClickable()) {
        // The press goes to QLabel's own handling instead.
        QLabel::mousePressEvent(event);
        return;
    }
    // The address is parsed in strict mode, and the press is accepted so that it goes no further.
    LinkHandler::openInBrowser(QUrl(url_, QUrl::StrictMode));
    event->accept();
}
