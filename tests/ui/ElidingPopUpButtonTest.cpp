#include "ui/ElidingPopUpButton.h"

#include <QAbstractItemView>
#include <QFormLayout>
#include <QWidget>
#include <gtest/gtest.h>

// A sheet with a pop-up of groups, one of them as long as a group from outside may be.
TEST(ElidingPopUpButton, ALongItemNeitherWidensItsWindowNorItsOpenList) {
    QWidget sheet;
    auto *form = new QFormLayout(&sheet);
    auto *popUp = new ElidingPopUpButton(&sheet);
    form->addRow(QStringLiteral("Group:"), popUp);
    popUp->addItem(QStringLiteral("Pals"));
    popUp->addItem(QString(300, QLatin1Char('g')));
    popUp->setCurrentIndex(1);
    const int average = popUp->fontMetrics().averageCharWidth();
    sheet.adjustSize();
    sheet.show();
    EXPECT_LT(sheet.width(), average * (ElidingPopUpButton::kShownCharacters + 30));
    EXPECT_EQ(popUp->currentText(), QString(300, QLatin1Char('g')));
    // Closed, it shows the start of the long item cut off with an ellipsis within its room, rather than
    // clipped mid-letter.
    const QString shown = popUp->shownTitle();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("ggg")) && shown.endsWith(QChar(0x2026)))
        << shown.toStdString();
    EXPECT_LT(popUp->fontMetrics().horizontalAdvance(shown), popUp->width());
    popUp->setCurrentIndex(0);
    EXPECT_EQ(popUp->shownTitle(), QStringLiteral("Pals"));
    popUp->setCurrentIndex(1);

    popUp->showPopup();
    const QWidget *list = popUp->view()->window();
    ASSERT_TRUE(list->isVisible());
    EXPECT_LE(list->width(), std::max(popUp->width(), average * ElidingPopUpButton::kWidestListCharacters));
    popUp->hidePopup();
}
