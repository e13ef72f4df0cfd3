#pragma once

#include "application/InCallChatViews.h"

// Makes the in-call chat views over the call session's chat; main() hands it to the main window.
class InCallChatViewFactory final : public InCallChatViews {
public:
    ChatView makeChatView(QWidget *parent) override;
};
