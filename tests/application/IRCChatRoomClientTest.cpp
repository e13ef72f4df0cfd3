#include "application/IRCChatRoomClient.h"
#include "community/IRCController.h"
#include "community/IRCTestFixtures.h"

#include <gtest/gtest.h>

namespace {

TEST_F(SessionFixture, TheSessionFacadeMakesAndDisposesTheClient) {
    IRCChatRoomClient chat(camera);
    ASSERT_EQ(ChatRoomClient::sharedInstance(), &chat);
    chat.setUserState(); // nothing to do before the session's client exists
    chat.create();
    IRCController *client = IRCController::sharedInstance();
    ASSERT_NE(client, nullptr);
    chat.create();
    EXPECT_EQ(IRCController::sharedInstance(), client);
    chat.setUserInfo(); // not connected: nothing is sent
    chat.dispose();
    EXPECT_EQ(IRCController::sharedInstance(), nullptr);
}

} // namespace
