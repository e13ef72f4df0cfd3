#pragma once

#include "ui/SimpleBoxView.h"

// A simple box with the header picture "HeaderFill" as a strip along its top, under a grey line.
class HeaderBoxView : public SimpleBoxView {
    Q_OBJECT
public:
    explicit HeaderBoxView(QWidget *parent = nullptr)
        : SimpleBoxView(parent) {}
    void awakeFromNib(); // loads the process-wide header picture the first time

    // The strip's rectangle in the view's own coordinates (y down), empty without the picture.
    QRect headerStripRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
