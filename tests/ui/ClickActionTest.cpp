#include "ui/ClickAction.h"

#include <QCoreApplication>
#include <QListView>
#include <QMouseEvent>
#include <QStringListModel>
#include <gtest/gtest.h>

// The click action runs once the left button is let go inside the list, on a row or beside the rows,
// and after the list has handled the release itself.
TEST(ClickAction, RunsForALeftButtonLetGoInsideTheList) {
    QStringListModel model({QStringLiteral("Brian"), QStringLiteral("Carol")});
    QListView view;
    view.setModel(&model);
    view.resize(200, 120);
    int runs = 0;
    ClickAction::install(view, [&runs] { ++runs; });
    QWidget *viewport = view.viewport();
    const QPoint onRow = view.visualRect(model.index(0)).center();
    const QPoint besideRows(viewport->width() / 2, viewport->height() - 2);
    const struct {
        const char *what;
        QPoint at;
        Qt::MouseButton button;
        int runs;
    } cases[] = {
        {"on a row", onRow, Qt::LeftButton, 1},
        {"beside the rows", besideRows, Qt::LeftButton, 1},
        {"with the right button", onRow, Qt::RightButton, 0},
        {"let go outside the list", QPoint(-10, onRow.y()), Qt::LeftButton, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        runs = 0;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(c.at), viewport->mapToGlobal(QPointF(c.at)),
                            c.button, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &release);
        EXPECT_EQ(runs, 0) << "ran before the list had the release";
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, c.runs);
    }
}
