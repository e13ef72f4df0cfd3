#pragma once

#include "application/InCallChatViews.h"

// Makes the in-call chat views over the call session's chat. It is the registered InCallChatViews
// while it lives.
class InCallChatViewFactory final : public InCallChatViews {
public:
    InCallChatViewFactory();
    QWidget *makeChatView(QWidget *parent) override;
};
