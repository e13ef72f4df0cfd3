#pragma once

#include "platform/MultipartParser.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// One part of a multipart entity, from its bytes: what its headers say, and its content read without the
// MIME library where they write it plainly, as a sender's MIME writer does. Each costs the part's length.
namespace mimepart {

// A type as written plainly: two tokens with a slash between them.
struct MediaType {
    QByteArrayView major;
    QByteArrayView minor;
    bool is(const char *name) const; // the major type, without regard to case
};
// nullopt when the header does not write its type plainly.
std::optional<MediaType> mediaTypeOf(QByteArrayView header);

struct Headers {
    // Each as it stands, from its name to its last line end; empty when the part has none.
    QByteArrayView type;
    QByteArrayView transferEncoding;
    QByteArrayView disposition;
    qsizetype emptyLine = 0; // where the empty line before the content begins
    bool ended = false;      // there is one; without it, every byte is a header and the content is empty
    // The name as the library reads it (the disposition's filename, else the type's name), or nullopt
    // where it is written in a form only the library reads.
    std::optional<QByteArray> name;
    bool tooLong = false; // the three together are longer than the library is given
                          // (MultipartParser::kMostHeaderBytes): such a part is read only plainly
};
Headers headersOf(QByteArrayView part);

// The part, read here where its type and charset are plain and its transfer encoding is none, 7bit, 8bit,
// binary, base64 or quoted-printable; nullopt where only the library reads it. A text part's content is
// read to its first mostTextBytes bytes.
std::optional<MultipartParser::Part> readPlainly(QByteArrayView part, const Headers &headers,
                                                 qsizetype mostTextBytes);

// A text part's content, decoded by its charset (UTF-8 when none is named or the named one fails, then
// Latin-1), from its first mostBytes bytes: a character they cut through is left out.
QString decodeText(QByteArray bytes, const QByteArray &charset, qsizetype mostBytes);

} // namespace mimepart
