#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

// Reads a MIME entity (headers, a blank line, a body) with GMime and answers the body parts of
// a multipart entity in order. Transfer encodings (base64, quoted-printable) are undone.
class MultipartParser {
public:
    struct Part {
        QString fileName; // the filename parameter of the part's headers; empty when none
        bool isText = false;
        QString text;     // the content of a textual part, decoded by its charset (UTF-8 by default)
        QByteArray bytes; // the content of any other part
    };

    // The library builds at most this many parts at once, so that what it holds while reading stays small
    // however many parts an entity has.
    static constexpr qsizetype kPartsAtOnce = 500;

    // nullopt when the bytes are not a multipart entity (or the MIME library is missing). Nested
    // multiparts inside a part are skipped. Only the first mostParts parts are built and read; the rest
    // are dropped unread, with a log line.
    static std::optional<QList<Part>> parse(QByteArrayView entity, qsizetype mostParts);
};
