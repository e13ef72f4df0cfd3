#pragma once

#include "mainwindow/PaneWindowDelegate.h"

// The delegate of the detached Video Chat window: the transcript's actions go to the pane.
class VideoChatWindowDelegate : public PaneWindowDelegate {
public:
    VideoChatWindowDelegate(PanelController &pane, std::function<void()> attach)
        : PaneWindowDelegate(pane,
                             {"showFullProfile:", "sendQuickMessage:", "sendMyPlaceInvitation:",
                              "sendVideoChatInvitation:", "saveDocumentAs:", "customPrint:", "clear:"},
                             std::move(attach)) {}
};
