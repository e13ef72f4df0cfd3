#pragma once

#include <QWidget>

// The window background inside a light grey frame.
class SimpleBoxView : public QWidget {
    Q_OBJECT
public:
    explicit SimpleBoxView(QWidget *parent = nullptr)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};
