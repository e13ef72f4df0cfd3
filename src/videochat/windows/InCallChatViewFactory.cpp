#include "videochat/windows/InCallChatViewFactory.h"

#include "videochat/InCallChatController.h"
#include "videochat/windows/InCallChatView.h"

#include <QLayout>

QWidget *InCallChatViewFactory::makeChatView(QWidget *parent) {
    InCallChatController *chat = InCallChatController::sharedInstance();
    if (!chat) return nullptr;
    auto *view = new InCallChatView(parent, chat);
    if (parent && parent->layout()) parent->layout()->addWidget(view);
    return view;
}
