#pragma once

#include "foundation/Color.h"

#include <QPushButton>
#include <optional>

// A button that shows a colour and opens the colour panel (with opacity) to change it. The colour is
// kept as it was given until the member picks another, so a stored colour is written back unchanged.
class ColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget *parent = nullptr);

    std::optional<Color> color() const { return color_; }
    void setColor(const std::optional<Color> &color);
    // The colour panel, over the well's window.
    void showColorPanel();

signals:
    void colorChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<Color> color_;
};
