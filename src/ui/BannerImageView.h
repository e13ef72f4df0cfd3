#pragma once

#include <QLabel>
#include <QString>

// A picture that opens an address in the default browser when clicked, with the hand cursor over it.
// Without a picture it is an empty strip that opens nothing.
class BannerImageView : public QLabel {
    Q_OBJECT
public:
    explicit BannerImageView(QWidget *parent = nullptr)
        : QLabel(parent) {}

    void awakeFromNib();
    void setURL(const QString &url);
    const QString &url() const { return url_; }
    void setPicture(const QPixmap &picture);
    // Has both a picture and an address.
    bool isClickable() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void updateCursor();

    QString url_;
};
