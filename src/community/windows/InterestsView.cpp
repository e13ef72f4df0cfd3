#include "community/windows/InterestsView.h"

#include "community/windows/InterestLinks.h"

#include "ui/ReadableColors.h"
#include "ui/SystemFonts.h"

#include <QEvent>

InterestsView::InterestsView(QWidget *parent)
    : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setFont(systemfonts::smallSystemFont());
    setFrameShape(QFrame::NoFrame);
    // An interest of one long word breaks where it must rather than running past the view.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    connect(this, &QTextBrowser::anchorClicked, this, &InterestsView::linkClicked);
    readablecolors::keepReadable(*this, QPalette::Link);
}

void InterestsView::loadDocument(const QString &html) {
    html_ = html;
    showDocument();
}

void InterestsView::changeEvent(QEvent *event) {
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && palette().color(QPalette::Link) != shownLinkColor_)
        showDocument();
}

void InterestsView::showDocument() {
    // A document's links take the application's link colour as it is read, whatever the view's palette:
    // the view's is given as the document's own style.
    shownLinkColor_ = palette().color(QPalette::Link);
    document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(shownLinkColor_.name()));
    setHtml(html_);
}

void InterestsView::linkClicked(const QUrl &url) {
    const std::optional<QString> interest = interestlinks::interestFromUrl(url);
    if (interest && handler_) handler_(*interest);
}
