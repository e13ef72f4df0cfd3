#pragma once

#include <QTabWidget>

// A tab view with a squared border: a rounded outline around the tab strip straddling the content's
// top edge, and the content area filled with the window background, darkened a little, inside a
// light grey frame.
class SquaredTabView : public QTabWidget {
    Q_OBJECT
public:
    explicit SquaredTabView(QWidget *parent = nullptr);

    void setSmallControlSize(bool small) { smallControlSize_ = small; }
    // The content rectangle in the tab view's coordinates.
    QRect contentRect() const;
    // Draws the border for the area to redraw.
    void drawBorder(QPainter &painter, const QRect &area) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool smallControlSize_ = false;
};
