/*
 * Parses HTTP requests out of a growing byte buffer and reads the two body forms. read consumes
 * bytes only once a head and its whole Content-Length body are in, so a server can call it again
 * after every read. expectsContinue looks at the same head without consuming it. formFields and
 * multipartParts work on a body that has already been read, and multipartParts uses
 * headerParameter to pick the boundary and the part names out of header values.
 */
#include "standin/HttpRequest.h"

namespace {
// A header parameter such as boundary="x" or name=x; nullopt when absent.
std::optional<QByteArray> headerParameter(const QByteArray &header, const QByteArray &name) {
    for (const QByteArray &piece : header.split(';')) {
        const QByteArray item = piece.trimmed();
        const qsizetype eq = item.indexOf('=');
        // The item's name is lower-cased before it is compared with name, and the first match
        // wins.
        if (eq < 0 || item.left(eq).trimmed().toLower() != name) continue;
        QByteArray value = item.mid(eq + 1).trimmed();
        // One pair of surrounding quotes is stripped: boundary="ab" gives ab, while a lone " stays
        // as it is.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

constexpr char kHeadEnd[] = "\r\n\r\n";
constexpr qsizetype kHeadEndSize = 4;
} // namespace

QByteArray HttpRequest::formDecode(QByteArray bytes) {
    bytes.replace('+', ' ');
    return QByteArray::fromPercentEncoding(bytes);
}

QList<QPair<QByteArray, QByteArray>> HttpRequest::formFields() const {
    QList<QPair<QByteArray, QByteArray>> fields;
    // An empty body gives no fields rather than one empty pair.
    if (body.isEmpty()) return fields;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        // A pair without "=" is a name with an empty value, so "a&b=1" gives (a, empty) and (b,
        // 1).
        if (eq < 0)
            fields.append({formDecode(pair), QByteArray()});
        else
            fields.append({formDecode(pair.left(eq)), formDecode(pair.mid(eq + 1))});
    }
    return fields;
}

std::optional<QList<HttpRequest::FormPart>> HttpRequest::multipartParts() const {
    const QByteArray type = header("content-type");
    if (!type.trimmed().toLower().startsWith("multipart/form-data")) return std::nullopt;
    const auto boundary = headerParameter(type, "boundary");
    if (!boundary || boundary->isEmpty()) return std::nullopt;
    const QByteArray delimiter = "--" + *boundary;
    qsizetype pos = body.indexOf(delimiter);
    // The body must open with the first delimiter; a body with a preamble, or with no delimiter at
    // all, is rejected.
    if (pos != 0) return std::nullopt;
    QList<FormPart> parts;
    for (;;) {
        pos += delimiter.size();
        // After each delimiter comes either "--", which ends the body with the parts read so far,
        // or CRLF and the headers of a part.
        if (body.mid(pos, 2) == "--") return parts; // closing delimiter
        if (body.mid(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        const qsizetype headersEnd = body.indexOf(kHeadEnd, pos);
        if (headersEnd < 0) return std::nullopt;
        // A part's data runs up to the CRLF before the next delimiter; for example with boundary
        // b, "--b\r\nH: v\r\n\r\nxy\r\n--b--" has the data "xy".
        const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + kHeadEndSize);
        if (next < 0) return std::nullopt;
        FormPart part;
        // Splitting on LF leaves a CR at each line end, which trimmed removes; lines without a
        // colon are skipped.
        for (const QByteArray &line : body.mid(pos, headersEnd - pos).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = trimmed.left(colon).trimmed().toLower();
            const QByteArray value = trimmed.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = headerParameter(value, "name").value_or(QByteArray());
                part.fileName = headerParameter(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        part.data = body.mid(headersEnd + kHeadEndSize, next - headersEnd - kHeadEndSize);
        parts.append(part);
        // pos moves past the CRLF onto the next delimiter, which the next pass then skips.
        pos = next + 2;
    }
}

HttpRequest::ReadStatus HttpRequest::read(QByteArray &buffer, HttpRequest &request, QString &error) {
    // This is checked before the head is searched, so a head that never ends cannot make the
    // buffer grow past the limit unnoticed.
    if (buffer.size() > kMaxRequestBytes) {
        error = QStringLiteral("request larger than %1 bytes").arg(kMaxRequestBytes);
        return ReadStatus::Malformed;
    }
    const qsizetype headersEnd = buffer.indexOf(kHeadEnd);
    if (headersEnd < 0) return ReadStatus::Incomplete;
    HttpRequest parsed;
    // Lines split on LF keep their CR; the trimming of the request line and of the header parts
    // removes it.
    const QList<QByteArray> lines = buffer.left(headersEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        error = QStringLiteral("malformed request line: %1").arg(QString::fromLatin1(lines.value(0)));
        return ReadStatus::Malformed;
    }
    parsed.method = requestLine[0];
    const QByteArray target = requestLine[1];
    const qsizetype question = target.indexOf('?');
    parsed.path = question < 0 ? target : target.left(question);
    parsed.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // colon > 0 skips lines without a header name, and a repeated header keeps its last value.
        if (colon > 0)
            parsed.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                  lines[i].mid(colon + 1).trimmed());
    }
    if (parsed.headers.contains("transfer-encoding")) {
        error = QStringLiteral("chunked request bodies are not expected");
        return ReadStatus::Malformed;
    }
    bool ok = true;
    // Without a Content-Length header, the body is empty.
    const qlonglong length = parsed.headers.value("content-length", "0").toLongLong(&ok);
    if (!ok || length < 0 || length > kMaxRequestBytes) {
        error = QStringLiteral("bad content length");
        return ReadStatus::Malformed;
    }
    // The request stays Incomplete until its whole body is in; nothing is removed, so the next
    // call parses the head again.
    if (buffer.size() < headersEnd + kHeadEndSize + length) return ReadStatus::Incomplete;
    parsed.body = buffer.mid(headersEnd + kHeadEndSize, length);
    // Only this request's bytes are removed; any bytes after its body stay in buffer.
    buffer.remove(0, headersEnd + kHeadEndSize + length);
    request = std::move(parsed);
    return ReadStatus::Complete;
}

bool HttpRequest::expectsContinue(const QByteArray &buffer) {
    const qsizetype headersEnd = buffer.indexOf(kHeadEnd);
    if (headersEnd < 0) return false;
    for (const QByteArray &line : buffer.left(headersEnd).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Only the first Expect header decides.
        if (colon > 0 && line.left(colon).trimmed().toLower() == "expect")
            return line.mid(colon + 1).trimmed().toLower() == "100-continue";
    }
    return false;
}
