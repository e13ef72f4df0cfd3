/*
 * Checks InterfaceLoader, which builds a widget tree from a named .ui resource and looks up its
 * named children. Without a parent, load hands ownership back in a unique_ptr; with one, it
 * answers a raw pointer that the parent owns. outlet<T> answers the child of that name only when
 * it has type T. A missing file or outlet answers null and writes a log line, which the second
 * test reads from stderr.
 */
#include "platform/windows/InterfaceLoader.h"
#include "platform/Log.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

// resources/ui/TestPanel.ui: a QWidget "TestPanel" holding a QLabel "titleField" and a QPushButton
// "okButton".

TEST(InterfaceLoader, LoadsAFileFromTheResourcesAndFindsItsOutlets) {
    std::unique_ptr<QWidget> panel = InterfaceLoader::load(QStringLiteral("TestPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->objectName(), QStringLiteral("TestPanel"));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Test Panel"));
    auto *title = InterfaceLoader::outlet<QLabel>(panel.get(), QStringLiteral("titleField"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Title"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText) << "what goes in it later may come from outside";
    EXPECT_NE(InterfaceLoader::outlet<QPushButton>(panel.get(), QStringLiteral("okButton")), nullptr);

    QWidget parent;
    QWidget *child = InterfaceLoader::load(QStringLiteral("TestPanel"), &parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent(), &parent);
}

TEST(InterfaceLoader, AMissingFileOrOutletIsLoggedAndAnswersNothing) {
    // Mirroring the log to stderr lets CaptureStderr see the failure lines. It is switched off
    // again before the checks so that later tests log as usual.
    Log::setMirrorToStderr(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(InterfaceLoader::load(QStringLiteral("NoSuchWindow")), nullptr);
    std::unique_ptr<QWidget> panel = InterfaceLoader::load(QStringLiteral("TestPanel"));
    EXPECT_EQ(InterfaceLoader::outlet<QPushButton>(panel.get(), QStringLiteral("titleField")),
              nullptr); // wrong type
    EXPECT_EQ(InterfaceLoader::outlet(panel.get(), QStringLiteral("noSuchField")), nullptr);
    const std::string logged = testing::internal::GetCapturedStderr();
    Log::setMirrorToStderr(false);
    EXPECT_NE(logged.find("Failed to load NoSuchWindow.ui\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("[UI] TestPanel has no outlet \"noSuchField\""), std::string::npos) << logged;
}
