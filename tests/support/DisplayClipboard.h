#pragma once

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

class WindowManagerDisplay;

// The clipboard of a test's display, filled by a program of its own (ClipboardOwner) as a member's copy
// in another program fills it: a paste in the program under test asks that program for the text over X.
class DisplayClipboard {
public:
    explicit DisplayClipboard(const WindowManagerDisplay &display);
    ~DisplayClipboard();
    DisplayClipboard(const DisplayClipboard &) = delete;
    DisplayClipboard &operator=(const DisplayClipboard &) = delete;

    // Puts the text, whatever characters it holds, on the clipboard until the next fill or this object's
    // end; fails with the reason when the clipboard was not taken in time.
    testing::AssertionResult fill(const QString &text);

private:
    void release();

    const WindowManagerDisplay &display_;
    std::unique_ptr<QProcess> owner_;
};
