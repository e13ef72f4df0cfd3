#include "ui/BorderlessWindow.h"
#include "ui/BulletStepsView.h"
#include "ui/ContentView.h"
#include "ui/ImageTabViewItem.h"
#include "ui/SquaredTabView.h"

#include "support/TextContrast.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFrame>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(ContentView, OpaqueOnlySquareWithAnOpaqueFill) {
    ContentView view;
    EXPECT_TRUE(view.isOpaque());
    view.setCornerRadius(4);
    EXPECT_FALSE(view.isOpaque());
    view.setCornerRadius(0);
    view.setFillColor(QColor::fromRgbF(1, 1, 1, 0.5f));
    EXPECT_FALSE(view.isOpaque());
}

TEST(BulletStepsView, MovesWithinItsStepsAndMarksOnlyTheCurrentOne) {
    BulletStepsView view;
    view.next(); // no items: nothing
    EXPECT_EQ(view.selectedIndex(), 0u);
    view.setItems({QStringLiteral("Name"), QStringLiteral("Profile"), QStringLiteral("Done")});
    view.previous();
    EXPECT_EQ(view.selectedIndex(), 0u);
    view.next();
    view.next();
    view.next();
    EXPECT_EQ(view.selectedIndex(), 2u);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(view.bulletOpacity(row), row == 2 ? 1.0 : 0.0);
        EXPECT_EQ(view.titleColor(row) == QColor(Qt::white), row == 2);
    }
    view.resize(200, 100);
    EXPECT_EQ(view.rowRect(1), QRect(0, 24, 200, 24));
}

// In the box an assistant puts it in, the current step's title is white as it is, and the others' dark blue,
// made lighter in its own hue to read there, stays apart from it as text told apart by its colour alone
// must (3:1). Read from the list's picture.
TEST(BulletStepsView, TheCurrentTitleIsWhiteAndTheOthersReadApartFromIt) {
    QFrame box;
    box.setObjectName(QStringLiteral("stepsBox"));
    box.setStyleSheet(
        QStringLiteral("#stepsBox { background-color: %1; }").arg(BulletStepsView::kBoxColor.name()));
    auto *layout = new QVBoxLayout(&box);
    auto *view = new BulletStepsView;
    view->setItems({QStringLiteral("Login Information"), QStringLiteral("Home Directory")});
    view->setSelectedIndex(1);
    layout->addWidget(view);
    box.resize(220, 90);
    box.show();
    const QDeadlineTimer deadline(5000);
    while (view->shownTitleColor(0) == view->titleColor(0) && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(view->shownTitleColor(1).name().toStdString(), "#ffffff");
    EXPECT_LT(readablecolors::contrastRatio(view->titleColor(0), BulletStepsView::kBoxColor),
              readablecolors::kMinimumContrast);
    EXPECT_NEAR(view->shownTitleColor(0).hsvHueF(), view->titleColor(0).hsvHueF(), 0.01);

    const QImage picture = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QColor titles[2];
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const QRect title = view->rowRect(row).adjusted(20, 0, 0, 0).translated(view->pos());
        const QColor behind = textcontrast::commonest(picture, title);
        EXPECT_EQ(behind.name().toStdString(), BulletStepsView::kBoxColor.name().toStdString());
        const QList<textcontrast::Ink> inks = textcontrast::inks(picture, title, behind);
        ASSERT_FALSE(inks.isEmpty());
        for (const textcontrast::Ink &ink : inks)
            EXPECT_GE(readablecolors::contrastRatio(ink.color, behind), readablecolors::kMinimumContrast)
                << ink.color.name().toStdString();
        titles[row] = inks.first().color;
    }
    EXPECT_EQ(titles[1].name().toStdString(), "#ffffff");
    EXPECT_GE(readablecolors::contrastRatio(titles[0], titles[1]), 3.0) << titles[0].name().toStdString();
}

TEST(BorderlessWindow, HasNoTitleBarWhateverIsAsked) {
    BorderlessWindow window(nullptr, Qt::Window | Qt::WindowTitleHint);
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
}

TEST(ImageTabViewItem, WidensItsLabelByThePicture) {
    ImageTabViewItem item;
    EXPECT_EQ(item.sizeOfLabel(QSize(40, 14)), QSize(40, 14));
    QImage picture(12, 10, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    item.setImage(picture);
    EXPECT_EQ(item.sizeOfLabel(QSize(40, 14)), QSize(54, 14));
    QImage canvas(100, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    QRect labelRect;
    item.drawLabel(painter, QRect(0, 0, 60, 20), [&](QPainter &, const QRect &r) { labelRect = r; });
    painter.end();
    EXPECT_EQ(labelRect, QRect(14, 0, 60, 20));
    EXPECT_EQ(canvas.pixelColor(5, 15), QColor(Qt::red)) << "bottom-aligned";
    EXPECT_EQ(canvas.pixelColor(5, 5).alpha(), 0);
}

TEST(SquaredTabView, ARedrawOutsideTheContentDrawsOnlyTheStripOutline) {
    SquaredTabView view;
    view.addTab(new QWidget, QStringLiteral("One"));
    view.resize(300, 200);
    view.show();
    const QRect content = view.contentRect();
    QImage canvas(view.size(), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    view.drawBorder(painter, QRect(0, 0, 300, qMax(1, content.top() - 20)));
    painter.end();
    EXPECT_EQ(canvas.pixelColor(content.center()).alpha(), 0) << "content untouched";
    EXPECT_NE(canvas.pixelColor(content.center().x(), content.top() - 15).alpha(), 0) << "strip outline";
}
