#pragma once

#include <QWidget>

// The emoticon picker's background: the window background colour at 0.9 opacity, so the window below
// shows faintly through.
class EmoticonView : public QWidget {
    Q_OBJECT
public:
    explicit EmoticonView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
