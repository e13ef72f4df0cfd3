/*
 * Works out the size the scroll area asks for. sizeHint measures the held widget, grown to its
 * minimum sizes, and adds the frame; fitted then bounds that by most_, adding room for each scroll
 * bar the bound makes necessary. setMostSize asks the layout to read the hint again.
 */
#include "ui/FittingScrollArea.h"

#include <QScrollBar>

FittingScrollArea::FittingScrollArea(QWidget *parent)
    : QScrollArea(parent)
    , most_(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
}

void FittingScrollArea::setMostSize(QSize size) {
    if (size == most_) return;
    most_ = size;
    updateGeometry();
}

QSize FittingScrollArea::fitted(QSize whole, QSize most, QSize scrollBars) {
    // Contents cut in one direction scroll with a bar across the other, which may then cut them there.
    QSize asked = whole;
    // Two passes are needed because one bar can force the other. With whole 390x200, most 400x150
    // and bars 15x15, pass one gives 405x200. Pass two sees the width cut and gives 405x215, which
    // is bounded to 400x150.
    for (int pass = 0; pass < 2; ++pass) {
        const bool cutHeight = asked.height() > most.height();
        const bool cutWidth = asked.width() > most.width();
        asked = whole + QSize(cutHeight ? scrollBars.width() : 0, cutWidth ? scrollBars.height() : 0);
    }
    return asked.boundedTo(most);
}

QSize FittingScrollArea::sizeHint() const {
    const QWidget *contents = widget();
    if (!contents) return QScrollArea::sizeHint().boundedTo(most_);
    const int frame = 2 * frameWidth();
    const QSize whole =
        contents->sizeHint().expandedTo(contents->minimumSizeHint()).expandedTo(contents->minimumSize()) +
        QSize(frame, frame);
    return fitted(whole, most_,
                  {verticalScrollBar()->sizeHint().width(), horizontalScrollBar()->sizeHint().height()});
}
