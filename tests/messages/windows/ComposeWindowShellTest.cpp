#include "messages/windows/ComposeWindowShell.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Escape cancels; each close is heard of, but the window going with its shell is not, as the composer that
// would hear of it is being destroyed.
TEST(ComposeWindowShell, EscapeCancelsAndOnlyARealCloseIsHeardOf) {
    int cancels = 0;
    int closes = 0;
    auto shell = std::make_unique<ComposeWindowShell>(
        QStringLiteral("TestComposer"), QStringLiteral("Compose"),
        ComposeWindowShell::Actions{[&] { ++cancels; }, [&] { ++closes; }});
    QWidget *window = shell->window();
    ASSERT_TRUE(window);
    shell->setContent(new QLabel(QStringLiteral("text")));
    shell->place(QPoint(140, 140), QStringLiteral("TestComposer tester"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(closes, 0);

    window->close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(window->isVisible());
    window->show();
    shell.reset();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(cancels, 1);
}

} // namespace
