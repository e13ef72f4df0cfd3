#pragma once

#include <QString>
#include <functional>

class QWidget;

// A question with two buttons as a window-modal sheet; the answer arrives later in the callback
// (true for the default button). A built-in message box asks unless another presenter is set (a test's,
// which answers the questions itself).
class ConfirmationSheet {
public:
    using Answer = std::function<void(bool accepted)>;

    virtual ~ConfirmationSheet() = default;
    virtual void ask(QWidget *window, const QString &title, const QString &message,
                     const QString &defaultButton, const QString &alternateButton, Answer answer) = 0;

    // Asks through the presenter set, else the built-in one. Texts are shown as plain text.
    static void present(QWidget *window, const QString &title, const QString &message,
                        const QString &defaultButton, const QString &alternateButton, Answer answer);
    // Null puts the built-in one back.
    static void setPresenter(ConfirmationSheet *presenter) { s_presenter = presenter; }

private:
    inline static ConfirmationSheet *s_presenter = nullptr;
};
