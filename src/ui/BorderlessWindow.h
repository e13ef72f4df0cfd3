#pragma once

#include <QWidget>

// A window without title bar or frame, whatever style is asked for.
class BorderlessWindow : public QWidget {
    Q_OBJECT
public:
    explicit BorderlessWindow(QWidget *parent = nullptr, Qt::WindowFlags ignored = {})
        : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
        Q_UNUSED(ignored);
    }
};
