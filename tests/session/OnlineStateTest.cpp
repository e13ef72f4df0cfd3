/*
 * Checks the two-way mapping between a session's numeric online state and the letter sent for it,
 * and the visible and firewall flags that onlinestate reads from a pal's letter code.
 */
#include "session/OnlineState.h"
#include "session/LoginSession.h"

#include <gtest/gtest.h>

TEST(OnlineState, OwnStateTravelsAsALetterBothWays) {
    const struct {
        int state;
        int sent;
    } sent[] = {{0, 'e'}, {1, 'f'}, {2, 'g'}, {3, 'i'}, {7, 'a'}, {-1, 'a'}};
    LoginSession session;
    for (const auto &c : sent) {
        SCOPED_TRACE(c.state);
        session.setOnlineState(c.state);
        EXPECT_EQ(session.OrvoOnlineState(), c.sent);
    }

    const struct {
        int letter;
        int state;
    } read[] = {{'c', 1}, {'f', 1}, {'d', 2}, {'g', 2}, {'h', 3}, {'i', 3},
                {'e', 0}, {'a', 0}, {'b', 0}, {200, 0}, {0, 0}};
    for (const auto &c : read) {
        SCOPED_TRACE(c.letter);
        // A different state is set first (3 for a letter meaning 0, 0 for one meaning 3) so each
        // check proves the letter changed it; unknown letters such as 200 and 0 give 0.
        session.setOnlineState(3 - c.state); // something else first
        session.setOrvoOnlineState(c.letter);
        EXPECT_EQ(session.onlineState(), c.state);
    }
}

TEST(OnlineState, PalCodesSayVisibleAndBehindFirewall) {
    const struct {
        int code;
        bool visible;
        bool firewall;
    } cases[] = {{'a', true, false}, {'b', false, false}, {'c', true, false}, {'d', false, false},
                 {'e', true, true},  {'f', true, true},   {'g', false, true}, {'h', true, false},
                 {'i', true, true},  {200, true, false},  {'z', true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(onlinestate::isVisible(c.code), c.visible);
        EXPECT_EQ(onlinestate::isFirewall(c.code), c.firewall);
    }
}
