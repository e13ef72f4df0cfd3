#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

// The preview of a caption's icon: the icon of a file drawn centred at a square size.
class IconRefView : public QWidget {
    Q_OBJECT
public:
    explicit IconRefView(QWidget *parent = nullptr);

    // Loads the file's icon (an icon file's pictures, or the picture a file holds); none for an empty
    // path or a file without one.
    void setPath(const QString &path);
    void setSize(int size);
    int iconSize() const { return size_; }
    bool hasIcon() const { return !icon_.isEmpty(); }
    // The square the icon is drawn in, centred, in whole pixels.
    static QRect iconRect(QSize area, int size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QImage> icon_; // largest first
    int size_ = 0;
};
