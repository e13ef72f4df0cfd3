#pragma once

#include <QWidget>

// The window background inside a dark grey frame.
class SimpleFrameView : public QWidget {
    Q_OBJECT
public:
    explicit SimpleFrameView(QWidget *parent = nullptr)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};
