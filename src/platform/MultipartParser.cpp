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

// The entity's first `most` parts, found by their delimiters, closed again, so that the library builds (and
// copies) no more than that however many the sender put in; nothing when the entity holds no more.
std::optional<QByteArray> withMostParts(const MimeLibrary &gmime, QByteArrayView entity, qsizetype most) {
    // The headers end at the first blank line, whichever line end it has.
    const qsizetype crlf = entity.indexOf("\n\r\n");
    const qsizetype lf = entity.indexOf("\n\n");
    const qsizetype headersEnd = crlf < 0 ? lf : lf < 0 ? crlf : std::min(crlf, lf);
    if (headersEnd < 0) return std::nullopt;
    const GPtr<GMimeObject> headers = constructed(gmime, entity.first(headersEnd + 1).toByteArray() + "\r\n");
    if (!gmime.isA(headers.get(), gmime.multipart_get_type)) return std::nullopt;
    GMimeContentType *type = gmime.object_get_content_type(headers.get());
    const char *boundary = type ? gmime.content_type_get_parameter(type, "boundary") : nullptr;
    if (!boundary || !*boundary) return std::nullopt;
    const QByteArray delimiter = QByteArray("\n--") + boundary;
    qsizetype at = headersEnd;
    for (qsizetype seen = 0; seen <= most; ++seen) {
        at = entity.indexOf(delimiter, at + 1);
        if (at < 0) return std::nullopt;
    }
    if (entity.sliced(at + delimiter.size()).startsWith("--"))
        return std::nullopt; // the close: no more parts
    Log::line(
        QStringLiteral("A MIME entity of more than %1 parts: the parts after them are dropped").arg(most));
    return entity.first(at).toByteArray() + delimiter + "--\r\n";
}
} // namespace

std::optional<QList<MultipartParser::Part>> MultipartParser::parse(QByteArrayView entity) {
    const MimeLibrary *gmime = MimeLibrary::load();
    if (!gmime) return std::nullopt;
    const std::optional<QByteArray> bounded = withMostParts(*gmime, entity, kMostParts);
    const GPtr<GMimeObject> object = constructed(*gmime, bounded ? QByteArrayView(*bounded) : entity);
    if (!gmime->isA(object.get(), gmime->multipart_get_type)) return std::nullopt;
    // Checked just above.
    auto *multipart = reinterpret_cast<GMimeMultipart *>(object.get());
    QList<Part> parts;
    const int count = gmime->multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
        GMimeObject *child = gmime->multipart_get_part(multipart, i);
        if (!gmime->isA(child, gmime->part_get_type)) continue;
        if (auto part = readPart(*gmime, reinterpret_cast<GMimePart *>(child)))
            parts.append(std::move(*part));
    }
    return parts;
}
