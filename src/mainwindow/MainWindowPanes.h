#pragma once

class DirectoryChatPane;
class InCallChatViews;
class MiniProfilePane;
class SpeechSynthesizer;

// The panes and windows the main window works with that a build may lack; null ones are absent and the
// steps that need them are left out. main() hands the ones it made to the main window's opener, which
// makes the main window with them. Main thread only.
struct MainWindowPanes {
    DirectoryChatPane *directoryChat = nullptr;
    MiniProfilePane *miniProfile = nullptr;
    // Makes the call's chat views in the video-chat pane.
    InCallChatViews *inCallChat = nullptr;
    // Speaks the Quick Messages pane's text.
    SpeechSynthesizer *speech = nullptr;
};
