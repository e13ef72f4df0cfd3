#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// The main window's class (and that of the detached Video Chat window): screen updates can be held
// until the next flush so that a layout change shows only its final state, its first responder (the
// view its commands act on) changes through its record, which posts "validateToolbarButtons", the close
// button asks its owner first, and the frame is kept in the user defaults under an autosave name.
class VideoChatWindow : public QWidget {
    Q_OBJECT
public:
    explicit VideoChatWindow(QWidget *parent = nullptr);

    // Holds screen updates until the next flush; a second call before it does nothing more.
    void disableUpdatesUntilFlush();
    // Lets the held updates through (runs by itself on the next turn of the event loop).
    void flushWindow();
    bool needsEnableUpdate() const { return needsEnableUpdate_; }
    // Makes the view the window's first responder and gives it the keyboard; false for a widget that
    // cannot be one (a button, a pop-up) or lies in another window.
    bool makeFirstResponder(QWidget *widget);

    // Restores the frame saved under the name, if any, and saves it under that name from now on.
    void setFrameAutosaveName(const QString &name);
    const QString &frameAutosaveName() const { return frameAutosaveName_; }
    void saveFrame();

    // Closes the window without asking (the session's end closes it this way).
    void closeWindow();
    // Asked when the window is closed any other way (the member's close button); false keeps it open.
    void setShouldClose(std::function<bool()> shouldClose) { shouldClose_ = std::move(shouldClose); }
    // Told when the window closes.
    void setWillClose(std::function<void()> willClose) { willClose_ = std::move(willClose); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool needsEnableUpdate_ = false;
    bool closingWithoutAsking_ = false;
    QString frameAutosaveName_;
    std::function<bool()> shouldClose_;
    std::function<void()> willClose_;
};
