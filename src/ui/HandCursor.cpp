/*
 * Builds the hand cursor once, in a function-local static: the resource image with hot spot (5,
 * 0), or the pointing hand when that image fails to load. Both accessors read that one state.
 */
#include "ui/HandCursor.h"

#include <QPixmap>

namespace {
struct HandCursorState {
    bool fromImage = false;
    QCursor cursor;
    HandCursorState() {
        const QPixmap image(QStringLiteral(":/images/HandCursor.png"));
        fromImage = !image.isNull();
        cursor = fromImage ? QCursor(image, 5, 0) : QCursor(Qt::PointingHandCursor);
    }
};

const HandCursorState &state() {
    static const HandCursorState handCursor;
    return handCursor;
}
} // namespace

namespace handcursor {
const QCursor &cursor() {
    return state().cursor;
}
bool loadedFromImage() {
    return state().fromImage;
}
} // namespace handcursor
