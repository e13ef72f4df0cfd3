#pragma once

class QWidget;

// Makes the views of the call's text chat (its transcript and one-line entry) for the window that shows
// the call. Made by the video-chat windows and handed to the main window (MainWindowPanes); main thread
// only.
class InCallChatViews {
public:
    virtual ~InCallChatViews() = default;
    // A new chat view owned by parent and added to the parent's layout when it has one; null when there
    // is no call session to chat in.
    virtual QWidget *makeChatView(QWidget *parent) = 0;
};
