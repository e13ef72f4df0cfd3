/*
 * Parses and frames presence messages: a command line followed by key:value field lines. Values
 * are form-decoded on the way in and percent-encoded on the way out, except for dte fields.
 */
#include "standin/PresenceMessage.h"

#include "standin/HttpRequest.h"

#include <QUrl>

PresenceMessage PresenceMessage::parse(const QByteArray &text) {
    PresenceMessage message;
    const QList<QByteArray> lines = text.split('\n');
    message.command = QString::fromUtf8(lines.value(0).trimmed());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Accepts LF or CR LF endings; a line with no colon, or with one at its start, is skipped.
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        message.fields.append({QString::fromUtf8(line.left(colon)),
                               QString::fromUtf8(HttpRequest::formDecode(line.mid(colon + 1)))});
    }
    return message;
}

QByteArray PresenceMessage::framed() const {
    QByteArray out = command.toUtf8();
    for (const auto &[key, value] : fields) {
        const QByteArray encoded =
            key.startsWith(QLatin1String("dte")) ? value.toUtf8() : QUrl::toPercentEncoding(value);
        out += "\r\n" + key.toUtf8() + ':' + encoded;
    }
    return out + kTerminator;
}

QString PresenceMessage::value(const QString &key) const {
    // Searched from the end and case-insensitively, so the last duplicate wins. An absent key
    // answers empty, which only has can tell apart from an empty value.
    for (auto it = fields.crbegin(); it != fields.crend(); ++it)
        if (it->first.compare(key, Qt::CaseInsensitive) == 0) return it->second;
    return {};
}

bool PresenceMessage::has(const QString &key) const {
    return std::any_of(fields.begin(), fields.end(),
                       [&key](const auto &f) { return f.first.compare(key, Qt::CaseInsensitive) == 0; });
}
