#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <limits>
#include <optional>

// Reads a MIME entity (headers, a blank line, a body) and answers the body parts of a multipart entity in
// order, each chosen by its name before it is built. A part whose headers say plainly what it is is read
// here; GMime builds any other. Transfer encodings (base64, quoted-printable) are undone.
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

    // The most bytes of headers read: of the entity, its content type; of a part, its content type, transfer
    // encoding and disposition together. A sender's own take a few dozen; the entity's other headers, and
    // a part's, are passed over unread whatever their size.
    static constexpr qsizetype kMostHeaderBytes = 64 * 1024;

    // What becomes of a part, chosen by its name before it is built.
    enum class Choice {
        Build,
        Skip,   // dropped unread
        Refuse, // the entity is refused: no part of it is built
    };
    // Given the part's name as its headers write it plainly (the filename parameter of its disposition,
    // else the name parameter of its type; empty when it has none), or nullopt where they write it in a form
    // only the MIME library reads.
    using Chooser = std::function<Choice(const std::optional<QByteArray> &name)>;
    struct Entity {
        QList<Part> parts;
        bool refused = false;
    };

    // nullopt when the bytes are not a multipart entity (or the MIME library is missing). Nested
    // multiparts inside a part are skipped. A text part's content is read to its first mostTextBytes bytes
    // (a character they cut through is left out); any other part's whole.
    static std::optional<Entity> read(QByteArrayView entity, const Chooser &choose,
                                      qsizetype mostTextBytes = kWhole);
    static constexpr qsizetype kWhole = std::numeric_limits<qsizetype>::max();
    // The first mostParts parts; the rest are dropped unread.
    static std::optional<QList<Part>> parse(QByteArrayView entity, qsizetype mostParts);
};
