#include "application/IRCChatRoomClient.h"

#include "session/LoginSession.h"

IRCChatRoomClient::IRCChatRoomClient(const CameraPresence &camera)
    : camera_(camera) {
    ChatRoomClient::setSharedInstance(this);
}

IRCChatRoomClient::~IRCChatRoomClient() = default;

void IRCChatRoomClient::create() {
    // One client per session: a second start of the session keeps the one it has.
    if (IRCController::sharedInstance()) return;
    LoginSession *session = LoginSession::sharedInstance();
    if (!session) return;
    client_.reset(); // one that was disposed from elsewhere goes first
    client_.reset(new IRCController({.session = *session, .camera = camera_}));
}

void IRCChatRoomClient::setUserState() {
    if (auto *irc = IRCController::sharedInstance()) irc->setUserState();
}

void IRCChatRoomClient::setUserInfo() {
    if (auto *irc = IRCController::sharedInstance()) irc->setUserInfo();
}

// The client made here, and one a test made in its place.
void IRCChatRoomClient::dispose() {
    client_.reset();
    IRCController::dispose();
}
