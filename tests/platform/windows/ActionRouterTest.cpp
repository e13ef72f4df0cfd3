/*
 * Checks how the shared ActionRouter handles the close action named ActionRouter::kPerformClose.
 * validate enables it in any window. sendAction closes the window itself, unless the delegate set
 * with setWindowDelegate answers that action; then the delegate performs it and the window stays
 * shown. Delegate answers only the action names it is built with and records each one it performs.
 */
#include "platform/windows/ActionRouter.h"

#include "platform/windows/ActionResponder.h"

#include <QAction>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A window delegate that answers the actions it is given.
class Delegate : public ActionResponder {
public:
    explicit Delegate(QStringList actions)
        : actions_(std::move(actions)) {}
    bool respondsToAction(const QString &action) const override { return actions_.contains(action); }
    void performAction(const QString &action, QObject *) override { performed << action; }
    QStringList performed;

private:
    QStringList actions_;
};

} // namespace

TEST(ActionRouter, AWindowClosesItselfUnlessItsDelegateAnswersClosing) {
    ActionRouter &router = ActionRouter::sharedRouter();
    QAction close;
    close.setObjectName(QLatin1String(ActionRouter::kPerformClose));
    QWidget plain;
    plain.show();
    Delegate other({QStringLiteral("saveDocumentAs:")});
    // This delegate answers only another action, so the router closes the window on its own and
    // never calls the delegate.
    ActionRouter::setWindowDelegate(&plain, &other);
    EXPECT_TRUE(router.validate(&close, &plain)) << "enabled in any window";
    EXPECT_TRUE(router.sendAction(close.objectName(), &close, &plain));
    EXPECT_FALSE(plain.isVisible());
    EXPECT_TRUE(other.performed.isEmpty());

    QWidget own;
    own.show();
    Delegate closer({QLatin1String(ActionRouter::kPerformClose)});
    ActionRouter::setWindowDelegate(&own, &closer);
    EXPECT_TRUE(router.sendAction(close.objectName(), &close, &own));
    EXPECT_TRUE(own.isVisible()) << "its delegate decides";
    EXPECT_EQ(closer.performed, QStringList{QLatin1String(ActionRouter::kPerformClose)});
}
