#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

// The window-modal open sheet from which the member imports a picture into a pane: every format Qt's
// picture readers know, starting in the member's Pictures folder. chosen runs with the picked file's path
// while context lives.
class PictureImportSheet {
public:
    static void open(QWidget *window, QObject *context, std::function<void(const QString &path)> chosen);
};
