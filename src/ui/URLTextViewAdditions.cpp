#include "ui/URLTextViewAdditions.h"

#include "ui/LinkHandler.h"

#include <QTextCursor>
#include <QTextDocument>

namespace urltextviewadditions {
QUrl addressForWord(const QString &word) {
    QString address;
    const qsizetype separator = word.indexOf(QLatin1String("://"));
    if (separator >= 0) {
        const QString scheme = word.left(separator);
        // Only schemes a browser should get, or the program's own; "javascript://" stays text.
        if (!(LinkHandler::isBrowserScheme(scheme) || LinkHandler::isProgramScheme(scheme))) return {};
        address = word;
    } else if (word.startsWith(QLatin1String("www."))) {
        address = QStringLiteral("http://") + word;
    } else if (word.startsWith(QLatin1String("ftp."))) {
        address = QStringLiteral("ftp://") + word;
    } else if (word.startsWith(QLatin1String("gopher."))) {
        address = QStringLiteral("gopher://") + word;
    } else if (word.startsWith(QLatin1String("mailto:"))) {
        address = word;
    } else {
        return {};
    }
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

void detectURLs(QTextDocument *document, const QColor &color, LinkScope scope) {
    if (!document) return;
    const QString text = document->toPlainText();
    // Every link goes in within one edit: a view lays the document out again once for all of them, not
    // once for each (which, over a long text of addresses, froze the window for many seconds).
    QTextCursor cursor(document);
    bool editing = false;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !text.at(i).isSpace())
            ++i;
        if (i == start) continue;
        const QUrl url = addressForWord(text.mid(start, i - start));
        if (url.isEmpty()) continue;
        if (scope == LinkScope::BrowserOnly && !LinkHandler::isBrowserScheme(url.scheme())) continue;
        if (!editing) {
            cursor.beginEditBlock();
            editing = true;
        }
        cursor.setPosition(int(start));
        cursor.setPosition(int(i), QTextCursor::KeepAnchor);
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(url.toString(QUrl::FullyEncoded));
        link.setForeground(color);
        cursor.mergeCharFormat(link);
    }
    if (editing) cursor.endEditBlock();
}
} // namespace urltextviewadditions
