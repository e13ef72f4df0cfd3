#pragma once

#include <QLabel>

inline constexpr char kShowEasterEggNotification[] = "showEasterEgg";

// The about box's click area (it shows the program's picture): a click with Control, Alt and Meta held
// together, other modifiers allowed, posts kShowEasterEggNotification with the view as its object after
// the ordinary click.
class EggImageView : public QLabel {
public:
    explicit EggImageView(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
