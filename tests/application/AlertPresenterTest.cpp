/*
 * Checks where AlertPresenter puts an alert. Given a view, the alert is a window-modal message box
 * parented to that view's window, showing title and detail as plain text. Without a view, it is an
 * application-modal box with no parent that lives only as long as the presenter.
 */
#include "application/AlertPresenter.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Finds the first top-level message box with no parent widget, or null when there is none.
QMessageBox *parentlessAlert() {
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(window); box && !box->parentWidget()) return box;
    return nullptr;
}

} // namespace

TEST(AlertPresenter, ASheetStandsOnItsWindowAndWithoutOneHoldsTheProgram) {
    QWidget window;
    auto *inside = new QLabel(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto presenter = std::make_unique<AlertPresenter>();

    // Title and detail are joined by a blank line, and plain text keeps the markup and ampersand
    // literal.
    presenter->showAlertSheet(inside, QStringLiteral("Room not found"), QStringLiteral("<b>Lobby</b> & co"));
    auto *sheet = window.findChild<QMessageBox *>();
    ASSERT_TRUE(sheet);
    // Guards detect which of the two boxes is deleted when the presenter goes.
    const QPointer<QMessageBox> sheetGuard(sheet);
    EXPECT_EQ(sheet->parentWidget(), &window) << "on the window of the view that asked";
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet->text(), QStringLiteral("Room not found\n\n<b>Lobby</b> & co"));

    // With an empty detail the text is the title alone, with no blank line added.
    presenter->showAlertSheet(nullptr, QStringLiteral("Operation failed"), QString());
    QMessageBox *alone = parentlessAlert();
    ASSERT_TRUE(alone);
    const QPointer<QMessageBox> aloneGuard(alone);
    EXPECT_EQ(alone->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(alone->isVisible());
    EXPECT_EQ(alone->text(), QStringLiteral("Operation failed"));

    // Destroying the presenter deletes only the box it owns. The sheet belongs to the window.
    presenter.reset();
    EXPECT_TRUE(aloneGuard.isNull()) << "an alert without a window goes with the presenter";
    EXPECT_FALSE(sheetGuard.isNull()) << "a sheet goes with its window";
}
