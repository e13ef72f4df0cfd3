#include "ui/BannerImageView.h"

#include "ui/HandCursor.h"
#include "ui/LinkHandler.h"

#include <QMouseEvent>

void BannerImageView::awakeFromNib() {
    setCursor(handcursor::cursor());
    if (QWidget *w = window()) w->setMouseTracking(true);
}

void BannerImageView::mousePressEvent(QMouseEvent *event) {
    if (!url_.isEmpty()) LinkHandler::openInBrowser(QUrl(url_, QUrl::StrictMode));
    event->accept();
}
