#pragma once

#include <QColor>
#include <QWidget>

// A plain fill, rounded when a corner radius is set.
class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(QWidget *parent = nullptr);

    // Stored only; the owner asks for redisplay when it wants one.
    void setFillColor(const QColor &color);
    void setCornerRadius(qreal radius);
    const QColor &fillColor() const { return fillColor_; }
    qreal cornerRadius() const { return cornerRadius_; }
    bool isOpaque() const { return cornerRadius_ == 0 && fillColor_.alphaF() == 1.0; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateOpaqueness() { setAttribute(Qt::WA_OpaquePaintEvent, isOpaque()); }

    QColor fillColor_ = Qt::white;
    qreal cornerRadius_ = 0;
};
