/*
 * Places the shared emoticon picker above a compose window's button: its bottom edge at the
 * button's top, 4 points in. show does nothing unless the picker, its window, the target window
 * and the button all exist. isOpenedFrom compares the picker's parent button.
 */
#include "messages/windows/ComposeEmoticonPicker.h"

#include "ui/EmoticonWindowController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

void ComposeEmoticonPicker::show(QWidget *window, QAbstractButton *button) {
    EmoticonWindowController *picker = EmoticonWindowController::create();
    QWidget *pickerWindow = picker ? picker->window() : nullptr;
    if (!pickerWindow || !window || !button) return;
    const QPoint corner = button->mapToGlobal(QPoint(4, 0));
    pickerWindow->move(corner.x(), corner.y() - pickerWindow->height());
    picker->showOverWindow(window, button);
}

bool ComposeEmoticonPicker::isOpenedFrom(const QAbstractButton *button) {
    const EmoticonWindowController *picker = EmoticonWindowController::sharedInstance();
    return picker && button && picker->parentButton() == button;
}
