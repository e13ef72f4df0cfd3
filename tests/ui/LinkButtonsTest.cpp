#include "platform/NotificationCenter.h"
#include "ui/HyperlinkButton.h"
#include "ui/MenuValidator.h"
#include "ui/ToolbarButton.h"
#include "ui/UINotifications.h"

#include <gtest/gtest.h>

TEST(HyperlinkButton, FitsItsTitleByAlignment) {
    QWidget window;
    auto *centred = new HyperlinkButton(&window);
    centred->setText(QStringLiteral("Forgot"));
    centred->setAlignment(Qt::AlignHCenter);
    centred->setGeometry(100, 10, 100, 20);
    const int w = centred->fittedWidth();
    ASSERT_LT(w, 100);
    centred->configAsURLLink();
    EXPECT_EQ(centred->width(), w);
    EXPECT_EQ(centred->x(), 100 + 50 - w / 2) << "keeps its centre";

    centred->setGeometry(100, 10, 100, 20);
    centred->setMaxWidth(w - 10);
    centred->configAsURLLink();
    EXPECT_EQ(centred->width(), w - 10);
    EXPECT_EQ(centred->x(), 100 + 50 - (w - 10) / 2);

    auto *right = new HyperlinkButton(&window);
    right->setText(QStringLiteral("Forgot"));
    right->setAlignment(Qt::AlignRight);
    right->setGeometry(100, 10, 100, 20);
    right->configAsURLLink();
    EXPECT_EQ(right->x() + right->width(), 200) << "keeps its right edge";

    auto *left = new HyperlinkButton(&window);
    left->setText(QStringLiteral("a title much longer than the button is wide"));
    left->setGeometry(100, 10, 20, 20);
    left->setMaxWidth(10);
    left->configAsURLLink();
    EXPECT_EQ(left->x(), 100);
    EXPECT_EQ(left->width(), left->fittedWidth()) << "a left-aligned button ignores maxWidth";
}

TEST(HyperlinkButton, ItsAddressIsTheStoredOneOrAValidTitle) {
    HyperlinkButton button;
    button.setText(QStringLiteral("not an address"));
    EXPECT_TRUE(button.url().isEmpty());
    EXPECT_FALSE(button.gotoURL());
    button.setText(QStringLiteral("https://example.com/forgot"));
    EXPECT_EQ(button.url(), QUrl(QStringLiteral("https://example.com/forgot")));
    button.setUrl(QUrl(QStringLiteral("http://example.com/other")));
    EXPECT_EQ(button.url(), QUrl(QStringLiteral("http://example.com/other")));
}

namespace {
struct Delegate : MenuValidator {
    QStringList allowed;
    int asked = 0;
    bool validateMenuItem(const QAction &item) override {
        ++asked;
        return allowed.contains(item.objectName());
    }
};
} // namespace

TEST(ToolbarButton, WithoutTargetItFollowsTheWindowDelegate) {
    QWidget window;
    Delegate delegate;
    MenuValidator::setWindowDelegate(&window, &delegate);
    auto *button = new ToolbarButton(&window);
    button->setAction(QStringLiteral("addPal:"));
    button->awakeFromNib();
    EXPECT_FALSE(button->isEnabled()) << "refused at once";
    EXPECT_FALSE(button->testAttribute(Qt::WA_SetCursor)) << "no hand cursor while disabled";

    delegate.allowed << QStringLiteral("addPal:");
    NotificationCenter::defaultCenter().post(QLatin1String(kValidateToolbarButtons));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
}

TEST(ToolbarButton, WithATargetItNeverAsks) {
    QWidget window;
    Delegate delegate;
    MenuValidator::setWindowDelegate(&window, &delegate);
    auto *button = new ToolbarButton(&window);
    button->setAction(QStringLiteral("addPal:"), &window);
    button->awakeFromNib();
    NotificationCenter::defaultCenter().post(QLatin1String(kValidateToolbarButtons));
    EXPECT_EQ(delegate.asked, 0);
    EXPECT_TRUE(button->isEnabled());
}

TEST(ToolbarButton, AWindowWithoutDelegateDisablesIt) {
    QWidget window;
    auto *button = new ToolbarButton(&window);
    button->setAction(QStringLiteral("addPal:"));
    button->awakeFromNib();
    EXPECT_FALSE(button->isEnabled());
}
