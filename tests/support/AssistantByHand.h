#pragma once

#include "support/ProgramDriver.h"
#include "support/RealInput.h"

#include <gtest/gtest.h>
#include <string>

// The new-account assistant as a member fills it in: a real click into each field, the text typed once the
// field has the keyboard and read back whole, and a real click on a button until the next panel shows.
class AssistantByHand {
public:
    static const QString kWindow;
    static const QString kTitle;
    static constexpr int kStepMs = 20000;

    AssistantByHand(ProgramDriver &program, RealInput &input)
        : program_(program)
        , input_(input) {}

    // A click on New Account of the login window once it is on, and then the wait a member makes: until the
    // window manager has placed the assistant and made it the active window. Shown is not yet there: a
    // click or a key before then goes to no window.
    testing::AssertionResult open(const QString &loginWindow);
    bool visible(const char *widget);
    // property reads the field's text back: "text" for a line, "plainText" for a text view.
    testing::AssertionResult typeInto(const char *widget, const QString &text, const char *property = "text");
    testing::AssertionResult proceed(const char *button, const char *nextWidget);
    // Where the keyboard is, as the program and the window system see it.
    std::string whereTheKeyboardIs();

private:
    QJsonObject read(const char *widget, const char *property);

    ProgramDriver &program_;
    RealInput &input_;
};
