#pragma once

#include <QObject>
#include <functional>

class QAbstractItemView;
class QEvent;

// A list's click action: sent when the member lets go of the left button after a click in the list, on a
// row or beside the rows, whether or not the click changed the selection. A click on the row that is
// already selected changes no selection, yet it is the member's choice of that row all the same.
class ClickAction : public QObject {
public:
    // The action lives as long as the view.
    static void install(QAbstractItemView &view, std::function<void()> action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ClickAction(QAbstractItemView &view, std::function<void()> action);

    std::function<void()> action_;
};
