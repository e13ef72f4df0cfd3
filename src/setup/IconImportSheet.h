#pragma once

#include <QFileDialog>

// The Import sheet of the icon caption: picks one item, a file or a folder. Opening a folder (a double
// click) goes into it; Import with a folder selected takes the folder itself.
class IconImportSheet : public QFileDialog {
    Q_OBJECT
public:
    explicit IconImportSheet(QWidget *parent);

    void accept() override;
};
