#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// The top-level window of a composer: a window of its own, which closing only hides until its composer
// lets it go, with the program's menu bar and Escape doing what Cancel does, first placed where the
// member's composers of its kind were last left. Its composer hears of every close, whoever closes it.
// Main thread only.
class ComposeWindowShell : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> cancel;    // Escape
        std::function<void()> willClose; // every close of the window
    };

    ComposeWindowShell(const QString &objectName, const QString &title, Actions actions);
    // Deletes the window without a close for its composer to hear of: the composer is going already.
    ~ComposeWindowShell() override;
    ComposeWindowShell(const ComposeWindowShell &) = delete;
    ComposeWindowShell &operator=(const ComposeWindowShell &) = delete;

    QWidget *window() const { return window_; }

    // Puts content in the window under the menu bar.
    void setContent(QWidget *content);
    // Where the window first stands and the name its frame is kept under; the composer's stagger places it
    // from there.
    void place(const QPoint &firstPosition, const QString &frameAutosaveName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Actions actions_;
    QPointer<QWidget> window_;
    const QObject *filteredWindow_ = nullptr; // compared only, never followed
};
