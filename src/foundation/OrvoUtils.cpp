#include "foundation/OrvoUtils.h"

#include <algorithm>
#include <limits>

#include "foundation/CodePages.h"
#include "foundation/URLEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace orvoutils {
namespace {

// UTF-8 bytes of the character starting at i; a lone surrogate counts as its 3-byte replacement.
qsizetype utf8Bytes(const QString &text, qsizetype i) {
    const char16_t u = text.at(i).unicode();
    if (u < 0x80) return 1;
    if (u < 0x800) return 2;
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) return 4;
    return 3;
}

bool startsPair(const QString &text, qsizetype i) {
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
}

// Control characters, line and paragraph separators, and the marks, embeddings, overrides and isolates
// that change the direction of the text around them.
bool isRemovedFromNames(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isCollapsible(char16_t c) {
    return (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x5F) ||
           (c >= 0x7B && c <= 0x7E);
}

} // namespace

QString stringWithDataBestEncoding(const QByteArray &data) {
    if (auto text = codepages::decodeUtf8(data)) return *text;
    if (auto text = codepages::decodeWindows1252(data)) return *text;
    if (auto text = codepages::decodeWindows1250(data)) return *text;
    if (auto text = codepages::decodeAscii(data)) return *text;
    return codepages::decodeWindows1252Lenient(data);
}

QString stringWithURLEncodedData(const QByteArray &data) {
    return stringWithDataBestEncoding(urlencoding::urlDecode(data));
}

qsizetype utf8Length(const QString &text) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = utf8Bytes(text, i);
        bytes += n;
        if (n == 4) ++i;
    }
    return bytes;
}

QString truncateToUTF8Length(const QString &text, qsizetype n) {
    // Walk whole characters (a surrogate pair is one) while both budgets hold.
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype units = startsPair(text, end) ? 2 : 1;
        const qsizetype more = utf8Bytes(text, end);
        if (end + units > n || bytes + more > n) break;
        bytes += more;
        end += units;
    }
    return text.left(end);
}

QString truncateToLength(const QString &text, qsizetype n) {
    if (n <= 0) return QString();
    if (text.size() <= n) return text;
    // Cutting between the halves of a pair drops the whole pair.
    return text.left(startsPair(text, n - 1) ? n - 1 : n);
}

qsizetype maxOutsideTextLength(OutsideText kind) {
    switch (kind) {
    case OutsideText::DisplayName:
        return kMaxDisplayNameLength;
    case OutsideText::OneLine:
        return kMaxOneLineTextLength;
    case OutsideText::Address:
        return kMaxAddressLength;
    case OutsideText::SeveralLines:
        break;
    }
    return kMaxSeveralLinesLength;
}

QString cleanUpOutsideText(const QString &text, OutsideText kind, bool *wasCut) {
    const qsizetype most = maxOutsideTextLength(kind);
    const bool keepsLines = kind == OutsideText::SeveralLines;
    const bool collapses = kind == OutsideText::DisplayName;
    QString out;
    out.reserve(std::min(text.size(), most));
    bool haveLast = false;
    char16_t last = 0;
    bool cut = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool isLineBreak = c == u'\n' || c == u'\t';
        if (isRemovedFromNames(c) && !(keepsLines && isLineBreak)) continue;
        if (collapses && haveLast && c == last && isCollapsible(c)) continue;
        const qsizetype units = startsPair(text, i) ? 2 : 1;
        if (out.size() + units > most) {
            cut = true;
            break;
        }
        out.append(QStringView(text).mid(i, units));
        i += units - 1;
        last = c;
        haveLast = true;
    }
    if (wasCut) *wasCut = cut;
    return out;
}

QString cleanUpDisplayName(const QString &text, bool *wasCut) {
    return cleanUpOutsideText(text, OutsideText::DisplayName, wasCut);
}

QString tempFilePath() {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QString folder = QDir(QDir::tempPath()).absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = QStringLiteral("orvo.");
        for (int k = 0; k < 8; ++k)
            name.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]));
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray native = QFile::encodeName(path);
        if (native.size() > 255) return QString();
        // Created here, exclusively and private, so nobody can slip a file or link in under the name.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return path;
        const QFileInfo taken(path);
        if (!taken.exists() && !taken.isSymLink()) return QString(); // not a name clash: give up
    }
    return QString();
}

qint32 decimalValue(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1) break;
    }
    if (negative) value = -value;
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), value,
                         qint64(std::numeric_limits<qint32>::max())));
}

} // namespace orvoutils
