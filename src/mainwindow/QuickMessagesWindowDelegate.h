#pragma once

#include "mainwindow/PaneWindowDelegate.h"

// The delegate of the detached Quick Messages window: the message actions go to the pane.
class QuickMessagesWindowDelegate : public PaneWindowDelegate {
public:
    QuickMessagesWindowDelegate(PanelController &pane, std::function<void()> attach)
        : PaneWindowDelegate(pane,
                             {"showFullProfile:", "sendQuickMessage:", "sendMyPlaceInvitation:",
                              "sendVideoChatInvitation:", "reply:", "delete:", "saveDocumentAs:",
                              "customPrint:", "startSpeaking:", "stopSpeaking:", "play:", "addPal:",
                              "refuseUser:", "ratePositive:", "rateNegative:", "blurImage:", "sharpenImage:"},
                             std::move(attach)) {}
};
