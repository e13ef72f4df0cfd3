// GLib headers name struct fields "signals"; they come before any Qt header defines that word.
#include <gmime/gmime.h>

#include "platform/MultipartParser.h"

#include "platform/DynamicLibrary.h"
#include "platform/Log.h"
#include "platform/MimeHeaders.h"
#include "platform/MimePart.h"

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

std::optional<MultipartParser::Part> readPart(const MimeLibrary &gmime, GMimePart *mimePart,
                                              qsizetype mostTextBytes) {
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
        part.text = mimepart::decodeText(
            content, QByteArray(type ? gmime.content_type_get_parameter(type, "charset") : nullptr),
            mostTextBytes);
    else
        part.bytes = content;
    return part;
}

GPtr<GMimeObject> constructed(const MimeLibrary &gmime, QByteArrayView entity) {
    GPtr<GMimeStream> stream(gmime.stream_mem_new_with_buffer(entity.constData(), size_t(entity.size())));
    GPtr<GMimeParser> parser(gmime.parser_new_with_stream(stream.get()));
    return GPtr<GMimeObject>(gmime.parser_construct_part(parser.get(), nullptr));
}

// What a multipart entity's parts are found by, read from its content type alone.
struct Layout {
    QByteArray boundary;
    QByteArray delimiter;   // a line feed, "--" and the boundary
    qsizetype bodyFrom = 0; // where the empty line after the headers begins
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

// Bytes that end in a line end.
QByteArray endingInALineEnd(QByteArrayView bytes) {
    QByteArray ended = bytes.toByteArray();
    if (!ended.isEmpty() && !ended.endsWith('\n')) ended += "\r\n";
    return ended;
}

// A boundary as the delimiters can hold it.
std::optional<QByteArray> usableBoundary(const QByteArray &boundary) {
    if (boundary.isEmpty() || boundary.contains('\r') || boundary.contains('\n')) return std::nullopt;
    return boundary;
}

// The boundary of a multipart type: read here where the type and its boundary are written plainly, by the
// library from a type of no more than the most header bytes otherwise.
std::optional<QByteArray> boundaryOf(const MimeLibrary &gmime, QByteArrayView type) {
    using mimeheaders::Parameter;
    const std::optional<mimepart::MediaType> plain = mimepart::mediaTypeOf(type);
    if (plain && !plain->is("multipart")) return std::nullopt;
    if (plain) {
        const Parameter boundary = mimeheaders::parameter(mimeheaders::valueOf(type), "boundary");
        if (boundary.kind == Parameter::Plain) return usableBoundary(boundary.value);
        if (boundary.kind == Parameter::Absent) return std::nullopt;
    }
    if (type.size() > MultipartParser::kMostHeaderBytes) {
        Log::line(QStringLiteral("A MIME entity's content type of %1 bytes was not read").arg(type.size()));
        return std::nullopt;
    }
    const GPtr<GMimeObject> headers = constructed(gmime, endingInALineEnd(type) + "\r\n");
    if (!gmime.isA(headers.get(), gmime.multipart_get_type)) return std::nullopt;
    GMimeContentType *content = gmime.object_get_content_type(headers.get());
    return usableBoundary(
        QByteArray(content ? gmime.content_type_get_parameter(content, "boundary") : nullptr));
}

// The entity's other headers say nothing of its parts: they are passed over unread.
std::optional<Layout> layoutOf(const MimeLibrary &gmime, QByteArrayView entity) {
    const mimeheaders::Block block = mimeheaders::blockOf(entity);
    if (!block.ended) return std::nullopt;
    const QByteArrayView type = mimeheaders::firstOf(entity.first(block.emptyLine), {"Content-Type"}).front();
    if (type.isEmpty()) return std::nullopt;
    const std::optional<QByteArray> boundary = boundaryOf(gmime, type);
    if (!boundary) return std::nullopt;
    return Layout{*boundary, "\n--" + *boundary, block.emptyLine};
}

struct Delimiter {
    qsizetype at = -1;      // the line feed before it; -1: none
    qsizetype lineEnd = -1; // just past its line's line feed (or the entity's end)
    bool closes = false;
};

// Where the delimiter (a line feed and what follows it) next stands from `from` on, or -1: found by its line
// feed, the cheapest byte to look for.
qsizetype findDelimiter(QByteArrayView entity, QByteArrayView delimiter, qsizetype from) {
    for (qsizetype lf = entity.indexOf('\n', from); lf >= 0; lf = entity.indexOf('\n', lf + 1))
        if (entity.sliced(lf).startsWith(delimiter)) return lf;
    return -1;
}

// The next delimiter line from `from` on: the boundary, "--" after it on the close, then only blanks, as
// the MIME library reads it; a line that merely begins with the boundary is content.
Delimiter nextDelimiter(QByteArrayView entity, QByteArrayView delimiter, qsizetype from) {
    for (qsizetype at = findDelimiter(entity, delimiter, from); at >= 0;
         at = findDelimiter(entity, delimiter, at + 1)) {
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

// Builds one run of parts, made a closed entity of its own, and appends its parts; false when the library
// does not read it as multipart.
bool readRun(const MimeLibrary &gmime, const QByteArray &run, qsizetype mostTextBytes,
             QList<MultipartParser::Part> &parts) {
    const GPtr<GMimeObject> object = constructed(gmime, run);
    if (!gmime.isA(object.get(), gmime.multipart_get_type)) return false;
    // Checked just above.
    auto *multipart = reinterpret_cast<GMimeMultipart *>(object.get());
    const int count = gmime.multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
        GMimeObject *child = gmime.multipart_get_part(multipart, i);
        if (!gmime.isA(child, gmime.part_get_type)) continue;
        if (auto part = readPart(gmime, reinterpret_cast<GMimePart *>(child), mostTextBytes))
            parts.append(std::move(*part));
    }
    return true;
}

// Adds a part to a run: its delimiter line, the headers the library reads it by, its content.
void appendPart(QByteArray &run, const QByteArray &open, QByteArrayView part,
                const mimepart::Headers &headers) {
    run += open;
    for (const QByteArrayView header : {headers.type, headers.transferEncoding, headers.disposition})
        if (!header.isEmpty()) run += endingInALineEnd(header);
    if (headers.ended)
        run += part.sliced(headers.emptyLine);
    else
        run += "\r\n";
}

// The parts the library reads, gathered into runs of at most MultipartParser::kPartsAtOnce, each run made an
// entity of its own, so that the library holds no more than one run however many parts there are.
class Runs {
public:
    Runs(const MimeLibrary &gmime, const QByteArray &boundary, qsizetype mostTextBytes)
        : gmime_(gmime)
        , mostTextBytes_(mostTextBytes)
        , headers_("Content-Type: multipart/mixed; boundary=" + quoted(boundary) + "\r\n\r\n")
        , open_("\r\n--" + boundary + "\r\n")
        , close_("\r\n--" + boundary + "--\r\n") {}

    // cutShort: the part runs to the entity's end, where it has no delimiter after it.
    void add(QByteArrayView part, const mimepart::Headers &headers, bool cutShort,
             QList<MultipartParser::Part> &parts) {
        if (count_ == 0) run_ = headers_;
        appendPart(run_, open_, part, headers);
        cutShort_ = cutShort;
        if (++count_ == MultipartParser::kPartsAtOnce) read(parts);
    }

    // Reads the run gathered so far, its parts appended in order.
    void read(QList<MultipartParser::Part> &parts) {
        if (count_ == 0) return;
        // An entity cut short ends its last part, as the library reads it whole.
        if (!cutShort_) run_ += close_;
        if (!readRun(gmime_, run_, mostTextBytes_, parts))
            Log::line(QStringLiteral("The MIME library did not read %1 parts of an entity").arg(count_));
        run_.clear();
        count_ = 0;
    }

private:
    const MimeLibrary &gmime_;
    const qsizetype mostTextBytes_;
    const QByteArray headers_;
    const QByteArray open_;
    const QByteArray close_;
    QByteArray run_;
    qsizetype count_ = 0;
    bool cutShort_ = false;
};
} // namespace

// The parts are found by their delimiters and chosen by the names their headers give. A part that says
// plainly what it is is read here; any other is built by the MIME library, in runs. Every delimiter of a
// run is written with CR LF, whatever line ends the sender used: the library takes a line break before a
// delimiter to be as long as the delimiter line's own, so the part's own bytes, found here, come back whole.
// The library is given only the headers that say how a part's bytes are read, so no header costs more
// than its length to pass over.
std::optional<MultipartParser::Entity> MultipartParser::read(QByteArrayView entity, const Chooser &choose,
                                                             qsizetype mostTextBytes) {
    const MimeLibrary *gmime = MimeLibrary::load();
    if (!gmime) return std::nullopt;
    const std::optional<Layout> layout = layoutOf(*gmime, entity);
    if (!layout) return std::nullopt;
    Entity result;
    Runs runs(*gmime, layout->boundary, mostTextBytes);
    qsizetype tooLong = 0;
    for (Delimiter start = nextDelimiter(entity, layout->delimiter, layout->bodyFrom);
         start.at >= 0 && !start.closes;) {
        const Delimiter next = nextDelimiter(entity, layout->delimiter, start.at + 1);
        const QByteArrayView part = partBytes(entity, start, next);
        start = next;
        const mimepart::Headers headers = mimepart::headersOf(part);
        const Choice choice = choose(headers.name);
        if (choice == Choice::Refuse) return Entity{{}, true};
        if (choice == Choice::Skip) continue;
        if (std::optional<Part> plain = mimepart::readPlainly(part, headers, mostTextBytes)) {
            runs.read(result.parts); // those before it come first
            result.parts.append(std::move(*plain));
        } else if (headers.tooLong) {
            ++tooLong;
        } else {
            runs.add(part, headers, next.at < 0, result.parts);
        }
    }
    runs.read(result.parts);
    if (tooLong > 0)
        Log::line(QStringLiteral("A MIME entity held %1 parts that only the MIME library reads, with headers "
                                 "longer than %2 bytes: they were dropped")
                      .arg(tooLong)
                      .arg(kMostHeaderBytes));
    return result;
}

std::optional<QList<MultipartParser::Part>> MultipartParser::parse(QByteArrayView entity,
                                                                   qsizetype mostParts) {
    qsizetype built = 0;
    std::optional<Entity> read = MultipartParser::read(entity, [&](const std::optional<QByteArray> &) {
        return built++ < mostParts ? Choice::Build : Choice::Skip;
    });
    if (!read) return std::nullopt;
    return std::move(read->parts);
}
