#pragma once

class ActionResponder;
class QWidget;

// Makes the views of the call's text chat (its transcript and one-line entry) for the window that shows
// the call. Made by the video-chat windows and handed to the main window (MainWindowPanes); main thread
// only.
class InCallChatViews {
public:
    // A chat view and the responder to its transcript's menu commands ("saveDocumentAs:",
    // "customPrint:", "clear:"), which lives as long as the view.
    struct ChatView {
        QWidget *view = nullptr;
        ActionResponder *transcriptCommands = nullptr;
    };

    virtual ~InCallChatViews() = default;
    // A new chat view owned by parent and added to the parent's layout when it has one; an empty one when
    // there is no call session to chat in.
    virtual ChatView makeChatView(QWidget *parent) = 0;
};
