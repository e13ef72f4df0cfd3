#pragma once

class QAbstractButton;
class QWidget;

// Where a compose window shows the emoticon picker: above its emoticon button, the picker's lower left
// corner 4 points right of the button's upper left one, and which window the chosen emoticon is for.
class ComposeEmoticonPicker {
public:
    // Shows the picker over window, placed for button and answering to it.
    static void show(QWidget *window, QAbstractButton *button);
    // Whether the picker's choice goes to the window of this button: the picker was last opened from it.
    static bool isOpenedFrom(const QAbstractButton *button);
};
