#include "community/windows/InterestsView.h"

#include "community/windows/InterestLinks.h"

#include "ui/SystemFonts.h"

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
}

void InterestsView::loadDocument(const QString &html) {
    setHtml(html);
}

void InterestsView::linkClicked(const QUrl &url) {
    const std::optional<QString> interest = interestlinks::interestFromUrl(url);
    if (interest && handler_) handler_(*interest);
}
