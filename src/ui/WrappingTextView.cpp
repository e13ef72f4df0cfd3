/*
 * Shows a read-only QTextEdit that looks like a label, whose preferred height comes from measuring
 * the text's first mostLines_ wrapped lines in a separate QTextDocument. setText and palette
 * changes go through showText. showText loads the capped text, colours it with the window text
 * colour, clears the cached height and updates the tool tip. heightForWidth keeps its answer by
 * width, and setMostLines and font changes clear it. After a resize or any change to text, font or
 * line limit, followCut compares the document's height with the viewport to decide whether the
 * tool tip holds the whole text.
 */
#include "ui/WrappingTextView.h"

#include "ui/LongWordWrapping.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

WrappingTextView::WrappingTextView(QWidget *parent)
    : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // With no document margin and no frame shape the text starts at the widget's edge, and edges()
    // counts only frameWidth.
    document()->setDocumentMargin(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both scroll bars stay off; heightForWidth sets the height, and text beyond the line limit is
    // left to scrolling and the tool tip.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    new LongWordWrapping(*this);
    // Chosen with the pointer, as a label is, and passed over by Tab.
    setFocusPolicy(Qt::ClickFocus);
    setTabChangesFocus(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingTextView::setText(const QString &text) {
    // The method returns early only when the text is unchanged and already loaded; an empty
    // document is always reloaded.
    if (text == text_ && !document()->isEmpty()) return;
    text_ = text;
    showText();
}

void WrappingTextView::setMostLines(int lines) {
    // At least one line. The cache is cleared because its key is the width alone.
    mostLines_ = std::max(lines, 1);
    measuredWidth_ = -1;
    updateGeometry();
    followCut();
}

void WrappingTextView::showText() {
    // Only the first 4096 characters enter the document; text_ keeps the whole for the tool tip
    // and for isCut.
    setPlainText(text_.left(kMostLaidOutCharacters));
    // Drawn over the window's background, in its text colour.
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextCharFormat colour;
    colour.setForeground(palette().color(QPalette::WindowText));
    // The colour is merged onto every character of the loaded text, so showText has to run again
    // when the palette changes.
    all.mergeCharFormat(colour);
    measuredWidth_ = -1;
    updateGeometry();
    followCut();
}

int WrappingTextView::edges() const {
    return 2 * frameWidth();
}

int WrappingTextView::linesHeight(int textWidth) const {
    QTextDocument measured;
    measured.setDocumentMargin(0);
    measured.setDefaultFont(font());
    measured.setDefaultTextOption(document()->defaultTextOption());
    measured.setPlainText(text_.left(kMostLaidOutCharacters));
    measured.setTextWidth(std::max(textWidth, 1));
    qreal bottom = 0;
    int lines = 0;
    // Counts lines across blocks until mostLines_ is reached, with each block's top taken from the
    // document layout. With a limit of 3 and a first paragraph of two lines, the third line
    // counted is the second paragraph's first.
    for (QTextBlock block = measured.begin(); block.isValid() && lines < mostLines_; block = block.next()) {
        const qreal top = measured.documentLayout()->blockBoundingRect(block).top();
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount() && lines < mostLines_; ++i, ++lines)
            bottom = top + layout->lineAt(i).rect().bottom();
    }
    // Never less than one font line, so an empty text still has a line's height.
    return int(std::ceil(std::max(bottom, qreal(fontMetrics().height()))));
}

int WrappingTextView::heightForWidth(int width) const {
    if (width != measuredWidth_) {
        // The text width is the given width less the frame on both sides.
        measuredHeight_ = linesHeight(width - edges());
        measuredWidth_ = width;
    }
    return measuredHeight_ + edges();
}

QSize WrappingTextView::sizeHint() const {
    // The same whatever the text, so that the window's usual size does not follow the member it shows.
    const int width = fontMetrics().averageCharWidth() * kHintCharacters + edges();
    return {width, heightForWidth(width)};
}

QSize WrappingTextView::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * kNarrowestCharacters + edges(),
            fontMetrics().height() + edges()};
}

bool WrappingTextView::isCut() const {
    // The text is cut when it was capped or when the document is taller than the viewport. Half a
    // pixel is allowed for fractional layout heights.
    return text_.size() > kMostLaidOutCharacters || document()->size().height() > viewport()->height() + 0.5;
}

void WrappingTextView::followCut() {
    tip_.follow(*this, text_, isCut());
}

void WrappingTextView::resizeEvent(QResizeEvent *event) {
    QTextEdit::resizeEvent(event);
    // The base resize comes first, so the cut test sees the new viewport size.
    followCut();
}

void WrappingTextView::changeEvent(QEvent *event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measuredWidth_ = -1;
        updateGeometry();
        followCut();
    } else if (event->type() == QEvent::PaletteChange && !text_.isEmpty()) {
        // The colour sits in the character format, so a new palette needs the text loaded again;
        // an empty text has nothing to recolour.
        showText();
    }
}
