// GLib headers name struct fields "signals"; they come before any Qt header defines that word.
#include <gmime/gmime.h>

#include "platform/MultipartParser.h"

#include "platform/DynamicLibrary.h"
#include "platform/Log.h"

#include <QStringDecoder>
#include <algorithm>
#include <memory>

namespace {

// The MIME library (with the GnuPG libraries it brings) opens with the first multipart entity: only
// fetching a quick message with an attachment needs it. Its type checks are made here by hand, through
// GObject, which the program links anyway, so no GMIME_ macro calls into it.
struct MimeLibrary {
    DynamicLibrary library{"libgmime-3.0.so.0"};
    QString error;
    bool complete = false;

    decltype(&::g_mime_init) init = nullptr;
    decltype(&::g_mime_part_get_type) part_get_type = nullptr;
    decltype(&::g_mime_multipart_get_type) multipart_get_type = nullptr;
    decltype(&::g_mime_part_get_filename) part_get_filename = nullptr;
    decltype(&::g_mime_part_get_content) part_get_content = nullptr;
    decltype(&::g_mime_stream_mem_new) stream_mem_new = nullptr;
    decltype(&::g_mime_stream_mem_new_with_buffer) stream_mem_new_with_buffer = nullptr;
    decltype(&::g_mime_stream_mem_get_byte_array) stream_mem_get_byte_array = nullptr;
    decltype(&::g_mime_data_wrapper_write_to_stream) data_wrapper_write_to_stream = nullptr;
    decltype(&::g_mime_object_get_content_type) object_get_content_type = nullptr;
    decltype(&::g_mime_content_type_is_type) content_type_is_type = nullptr;
    decltype(&::g_mime_content_type_get_parameter) content_type_get_parameter = nullptr;
    decltype(&::g_mime_parser_new_with_stream) parser_new_with_stream = nullptr;
    decltype(&::g_mime_parser_construct_part) parser_construct_part = nullptr;
    decltype(&::g_mime_multipart_get_count) multipart_get_count = nullptr;
    decltype(&::g_mime_multipart_get_part) multipart_get_part = nullptr;

    MimeLibrary() {
        bool ok = library.isOpen();
#define ORVO_BIND(name) ok = ok && library.resolve("g_mime_" #name, name)
        ORVO_BIND(init);
        ORVO_BIND(part_get_type);
        ORVO_BIND(multipart_get_type);
        ORVO_BIND(part_get_filename);
        ORVO_BIND(part_get_content);
        ORVO_BIND(stream_mem_new);
        ORVO_BIND(stream_mem_new_with_buffer);
        ORVO_BIND(stream_mem_get_byte_array);
        ORVO_BIND(data_wrapper_write_to_stream);
        ORVO_BIND(object_get_content_type);
        ORVO_BIND(content_type_is_type);
        ORVO_BIND(content_type_get_parameter);
        ORVO_BIND(parser_new_with_stream);
        ORVO_BIND(parser_construct_part);
        ORVO_BIND(multipart_get_count);
        ORVO_BIND(multipart_get_part);
#undef ORVO_BIND
        complete = ok;
        if (complete)
            init();
        else
            Log::line(QStringLiteral("The MIME library is missing (no quick-message attachments): %1")
                          .arg(library.errorText()));
    }

    // The library, opened the first time; null when it or a function is missing.
    static const MimeLibrary *load() {
        static const MimeLibrary gmime;
        return gmime.complete ? &gmime : nullptr;
    }

    bool isA(gpointer object, GType (*type)()) const {
        return object && g_type_check_instance_is_a(static_cast<GTypeInstance *>(object), type());
    }
};
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GPtr = std::unique_ptr<T, ObjectUnref>;

QString decodeText(const QByteArray &bytes, const char *charset) {
    if (charset && *charset) {
        QStringDecoder decoder(charset);
        if (decoder.isValid()) {
            QString text = decoder.decode(bytes);
            if (!decoder.hasError()) return text;
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

std::optional<MultipartParser::Part> readPart(const MimeLibrary &gmime, GMimePart *mimePart) {
    MultipartParser::Part part;
    if (const char *name = gmime.part_get_filename(mimePart)) part.fileName = QString::fromUtf8(name);
    QByteArray content;
    if (GMimeDataWrapper *wrapper = gmime.part_get_content(mimePart)) {
        GPtr<GMimeStream> sink(gmime.stream_mem_new());
        if (gmime.data_wrapper_write_to_stream(wrapper, sink.get()) < 0) return std::nullopt;
        // The memory stream made just above.
        GByteArray *array = gmime.stream_mem_get_byte_array(reinterpret_cast<GMimeStreamMem *>(sink.get()));
        content = QByteArray(reinterpret_cast<const char *>(array->data), qsizetype(array->len));
    }
    // A part is an object.
    GMimeContentType *type = gmime.object_get_content_type(reinterpret_cast<GMimeObject *>(mimePart));
    // A part without a content type is text/plain.
    part.isText = !type || gmime.content_type_is_type(type, "text", "*");
    if (part.isText)
        part.text = decodeText(content, type ? gmime.content_type_get_parameter(type, "charset") : nullptr);
    else
        part.bytes = content;
    return part;
}

GPtr<GMimeObject> constructed(const MimeLibrary &gmime, QByteArrayView entity) {
    GPtr<GMimeStream> stream(gmime.stream_mem_new_with_buffer(entity.constData(), size_t(entity.size())));
    GPtr<GMimeParser> parser(gmime.parser_new_with_stream(stream.get()));
    return GPtr<GMimeObject>(gmime.parser_construct_part(parser.get(), nullptr));
}

// What a multipart entity's parts are found by, read from its headers alone.
struct Layout {
    QByteArray runHeaders; // the headers each run is built under: the content type and its boundary alone
    QByteArray boundary;
    QByteArray delimiter; // a line feed, "--" and the boundary
    qsizetype headersEnd = 0;
};

// The boundary as a quoted parameter value.
QByteArray quoted(const QByteArray &boundary) {
    QByteArray value = "\"";
    for (const char c : boundary) {
        if (c == '"' || c == '\\') value += '\\';
        value += c;
    }
    return value + '"';
}

std::optional<Layout> layoutOf(const MimeLibrary &gmime, QByteArrayView entity) {
    // The headers end at the first blank line, whichever line end it has.
    const qsizetype crlf = entity.indexOf("\n\r\n");
    const qsizetype lf = entity.indexOf("\n\n");
    const qsizetype headersEnd = crlf < 0 ? lf : lf < 0 ? crlf : std::min(crlf, lf);
    if (headersEnd < 0) return std::nullopt;
    const GPtr<GMimeObject> headers = constructed(gmime, entity.first(headersEnd + 1).toByteArray() + "\r\n");
    if (!gmime.isA(headers.get(), gmime.multipart_get_type)) return std::nullopt;
    GMimeContentType *type = gmime.object_get_content_type(headers.get());
    const QByteArray boundary(type ? gmime.content_type_get_parameter(type, "boundary") : nullptr);
    if (boundary.isEmpty() || boundary.contains('\r') || boundary.contains('\n')) return std::nullopt;
    // The entity's other headers say nothing about its parts: each run is built under these alone, so
    // that however large the entity's headers are, they are read once.
    return Layout{"Content-Type: multipart/mixed; boundary=" + quoted(boundary) + "\r\n\r\n", boundary,
                  "\n--" + boundary, headersEnd};
}

struct Delimiter {
    qsizetype at = -1;      // the line feed before it; -1: none
    qsizetype lineEnd = -1; // just past its line's line feed (or the entity's end)
    bool closes = false;
};

// The next delimiter line from `from` on: the boundary, "--" after it on the close, then only blanks, as
// the MIME library reads it; a line that merely begins with the boundary is content.
Delimiter nextDelimiter(QByteArrayView entity, QByteArrayView delimiter, qsizetype from) {
    for (qsizetype at = entity.indexOf(delimiter, from); at >= 0; at = entity.indexOf(delimiter, at + 1)) {
        qsizetype end = at + delimiter.size();
        const bool closes = entity.sliced(end).startsWith("--");
        if (closes) end += 2;
        while (end < entity.size() && (entity[end] == ' ' || entity[end] == '\t' || entity[end] == '\r'))
            ++end;
        if (end == entity.size()) return {at, end, closes};
        if (entity[end] == '\n') return {at, end + 1, closes};
    }
    return {};
}

// A part's bytes (its headers and content) from the end of its delimiter line to the line break before the
// next delimiter: CR LF where a carriage return stands before the line feed, else the line feed alone.
// An entity cut short ends its last part.
QByteArrayView partBytes(QByteArrayView entity, const Delimiter &opening, const Delimiter &next) {
    const qsizetype from = opening.lineEnd;
    qsizetype to = next.at < 0 ? entity.size() : next.at;
    if (next.at >= 0 && to > from && entity[to - 1] == '\r') --to;
    return entity.sliced(from, std::max(to, from) - from);
}

// Whether the entity holds more than `most` parts, found by their delimiters alone.
bool holdsMoreParts(QByteArrayView entity, QByteArrayView delimiter, qsizetype from, qsizetype most) {
    qsizetype count = 0;
    for (Delimiter at = nextDelimiter(entity, delimiter, from); at.at >= 0 && !at.closes;
         at = nextDelimiter(entity, delimiter, at.at + 1))
        if (++count > most) return true;
    return false;
}

// Builds one run of parts, made a closed entity of its own, and appends its parts; false when the library
// does not read it as multipart.
bool readRun(const MimeLibrary &gmime, const QByteArray &run, QList<MultipartParser::Part> &parts) {
    const GPtr<GMimeObject> object = constructed(gmime, run);
    if (!gmime.isA(object.get(), gmime.multipart_get_type)) return false;
    // Checked just above.
    auto *multipart = reinterpret_cast<GMimeMultipart *>(object.get());
    const int count = gmime.multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
        GMimeObject *child = gmime.multipart_get_part(multipart, i);
        if (!gmime.isA(child, gmime.part_get_type)) continue;
        if (auto part = readPart(gmime, reinterpret_cast<GMimePart *>(child))) parts.append(std::move(*part));
    }
    return true;
}
} // namespace

// The parts are found by their delimiters and built a run at a time, each run made an entity of its own,
// so that the library holds no more than one run however many parts the sender put in, and builds none
// past the most asked for. Every delimiter of a run is written with CR LF, whatever line ends the sender
// used: the library takes a line break before a delimiter to be as long as the delimiter line's own, so
// the part's own bytes, found here, come back whole.
std::optional<MultipartParser::Entity> MultipartParser::read(QByteArrayView entity, qsizetype mostParts,
                                                             PastTheMost past) {
    const MimeLibrary *gmime = MimeLibrary::load();
    if (!gmime) return std::nullopt;
    const std::optional<Layout> layout = layoutOf(*gmime, entity);
    if (!layout) return std::nullopt;
    if (past == PastTheMost::Refuse &&
        holdsMoreParts(entity, layout->delimiter, layout->headersEnd, mostParts))
        return Entity{{}, true};
    const QByteArray open = "\r\n--" + layout->boundary + "\r\n";
    const QByteArray close = "\r\n--" + layout->boundary + "--\r\n";
    Entity result;
    QList<Part> &parts = result.parts;
    qsizetype built = 0;
    bool anyRun = false; // a run was read as multipart
    Delimiter start = nextDelimiter(entity, layout->delimiter, layout->headersEnd);
    while (start.at >= 0 && !start.closes && built < mostParts) {
        const qsizetype inRun = std::min(kPartsAtOnce, mostParts - built);
        QByteArray run = layout->runHeaders;
        for (qsizetype n = 0; n < inRun && start.at >= 0 && !start.closes; ++n, ++built) {
            const Delimiter next = nextDelimiter(entity, layout->delimiter, start.at + 1);
            run += open;
            run += partBytes(entity, start, next);
            start = next;
        }
        // An entity cut short runs to its end, as the library reads it whole.
        if (start.at >= 0) run += close;
        if (!readRun(*gmime, run, parts)) {
            if (!anyRun) return std::nullopt;
            break;
        }
        anyRun = true;
    }
    if (start.at >= 0 && !start.closes)
        Log::line(QStringLiteral("A MIME entity of more than %1 parts: the parts after them are dropped")
                      .arg(mostParts));
    return result;
}

std::optional<QList<MultipartParser::Part>> MultipartParser::parse(QByteArrayView entity,
                                                                   qsizetype mostParts) {
    std::optional<Entity> read = MultipartParser::read(entity, mostParts, PastTheMost::DropTheRest);
    if (!read) return std::nullopt;
    return std::move(read->parts);
}
