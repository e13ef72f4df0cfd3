#pragma once

#include <QLabel>
#include <QString>

// A picture that opens an address in the default browser when clicked, with the hand cursor over it.
class BannerImageView : public QLabel {
    Q_OBJECT
public:
    explicit BannerImageView(QWidget *parent = nullptr)
        : QLabel(parent) {}

    void awakeFromNib();
    void setURL(const QString &url) { url_ = url; }
    const QString &url() const { return url_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString url_;
};
