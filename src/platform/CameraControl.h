#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

// One adjustable setting of a camera (brightness, white balance, power-line frequency...).
struct CameraControl {
    enum class Type { Integer, Boolean, Menu, Button };

    quint32 id = 0;
    QString name;
    Type type = Type::Integer;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    QList<QPair<int, QString>> menuItems; // value and title of each choice of a menu

    friend bool operator==(const CameraControl &, const CameraControl &) = default;
};
