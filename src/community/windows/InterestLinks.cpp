/*
 * Builds and reads the interest links and the HTML documents they sit in. linkFor writes the link
 * that interestFromUrl reads back, anchors joins escaped links for a list of interests, and
 * document wraps a body in the shared style sheet.
 */
#include "community/windows/InterestLinks.h"

namespace interestlinks {

namespace {
const QString kScheme = QStringLiteral("orvo");
const QString kHost = QStringLiteral("ShowInterest");
} // namespace

QString linkFor(const QString &interest) {
    QString query = QString::fromLatin1(QUrl::toPercentEncoding(interest, " "));
    query.replace(QLatin1Char(' '), QLatin1Char('+'));
    return kScheme + QStringLiteral("://") + kHost + QLatin1Char('?') + query;
}

std::optional<QString> interestFromUrl(const QUrl &url) {
    // Only the host is checked, not the scheme.
    if (url.host().compare(kHost, Qt::CaseInsensitive) != 0) return std::nullopt;
    // The query is read still encoded, so an encoded plus stays %2B until after every "+" has
    // become a blank.
    QString query = url.query(QUrl::FullyEncoded);
    query.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(query.toUtf8());
}

QString anchors(const QStringList &interests, bool skipHidden,
                const std::function<bool(const QString &)> &isMine) {
    QStringList links;
    for (const QString &interest : interests) {
        if (skipHidden && interest.startsWith(QLatin1Char('-'))) continue;
        // isMine is called only when it holds a target; otherwise no anchor gets the class.
        const QString cls = isMine && isMine(interest) ? QStringLiteral(" class=\"myInterest\"") : QString();
        links << QStringLiteral("<a%1 href=\"%2\">%3</a>")
                     .arg(cls, linkFor(interest).toHtmlEscaped(), interest.toHtmlEscaped());
    }
    return links.join(QStringLiteral(", "));
}

QString document(const QString &body) {
    return QStringLiteral("<html><head><style type=\"text/css\">body { margin: 0px; margin: 0px; } "
                          "a { text-decoration: none; } a.myInterest { font-weight: bold; }</style></head>"
                          "<body>") +
           body + QStringLiteral("</body></html>");
}

} // namespace interestlinks
