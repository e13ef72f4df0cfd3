/*
 * Builds a chat view over the shared chat controller, adds it to the parent's layout and returns
 * it as both view and command responder; without a controller, returns nothing.
 */
#include "videochat/windows/InCallChatViewFactory.h"

#include "videochat/InCallChatController.h"
#include "videochat/windows/InCallChatView.h"

#include <QLayout>

InCallChatViews::ChatView InCallChatViewFactory::makeChatView(QWidget *parent) {
    InCallChatController *chat = InCallChatController::sharedInstance();
    if (!chat) return {};
    auto *view = new InCallChatView(parent, chat);
    if (parent && parent->layout()) parent->layout()->addWidget(view);
    return {.view = view, .transcriptCommands = view};
}
