/*
 * Drives the new-account assistant through ProgramDriver, which reads widget properties and sends
 * commands to the program under test, and RealInput, which clicks and types as a user would. Each
 * step returns a gtest AssertionResult: a failed click or type is handed back as it is, and a
 * timeout adds what the program and window system report, such as focus, message boxes or the last
 * 2000 characters of the program's output. open comes first, since typeInto waits for kTitle to be
 * the active window.
 */
#include "support/AssistantByHand.h"

#include <QJsonDocument>

const QString AssistantByHand::kWindow = QStringLiteral("CreateAccountWindow");
const QString AssistantByHand::kTitle = QStringLiteral("New Account");

testing::AssertionResult AssistantByHand::open(const QString &loginWindow) {
    const QString button = QStringLiteral("newAccountButton");
    // A missing "enabled" member reads as false, so the wait goes on until the button reports
    // enabled or waitFor gives up.
    if (!program_.waitFor([&] { return program_.read(loginWindow, button).value("enabled").toBool(); }))
        return testing::AssertionFailure() << "New Account stays off; " << input_.whereTheWindowsAre(kTitle);
    if (auto clicked = input_.click(loginWindow, button); !clicked) return clicked;
    // waitUntilActive takes the window title, not the object name kWindow.
    if (auto active = input_.waitUntilActive(kTitle); !active)
        return active << "\n" << program_.output().right(2000).toStdString();
    return testing::AssertionSuccess();
}

QJsonObject AssistantByHand::read(const char *widget, const char *property) {
    return program_.read(kWindow, QLatin1String(widget), QLatin1String(property));
}

bool AssistantByHand::visible(const char *widget) {
    return read(widget, "visible").value("value").toBool();
}

std::string AssistantByHand::whereTheKeyboardIs() {
    const QJsonObject focus = program_.send({{"cmd", "focus"}, {"window", kWindow}});
    return QStringLiteral("the assistant's focus: %1, the program's active window: \"%2\", the window "
                          "system's: \"%3\"")
        .arg(focus.value("widget").toString(), focus.value("active").toString(), input_.activeWindowTitle())
        .toStdString();
}

testing::AssertionResult AssistantByHand::typeInto(const char *widget, const QString &text,
                                                   const char *property) {
    if (auto clicked = input_.click(kWindow, QLatin1String(widget)); !clicked) return clicked;
    // The field is the assistant's focus and the assistant the active window: keys typed now reach it.
    const auto hasTheKeyboard = [&] {
        // Without the second check the field can report focus while another window is active, and
        // typed keys would go there.
        return read(widget, property).value("focused").toBool() &&
               program_.send({{"cmd", "focus"}, {"window", kWindow}}).value("active").toString() == kTitle;
    };
    if (!program_.waitFor(hasTheKeyboard))
        return testing::AssertionFailure() << widget << " did not take the click; " << whereTheKeyboardIs();
    if (auto typed = input_.type(text); !typed) return typed;
    QString holds;
    // holds keeps the last value read, so a failure shows what the field held on the final try;
    // only the whole text ends the wait, so a partly delivered string keeps waiting up to 5000 ms.
    if (program_.waitFor([&] { return (holds = read(widget, property).value("value").toString()) == text; },
                         5000))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << widget << " holds \"" << holds.toStdString() << "\" after \""
                                       << text.toStdString() << "\" was typed; " << whereTheKeyboardIs();
}

testing::AssertionResult AssistantByHand::proceed(const char *button, const char *nextWidget) {
    if (auto clicked = input_.click(kWindow, QLatin1String(button)); !clicked) return clicked;
    // Success means nextWidget reports visible within kStepMs; otherwise the message boxes the
    // program has open are reported along with its recent output.
    if (program_.waitFor([&] { return visible(nextWidget); }, kStepMs)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << nextWidget << " does not show after " << button << "; message boxes: "
           << QJsonDocument(program_.messageBoxes()).toJson(QJsonDocument::Compact).toStdString() << "\n"
           << program_.output().right(2000).toStdString();
}
