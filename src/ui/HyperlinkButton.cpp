/*
 * Draws a flat button as a link and sizes it to its title. Each colour, font and size setter
 * reruns configAsURLLink, which sets the font and refits the geometry to the measured title.
 * Layout hints cap that width at a count of average characters. paintEvent picks a readable
 * colour, elides a title that does not fit, and passes the tip the whole title.
 */
#include "ui/HyperlinkButton.h"

#include "ui/HandCursor.h"
#include "ui/LinkColors.h"
#include "ui/LinkHandler.h"
#include "ui/ReadableColors.h"
#include "ui/ReadableTextKeeper.h"
#include "ui/SystemFonts.h"

#include <QMetaMethod>
#include <QPainter>
#include <QtMath>
#include <algorithm>

namespace {
// Pixels of room on each side of the title; the height adds it once.
constexpr int kTitleMargin = 2;
}

HyperlinkButton::HyperlinkButton(QWidget *parent)
    : QPushButton(parent)
    , textColor_(linkcolors::text())
    , highlightColor_(linkcolors::highlight())
    , fontSize_(systemfonts::smallSystemFontSize()) {
    setFlat(true);
    // Flat: what is painted behind the button shows around the title, which must read on it.
    ReadableTextKeeper::of(*this);
}

void HyperlinkButton::awakeFromNib() {
    configAsURLLink();
    setCursor(handcursor::cursor());
    if (QWidget *w = window()) w->setMouseTracking(true);
    // The default receiver is added only when nothing is connected to clicked, so a button wired
    // elsewhere does not also open its address, and a second call adds no duplicate.
    if (!isSignalConnected(QMetaMethod::fromSignal(&QAbstractButton::clicked)))
        connect(this, &QAbstractButton::clicked, this, [this] { gotoURL(); });
}

void HyperlinkButton::setTextColor(const QColor &color) {
    textColor_ = color;
    configAsURLLink();
}

void HyperlinkButton::setHighlightColor(const QColor &color) {
    highlightColor_ = color;
    configAsURLLink();
}

void HyperlinkButton::setLinkFont(const QFont &font) {
    font_ = font;
    configAsURLLink();
}

void HyperlinkButton::setFontSize(qreal size) {
    fontSize_ = size;
    configAsURLLink();
}

QUrl HyperlinkButton::url() const {
    if (!url_.isEmpty()) return url_;
    // StrictMode rejects a title with characters invalid in an address. A title without a scheme,
    // such as a plain word, gives an empty address.
    const QUrl fromTitle(text(), QUrl::StrictMode);
    return fromTitle.isValid() && !fromTitle.scheme().isEmpty() ? fromTitle : QUrl();
}

void HyperlinkButton::setTitleAsLink(const QString &title) {
    update();
    setText(title);
    configAsURLLink();
}

QFont HyperlinkButton::linkFont() const {
    return font_ ? *font_ : systemfonts::systemFont(fontSize_);
}

int HyperlinkButton::fittedWidth() const {
    // Rounded up: a title a fraction of a pixel wider than its room would be elided.
    return qCeil(QFontMetricsF(linkFont()).horizontalAdvance(text().left(kMostDrawnCharacters))) +
           2 * kTitleMargin;
}

int HyperlinkButton::fittedHeight() const {
    return QFontMetrics(linkFont()).height() + kTitleMargin;
}

QSize HyperlinkButton::hintFor(int characters) const {
    // With a fitted width of 500 and an average character of 7, sizeHint gives min(500, 7*64+4) =
    // 452 and the minimum gives min(500, 7*4+4) = 32.
    int width =
        std::min(fittedWidth(), QFontMetrics(linkFont()).averageCharWidth() * characters + 2 * kTitleMargin);
    if (maxWidth_ != 0) width = std::min(width, maxWidth_);
    return {width, fittedHeight()};
}

QSize HyperlinkButton::sizeHint() const {
    return hintFor(kWidestHintCharacters);
}

QSize HyperlinkButton::minimumSizeHint() const {
    return hintFor(kNarrowestCharacters);
}

void HyperlinkButton::configAsURLLink() {
    setFont(linkFont());
    const QRect old = geometry();
    const int fittedHeight = this->fittedHeight();
    int width = fittedWidth();
    if (maxWidth_ != 0 && maxWidth_ < width) width = maxWidth_;
    // A centred button keeps its old centre: an old x of 100 and width of 80 with a new width of
    // 40 give an x of 120.
    if (alignment_ & Qt::AlignHCenter)
        setGeometry(old.x() + old.width() / 2 - width / 2, old.y(), width, fittedHeight);
    else if (alignment_ & Qt::AlignRight)
        setGeometry(old.x() + old.width() - width, old.y(), width, fittedHeight);
    else
        setGeometry(old.x(), old.y(), fittedWidth(), fittedHeight);
    update();
}

bool HyperlinkButton::gotoURL() {
    const QUrl address = url();
    // An empty address opens nothing and returns false; otherwise the link handler's result is
    // returned.
    return !address.isEmpty() && LinkHandler::openInBrowser(address);
}

void HyperlinkButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(linkFont());
    // The pressed or the link colour, adjusted to read against the background the keeper tracks.
    painter.setPen(readablecolors::readableOn(isDown() ? highlightColor_ : textColor_,
                                              ReadableTextKeeper::of(*this).background()));
    const QRect area = rect().adjusted(kTitleMargin, 0, -kTitleMargin, 0);
    // Elided only when the button is narrower than its fitted width (a maximum width, a squeezed row).
    const QString head = text().left(kMostDrawnCharacters);
    const QString title = width() >= fittedWidth()
                              ? head
                              : painter.fontMetrics().elidedText(head, Qt::ElideRight, area.width());
    painter.drawText(area, int(alignment_ | Qt::AlignVCenter), title);
    // The tip shows the whole title only while the drawn text differs from it, which includes a
    // title longer than kMostDrawnCharacters.
    tip_.follow(*this, text(), title != text());
}
