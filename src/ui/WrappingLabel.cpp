/*
 * Lays out and paints the label's text itself with QTextLayout, so that its size hints and its
 * drawing break the lines in the same places. laidOutText caps the text and converts its newlines.
 * layOut breaks that text into at most mostLines_ lines and answers their height. heightForWidth
 * keeps that height by width and text, while sizeHint, shownLines and paintEvent each build a
 * fresh layout through the same two steps. At the line limit, lineText turns the last line into
 * the rest of the text with an ellipsis, and paintEvent tells the tool tip whether the drawn text
 * is cut.
 */
#include "ui/WrappingLabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

WrappingLabel::WrappingLabel(QWidget *parent)
    : PlainLabel(parent) {
    // It wraps, as whoever asks the label learns; the wrapping itself is done here.
    setWordWrap(true);
}

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent)
    : WrappingLabel(parent) {
    // The cached height is keyed on the text as well as the width, so a new text is measured again
    // without clearing measuredWidth_.
    setText(text);
}

void WrappingLabel::setMostLines(int lines) {
    // A negative count becomes 0, which means no limit. measuredWidth_ is reset because the cache
    // key holds the width and the text but not the line limit.
    mostLines_ = std::max(lines, 0);
    measuredWidth_ = -1;
    updateGeometry();
    update();
}

QString WrappingLabel::laidOutText() const {
    // The text is cut to kMostLaidOutCharacters before any layout, so a huge text costs no more
    // than 8192 characters of work; text() itself stays whole.
    QString laid = text().left(kMostLaidOutCharacters);
    // The layout breaks lines only at a line separator.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return laid;
}

int WrappingLabel::layOut(QTextLayout &layout, int textWidth) const {
    // Only the horizontal part of the alignment reaches the layout, made visual so that leading
    // and trailing follow the layout direction; paintEvent applies the vertical part.
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    const qreal leading = fontMetrics().leading();
    qreal height = 0;
    layout.beginLayout();
    // With mostLines_ at 0 the loop runs until createLine gives an invalid line, that is, until
    // the text is used up. Otherwise it stops after mostLines_ lines even when text is left, which
    // is how isCut and lineText find leftover text.
    for (int n = 0; mostLines_ == 0 || n < mostLines_; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width is kept at 1 or more, so a label narrower than its edges still lays out.
        line.setLineWidth(std::max(textWidth, 1));
        line.setPosition(QPointF(0, height));
        height += line.height() + leading;
    }
    layout.endLayout();
    // Leading is added after every line but belongs only between lines, so one is taken off the
    // end: three lines of 15 with a leading of 2 give 51 - 2 = 49. With no lines the answer is 0.
    return int(std::ceil(height - (layout.lineCount() > 0 ? leading : 0)));
}

QString WrappingLabel::lineText(const QTextLayout &layout, int index, int textWidth) const {
    const QTextLine line = layout.lineAt(index);
    const QString &laid = layout.text();
    // Only the last line that mostLines_ allows is elided, and only when laid-out text remains
    // after it. With mostLines_ at 0, index + 1 is never 0, so no line is elided.
    const bool more = index + 1 == mostLines_ && line.textStart() + line.textLength() < laid.size();
    if (!more) return laid.mid(line.textStart(), line.textLength());
    QString rest = laid.mid(line.textStart());
    // The rest can run over several paragraphs, so its separators become spaces and the elided
    // line reads as running text.
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    // What follows on later lines shows as an ellipsis.
    const QString elided = fontMetrics().elidedText(rest, Qt::ElideRight, std::max(textWidth, 1));
    // elidedText adds an ellipsis only when the rest does not fit. When it does fit, for example
    // after a line separator, one is added anyway so the line still shows that more follows.
    return elided.endsWith(QChar(0x2026)) ? elided : elided + QChar(0x2026);
}

int WrappingLabel::edges() const {
    return 2 * (margin() + frameWidth());
}

int WrappingLabel::heightForWidth(int width) const {
    // An empty text still answers one line's height plus edges, the same height as
    // minimumSizeHint.
    if (text().isEmpty()) return fontMetrics().height() + edges();
    const int textWidth = width - edges();
    // The layout runs again only when the width or the text differs from the last call, or after
    // setMostLines has cleared the width; the mutable members let this const query keep the cache.
    if (textWidth != measuredWidth_ || text() != measuredText_) {
        QTextLayout layout(laidOutText());
        measuredHeight_ = layOut(layout, textWidth);
        measuredWidth_ = textWidth;
        measuredText_ = text();
    }
    return measuredHeight_ + edges();
}

QSize WrappingLabel::sizeHint() const {
    const int most = fontMetrics().averageCharWidth() * kWidestHintCharacters;
    int width = most;
    if (!text().isEmpty()) {
        // As wide as its widest line, when that is narrower than the most.
        QTextLayout layout(laidOutText());
        // Laying out at the widest allowed width finds the widest line. A short word gives its own
        // width, and a long paragraph is held to 48 average characters.
        layOut(layout, most);
        width = std::min(int(std::ceil(layout.maximumWidth())), most);
    }
    return {width + edges(), heightForWidth(width + edges())};
}

QSize WrappingLabel::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * kNarrowestCharacters + edges(),
            fontMetrics().height() + edges()};
}

QRect WrappingLabel::textArea() const {
    const int m = margin();
    // contentsRect already leaves out the frame; the margin is then taken from each side.
    return contentsRect().adjusted(m, m, -m, -m);
}

QStringList WrappingLabel::shownLines() const {
    const QString laid = laidOutText();
    QTextLayout layout(laid);
    // Uses the same width and lineText as paintEvent, so the lines answered are the lines drawn,
    // ellipsis included.
    layOut(layout, textArea().width());
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i)
        lines << lineText(layout, i, textArea().width());
    return lines;
}

bool WrappingLabel::isCut(const QTextLayout &layout, int height, const QRect &area) const {
    const int count = layout.lineCount();
    if (count == 0) return false;
    const QTextLine last = layout.lineAt(count - 1);
    // The end of the last line is compared with text() and not with the laid-out text, so the line
    // limit and the 8192-character cap both count as cut. Lines taller than the area count as cut
    // too.
    return last.textStart() + last.textLength() < text().size() || height > area.height();
}

void WrappingLabel::paintEvent(QPaintEvent *event) {
    if (text().isEmpty()) {
        // An empty text leaves all drawing, frame included, to the base class and tells the tip
        // nothing is cut.
        PlainLabel::paintEvent(event);
        tip_.follow(*this, text(), false);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = textArea();
    QTextLayout layout(laidOutText());
    const int height = layOut(layout, area.width());
    tip_.follow(*this, text(), isCut(layout, height, area));
    int top = area.top();
    if (alignment() & Qt::AlignVCenter)
        top += (area.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += area.height() - height;
    painter.setPen(palette().color(foregroundRole()));
    painter.setClipRect(area);
    // When the lines are taller than the area, a centred or bottom-aligned top would rise above
    // the area. The max holds the first line in view, and the clip hides what overflows at the
    // bottom.
    const QPointF origin(area.left(), std::max(top, area.top()));
    const int count = layout.lineCount();
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout.lineAt(i);
        // The last allowed line is drawn as a string so that it can carry lineText's ellipsis. Its
        // rect spans the area's full width, so the horizontal alignment flag places it.
        if (i + 1 == mostLines_) {
            const QRectF rect = line.naturalTextRect().translated(origin);
            painter.drawText(
                QRectF(area.left(), rect.top(), area.width(), line.height()),
                int(QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask),
                lineText(layout, i, area.width()));
        } else {
            // Other lines draw straight from the layout at the shared origin, with their offsets
            // set by the text option's alignment.
            line.draw(&painter, origin);
        }
    }
}
