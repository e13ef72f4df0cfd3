#pragma once

#include "media/TextAttributes.h"

#include <QColor>
#include <QString>
#include <QWidget>

// One centred line of text on a translucent box, shown over a picture (the snapshot countdown).
class TextOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit TextOverlayView(QWidget *parent = nullptr);

    QString string() const { return string_; }
    // A null string shows nothing, not even the box.
    void setString(const QString &string);
    TextAttributes attributes() const { return attributes_; }
    void setAttributes(const TextAttributes &attributes) { attributes_ = attributes; }
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor &color) { backgroundColor_ = color; }
    // Kept for owners that set it; the text takes its colour from the attributes.
    QColor foregroundColor() const { return foregroundColor_; }
    void setForegroundColor(const QColor &color) { foregroundColor_ = color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void commonInit();

    QString string_;
    TextAttributes attributes_;
    QColor backgroundColor_;
    QColor foregroundColor_;
};
