#include "platform/windows/WindowActivation.h"

#include <QWidget>
#include <gtest/gtest.h>

// A minimised window comes back in the state it had before; a hidden one shows. (That the window manager
// then shows it and makes it active is the end-to-end tests' part, with a real one.)
TEST(WindowActivation, BringsAWindowBackFromMinimisedOrHidden) {
    const struct {
        const char *name;
        bool shownBefore;
        Qt::WindowStates before;
        Qt::WindowStates after;
    } cases[] = {
        {"minimised", true, Qt::WindowMinimized, Qt::WindowNoState},
        {"minimised from maximised", true, Qt::WindowMinimized | Qt::WindowMaximized, Qt::WindowMaximized},
        {"minimised and hidden", false, Qt::WindowMinimized, Qt::WindowNoState},
        {"hidden", false, Qt::WindowNoState, Qt::WindowNoState},
        {"shown", true, Qt::WindowNoState, Qt::WindowNoState},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(200, 100);
        window.setWindowState(c.before);
        if (c.shownBefore) window.show();
        windowactivation::bringForward(&window);
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isMinimized());
        EXPECT_EQ(window.windowState() & ~Qt::WindowActive, c.after);
    }
    windowactivation::bringForward(nullptr); // nothing to bring
}
