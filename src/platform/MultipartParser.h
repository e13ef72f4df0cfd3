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

    // What becomes of an entity of more parts than the most asked for.
    enum class PastTheMost {
        DropTheRest, // the first ones are read, the rest dropped unread, with a log line
        Refuse,      // none is built: the entity is only counted
    };
    struct Entity {
        QList<Part> parts;
        bool refused = false; // it held more parts than the most asked for, and was refused
    };

    // nullopt when the bytes are not a multipart entity (or the MIME library is missing). Nested
    // multiparts inside a part are skipped. No more than mostParts parts are built and read.
    static std::optional<Entity> read(QByteArrayView entity, qsizetype mostParts, PastTheMost past);
    // The first mostParts parts; the rest are dropped unread.
    static std::optional<QList<Part>> parse(QByteArrayView entity, qsizetype mostParts);
};
