// GLib headers name struct fields "signals"; they come before any Qt header defines that word.
#include <gmime/gmime.h>

#include "platform/MultipartParser.h"

#include <QStringDecoder>
#include <memory>
#include <mutex>

namespace {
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

std::optional<MultipartParser::Part> readPart(GMimePart *mimePart) {
    MultipartParser::Part part;
    if (const char *name = g_mime_part_get_filename(mimePart)) part.fileName = QString::fromUtf8(name);
    QByteArray content;
    if (GMimeDataWrapper *wrapper = g_mime_part_get_content(mimePart)) {
        GPtr<GMimeStream> sink(g_mime_stream_mem_new());
        if (g_mime_data_wrapper_write_to_stream(wrapper, sink.get()) < 0) return std::nullopt;
        GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink.get()));
        content = QByteArray(reinterpret_cast<const char *>(array->data), qsizetype(array->len));
    }
    GMimeContentType *type = g_mime_object_get_content_type(GMIME_OBJECT(mimePart));
    // A part without a content type is text/plain.
    part.isText = !type || g_mime_content_type_is_type(type, "text", "*");
    if (part.isText)
        part.text = decodeText(content, type ? g_mime_content_type_get_parameter(type, "charset") : nullptr);
    else
        part.bytes = content;
    return part;
}
} // namespace

std::optional<QList<MultipartParser::Part>> MultipartParser::parse(const QByteArray &entity) {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });

    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(entity.constData(), size_t(entity.size())));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeObject> object(g_mime_parser_construct_part(parser.get(), nullptr));
    if (!object || !GMIME_IS_MULTIPART(object.get())) return std::nullopt;
    GMimeMultipart *multipart = GMIME_MULTIPART(object.get());
    QList<Part> parts;
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
        GMimeObject *child = g_mime_multipart_get_part(multipart, i);
        if (!GMIME_IS_PART(child)) continue;
        if (auto part = readPart(GMIME_PART(child))) parts.append(std::move(*part));
    }
    return parts;
}
