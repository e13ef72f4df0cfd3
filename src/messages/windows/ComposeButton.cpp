/*
 * Makes compose-window push buttons named for lookup, owned by parent, never made default when
 * they take focus.
 */
#include "messages/windows/ComposeButton.h"

#include <QPushButton>

namespace composebutton {

QPushButton *make(const QString &name, const QString &title, QWidget *parent) {
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace composebutton
