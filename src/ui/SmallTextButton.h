#pragma once

#include <QPushButton>

// A button whose title is set in the small system font.
class SmallTextButton : public QPushButton {
    Q_OBJECT
public:
    explicit SmallTextButton(QWidget *parent = nullptr)
        : QPushButton(parent) {}
    void awakeFromNib();
};
