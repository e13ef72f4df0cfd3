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

    // No reply of the service has more parts than this; the parts after it are dropped unread.
    static constexpr qsizetype kMostParts = 1000;

    // nullopt when the bytes are not a multipart entity (or the MIME library is missing). Nested
    // multiparts inside a part are skipped, and only the first kMostParts parts are read.
    static std::optional<QList<Part>> parse(QByteArrayView entity);
};
