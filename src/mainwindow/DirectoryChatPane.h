#pragma once

// The directory text chat as the main window needs it, made by the community subsystem and handed to the
// main window (MainWindowPanes); main thread only.
class DirectoryChatPane {
public:
    virtual ~DirectoryChatPane() = default;
    // Closes the chat's overlay window when it is shown.
    virtual void deactivateChat() = 0;
};
