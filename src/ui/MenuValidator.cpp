/*
 * Keeps a window's delegate as an integer property on the window itself and turns it back into a
 * pointer when asked.
 */
#include "ui/MenuValidator.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr char kProperty[] = "orvoWindowDelegate";
}

void MenuValidator::setWindowDelegate(QWidget *window, MenuValidator *delegate) {
    if (!window) return;
    window->setProperty(kProperty, QVariant::fromValue(reinterpret_cast<quintptr>(delegate)));
}

// A window never given a delegate yields zero, and so nullptr.
MenuValidator *MenuValidator::windowDelegate(const QWidget *window) {
    if (!window) return nullptr;
    return reinterpret_cast<MenuValidator *>(window->property(kProperty).value<quintptr>());
}
