#pragma once

#include <QWidget>

// A dashed rounded box (5 drawn, 2 left out) in dark grey.
class BoxView : public QWidget {
    Q_OBJECT
public:
    explicit BoxView(QWidget *parent = nullptr)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};
