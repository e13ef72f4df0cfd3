#include "platform/MimePart.h"

#include "foundation/URLEncoding.h"
#include "platform/MimeHeaders.h"

#include <QStringDecoder>
#include <utility>

namespace mimepart {
namespace {

using mimeheaders::Parameter;

// The name as the library reads it: the disposition's filename, else the type's name.
std::optional<QByteArray> nameOf(QByteArrayView disposition, QByteArrayView type) {
    for (const auto &[header, parameter] : {std::pair{disposition, "filename"}, std::pair{type, "name"}}) {
        const Parameter found = mimeheaders::parameter(mimeheaders::valueOf(header), parameter);
        if (found.kind == Parameter::Plain) return found.value;
        if (found.kind == Parameter::Encoded) return std::nullopt;
    }
    return QByteArray();
}

bool isTokenCharacter(char c) {
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '@':
    case ',':
    case ';':
    case ':':
    case '\\':
    case '"':
    case '/':
    case '[':
    case ']':
    case '?':
    case '=':
        return false;
    default:
        return c > ' ' && c < 127;
    }
}

bool isToken(QByteArrayView word) {
    if (word.isEmpty()) return false;
    for (const char c : word)
        if (!isTokenCharacter(c)) return false;
    return true;
}

// Whether a part of a plain type is text; nullopt when the type is not written plainly, or is one of parts
// or messages inside, which the library reads. A part without a type is text.
std::optional<bool> isTextType(QByteArrayView header) {
    if (header.isEmpty()) return true;
    const std::optional<MediaType> type = mediaTypeOf(header);
    if (!type || type->is("multipart") || type->is("message")) return std::nullopt;
    return type->is("text");
}

enum class Encoding { Identity, Base64, QuotedPrintable };

std::optional<Encoding> encodingOf(QByteArrayView header) {
    const QByteArrayView name = mimeheaders::valueOf(header).trimmed();
    const auto is = [name](const char *word) { return name.compare(word, Qt::CaseInsensitive) == 0; };
    if (header.isEmpty() || is("7bit") || is("8bit") || is("binary")) return Encoding::Identity;
    if (is("base64")) return Encoding::Base64;
    if (is("quoted-printable")) return Encoding::QuotedPrintable;
    return std::nullopt;
}

// "=XX" is the byte XX; "=" at a line's end joins the line to the next; any other "=" stands for itself.
QByteArray fromQuotedPrintable(QByteArrayView encoded) {
    using urlencoding::hexDigitValue;
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c != '=') {
            bytes += c;
        } else if (i + 1 < encoded.size() && encoded[i + 1] == '\n') {
            i += 1;
        } else if (i + 2 < encoded.size() && encoded[i + 1] == '\r' && encoded[i + 2] == '\n') {
            i += 2;
        } else if (i + 2 < encoded.size() && hexDigitValue(encoded[i + 1]) >= 0 &&
                   hexDigitValue(encoded[i + 2]) >= 0) {
            bytes += char(hexDigitValue(encoded[i + 1]) * 16 + hexDigitValue(encoded[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

// The content after the empty line, whichever line end that has.
QByteArrayView contentOf(QByteArrayView part, const Headers &headers) {
    if (!headers.ended) return {};
    const qsizetype from = headers.emptyLine + (part[headers.emptyLine] == '\r' ? 2 : 1);
    return part.sliced(from);
}
} // namespace

bool MediaType::is(const char *name) const {
    return major.compare(name, Qt::CaseInsensitive) == 0;
}

std::optional<MediaType> mediaTypeOf(QByteArrayView header) {
    const QByteArrayView value = mimeheaders::valueOf(header);
    const qsizetype semicolon = value.indexOf(';');
    const QByteArrayView type = (semicolon < 0 ? value : value.first(semicolon)).trimmed();
    const qsizetype slash = type.indexOf('/');
    if (slash < 0 || !isToken(type.first(slash)) || !isToken(type.sliced(slash + 1))) return std::nullopt;
    return MediaType{type.first(slash), type.sliced(slash + 1)};
}

Headers headersOf(QByteArrayView part) {
    Headers headers;
    const mimeheaders::Block block = mimeheaders::blockOf(part);
    headers.emptyLine = block.emptyLine;
    headers.ended = block.ended;
    const mimeheaders::Found found = mimeheaders::firstOf(
        part.first(block.emptyLine), {"Content-Type", "Content-Transfer-Encoding", "Content-Disposition"});
    headers.type = found[0];
    headers.transferEncoding = found[1];
    headers.disposition = found[2];
    headers.tooLong = found[0].size() + found[1].size() + found[2].size() > MultipartParser::kMostHeaderBytes;
    headers.name = nameOf(headers.disposition, headers.type);
    return headers;
}

std::optional<MultipartParser::Part> readPlainly(QByteArrayView part, const Headers &headers,
                                                 qsizetype mostTextBytes) {
    const std::optional<bool> text = isTextType(headers.type);
    const std::optional<Encoding> encoding = encodingOf(headers.transferEncoding);
    const Parameter charset = mimeheaders::parameter(mimeheaders::valueOf(headers.type), "charset");
    if (!headers.name || !text || !encoding || charset.kind == Parameter::Encoded) return std::nullopt;
    QByteArrayView content = contentOf(part, headers);
    // A text is decoded from no more of its content than can make its most bytes: base64 writes three
    // bytes in four characters and breaks its lines, quoted-printable a byte in three at most.
    if (*text) {
        const qsizetype encodedPerByte = *encoding == Encoding::Identity ? 1
                                         : *encoding == Encoding::Base64 ? 2
                                                                         : 4;
        if (content.size() / encodedPerByte > mostTextBytes) content.truncate(mostTextBytes * encodedPerByte);
    }
    QByteArray bytes;
    switch (*encoding) {
    case Encoding::Identity:
        bytes = content.toByteArray();
        break;
    case Encoding::Base64:
        bytes = QByteArray::fromBase64(content.toByteArray());
        break;
    case Encoding::QuotedPrintable:
        bytes = fromQuotedPrintable(content);
        break;
    }
    MultipartParser::Part read;
    read.fileName = QString::fromUtf8(*headers.name);
    read.isText = *text;
    if (read.isText)
        read.text = decodeText(bytes, charset.value, mostTextBytes);
    else
        read.bytes = std::move(bytes);
    return read;
}

QString decodeText(QByteArray bytes, const QByteArray &charset, qsizetype mostBytes) {
    // The decoders keep a character cut through at the end for more bytes that never come.
    if (bytes.size() > mostBytes) bytes.truncate(mostBytes);
    if (!charset.isEmpty()) {
        const QByteArray name(charset.constData(), charset.size()); // ends in a nul, as the decoder reads it
        QStringDecoder decoder(name.constData());
        if (decoder.isValid()) {
            QString text = decoder.decode(bytes);
            if (!decoder.hasError()) return text;
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace mimepart
