/*
 * Turns one received message's text into a command word and key/value fields: the first
 * CRLF-separated piece becomes the upper-cased command, and every later line is kept undecoded
 * while each line holding a colon also yields a field. Lookups go through value and intValue.
 */
#include "protocols/DTSMessage.h"

#include "foundation/OrvoUtils.h"
#include "foundation/URLEncoding.h"

#include <limits>

namespace {
// Most values (numbers, addresses) carry nothing to decode.
bool needsDecoding(const QString &raw) {
    return raw.contains(QLatin1Char('%')) || raw.contains(QLatin1Char('+')) || raw.contains(QChar(0));
}
} // namespace

DTSMessage DTSMessage::parse(const QString &text) {
    DTSMessage message;
    QStringList pieces = text.split(QStringLiteral("\r\n"));
    message.command_ = pieces.isEmpty() ? QString() : pieces.takeFirst().toUpper();
    message.lines_ = pieces;
    message.fields_.reserve(pieces.size());
    for (const QString &line : std::as_const(message.lines_)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A line without a colon stays in lines() but yields no field.
        if (colon < 0) continue;
        const qsizetype end = line.indexOf(QLatin1Char(':'), colon + 1);
        // The value stops at the next colon, so "key:a:b" gives key "key" and value "a"; the key
        // keeps its case.
        const QString raw = line.mid(colon + 1, end < 0 ? -1 : end - colon - 1);
        if (!needsDecoding(raw)) {
            message.fields_.append({line.left(colon), raw});
            continue;
        }
        // A value that is not UTF-8 once decoded still reads, through the fall-back encodings.
        const std::optional<QString> value = urlencoding::urlDecode(raw);
        message.fields_.append(
            {line.left(colon), value ? *value : orvoutils::stringWithURLEncodedData(raw.toUtf8())});
    }
    return message;
}

std::optional<QString> DTSMessage::value(QStringView key) const {
    // Scanning from the back makes a repeated key answer with its last value: lines "a:1" then
    // "A:2" give "2" for "a".
    for (auto it = fields_.crbegin(); it != fields_.crend(); ++it)
        if (it->key.compare(key, Qt::CaseInsensitive) == 0) return it->value;
    return std::nullopt;
}

int DTSMessage::intValue(QStringView key, int fallback) const {
    const std::optional<QString> text = value(key);
    // A present but non-numeric value gives 0, not fallback.
    return text ? intFromText(*text) : fallback;
}

int DTSMessage::intFromText(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    qint64 magnitude = 0;
    // Capping the magnitude at INT_MAX + 1 keeps long digit runs from overflowing qint64 and lets
    // "-2147483648" come out exact, while "+2147483648" clamps to 2147483647.
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        magnitude = std::min(limit, magnitude * 10 + (text[i].unicode() - '0'));
    const qint64 value = negative ? -magnitude : magnitude;
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
