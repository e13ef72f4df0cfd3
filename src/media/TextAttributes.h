#pragma once

#include <QColor>
#include <QFont>

// How a line of text over video is drawn.
struct TextAttributes {
    QFont font;
    QColor color = Qt::black;
};
