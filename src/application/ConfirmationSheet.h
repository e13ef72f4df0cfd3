#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>
#include <functional>

class QWidget;

// A question with two buttons as a window-modal sheet; the answer arrives later in the callback
// (true for the default button). Without a registered presenter a built-in message box asks.
class ConfirmationSheet : public ServiceSlot<ConfirmationSheet> {
public:
    using Answer = std::function<void(bool accepted)>;

    virtual ~ConfirmationSheet() = default;
    virtual void ask(QWidget *window, const QString &title, const QString &message,
                     const QString &defaultButton, const QString &alternateButton, Answer answer) = 0;

    // Asks through the registered presenter, else the built-in one. Texts are shown as plain text.
    static void present(QWidget *window, const QString &title, const QString &message,
                        const QString &defaultButton, const QString &alternateButton, Answer answer);
};
