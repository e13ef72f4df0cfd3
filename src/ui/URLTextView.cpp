/*
 * Tracks a press on a link and opens its address only if the release lands in the same run. A
 * press stores the run's href and range and colours it pressed; moves recolour it on leaving or
 * re-entering; the release restores the released colour and clears tracking before opening.
 * Untracked events go to QTextEdit.
 */
#include "ui/URLTextView.h"

#include "platform/Log.h"
#include "ui/HandCursor.h"
#include "ui/LinkColors.h"
#include "ui/LinkHandler.h"
#include "ui/LongWordWrapping.h"
#include "ui/ReadableColors.h"

#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>

URLTextView::URLTextView(QWidget *parent)
    : QTextEdit(parent)
    , wrapping_(new LongWordWrapping(*this)) {
    viewport()->setMouseTracking(true);
    // Logged once per process: only the first view finding the image missing runs the static's
    // initialiser.
    if (!handcursor::loadedFromImage()) {
        static const bool logged = [] {
            Log::line(QStringLiteral("failed to load hand cursor"));
            return true;
        }();
        Q_UNUSED(logged);
    }
}

void URLTextView::setDocument(QTextDocument *document) {
    QTextEdit::setDocument(document);
    wrapping_->follow();
}

QString URLTextView::linkAt(const QPoint &viewportPoint, int *runStart, int *runEnd) const {
    const QString href = anchorAt(viewportPoint);
    if (href.isEmpty()) return {};
    const int position = cursorForPosition(viewportPoint).position();
    // The run is the stretch of characters around the click whose link value is the same.
    auto hrefAt = [this](int pos) {
        QTextCursor probe(document());
        probe.setPosition(pos);
        probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        return probe.charFormat().anchorHref();
    };
    // characterCount includes the closing paragraph separator, hence the minus one; a probe at pos
    // reads the character right after pos.
    const int length = document()->characterCount() - 1;
    int start = qMin(position, length - 1);
    if (start < 0) return {};
    // A click past the middle of a link's last character yields the position after it. Example:
    // link over 4 to 7, click gives 8; 8 is not link but 7 is, so start becomes 7.
    if (hrefAt(start) != href && start > 0 && hrefAt(start - 1) == href) --start;
    if (hrefAt(start) != href) return {};
    int end = start;
    while (start > 0 && hrefAt(start - 1) == href)
        --start;
    // end stops on the first character outside, so the range is half-open: 4 to 8 above.
    while (end < length && hrefAt(end) == href)
        ++end;
    if (runStart) *runStart = start;
    if (runEnd) *runEnd = end;
    return href;
}

bool URLTextView::insideTrackedRun(const QPoint &viewportPoint) const {
    int start = 0;
    int end = 0;
    // A matching href alone is not enough: another link to the same address has another range.
    return linkAt(viewportPoint, &start, &end) == trackedLink_ && start == runStart_ && end == runEnd_;
}

void URLTextView::colourRun(const QColor &color) {
    QTextCursor cursor(document());
    cursor.setPosition(runStart_);
    cursor.setPosition(runEnd_, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setForeground(readablecolors::readableOn(color, palette().color(QPalette::Base)));
    cursor.mergeCharFormat(format);
}

void URLTextView::mousePressEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    // Other buttons never start tracking and go to QTextEdit.
    const QString href = event->button() == Qt::LeftButton || event->button() == Qt::RightButton
                             ? linkAt(point, &runStart_, &runEnd_)
                             : QString();
    if (href.isEmpty()) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    trackedLink_ = href;
    highlighted_ = true;
    colourRun(linkcolors::pressedRun());
    event->accept();
}

void URLTextView::mouseMoveEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    if (!isTracking()) {
        viewport()->setCursor(anchorAt(point).isEmpty() ? QCursor(Qt::IBeamCursor) : handcursor::cursor());
        QTextEdit::mouseMoveEvent(event);
        return;
    }
    const bool inside = insideTrackedRun(point);
    if (inside && !highlighted_) {
        colourRun(linkcolors::pressedRun());
        highlighted_ = true;
    } else if (!inside && highlighted_) {
        colourRun(linkcolors::releasedRun());
        highlighted_ = false;
    }
    event->accept();
}

void URLTextView::mouseReleaseEvent(QMouseEvent *event) {
    if (!isTracking()) {
        QTextEdit::mouseReleaseEvent(event);
        return;
    }
    const bool inside = insideTrackedRun(event->position().toPoint());
    const QString href = trackedLink_;
    colourRun(linkcolors::releasedRun());
    trackedLink_.clear();
    highlighted_ = false;
    event->accept();
    // Opening comes after the reset, so the view no longer tracks while the handler runs.
    if (inside) LinkHandler::showUrl(QUrl(href));
}
