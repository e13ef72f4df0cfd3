#include "application/IRCChatRoomClient.h"

#include "community/IRCController.h"
#include "session/LoginSession.h"

IRCChatRoomClient::IRCChatRoomClient() {
    ChatRoomClient::setSharedInstance(this);
}

IRCChatRoomClient::~IRCChatRoomClient() = default;

void IRCChatRoomClient::create() {
    // One client per session: a second start of the session keeps the one it has.
    if (IRCController::sharedInstance()) return;
    if (LoginSession *session = LoginSession::sharedInstance()) new IRCController({.session = *session});
}

void IRCChatRoomClient::setUserState() {
    if (auto *irc = IRCController::sharedInstance()) irc->setUserState();
}

void IRCChatRoomClient::setUserInfo() {
    if (auto *irc = IRCController::sharedInstance()) irc->setUserInfo();
}

void IRCChatRoomClient::dispose() {
    IRCController::dispose();
}
