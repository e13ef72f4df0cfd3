/*
 * Makes the frameless, topmost, slightly transparent prompt window, places it at the top right of
 * the primary screen's free area, and frames its edge.
 */
#include "videochat/windows/VideoChatInvitationWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

VideoChatInvitationWindow::VideoChatInvitationWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowOpacity(kOpacity);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

// Example: a free area at (0, 0) sized 1920×1040 and a 300×200 window give (1920 − 300 − 5, 5) =
// (1615, 5).
QPoint VideoChatInvitationWindow::topRightOrigin(const QRect &visible, const QSize &size) {
    return {visible.x() + visible.width() - size.width() - kInset, visible.y() + kInset};
}

void VideoChatInvitationWindow::placeAtTopRight() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    move(topRightOrigin(screen->availableGeometry(), frameGeometry().size()));
}

void VideoChatInvitationWindow::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    // Without a title bar the edge would melt into what lies behind: a thin frame marks it.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // Shrunk by one pixel so the 1-pixel pen's right and bottom lines fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
