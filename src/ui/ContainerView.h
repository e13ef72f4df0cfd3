#pragma once

#include <QWidget>

// A panel: a pale blue fill at 0.7 opacity inside a blue-grey frame.
class ContainerView : public QWidget {
    Q_OBJECT
public:
    explicit ContainerView(QWidget *parent = nullptr)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};
