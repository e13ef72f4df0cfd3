#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

// The incoming-call prompt's window: no title bar or border, above normal windows, slightly see-through,
// with a shadow where the window manager draws one, and able to take the keyboard. It sits in the top
// right corner of the main screen's free area, 5 points in from its right and top edges.
class VideoChatInvitationWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 5;
    static constexpr qreal kOpacity = 0.9;

    explicit VideoChatInvitationWindow(QWidget *parent = nullptr);

    // Where a window of that size goes in that free area of a screen (top-left origin).
    static QPoint topRightOrigin(const QRect &visible, const QSize &size);
    // Moves the window to its corner of the primary screen.
    void placeAtTopRight();

protected:
    void paintEvent(QPaintEvent *event) override;
};
