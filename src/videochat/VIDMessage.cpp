/*
 * Parses one VID message into its sender name and JPEG bytes. It walks the semicolon-terminated
 * header fields with nextDataField, which moves a shared position forward, and then checks that
 * the declared length equals exactly the bytes left after the last header field.
 */
#include "videochat/VIDMessage.h"

#include "foundation/OrvoUtils.h"
#include "foundation/StringUtils.h"

namespace {
// The bytes from position up to the next ";" within the data, moving past it; none without one.
std::optional<QByteArray> nextDataField(const QByteArray &data, qsizetype &position) {
    if (position >= data.size()) return std::nullopt;
    const qsizetype end = data.indexOf(';', position);
    // A trailing field without its semicolon is not a field, so a cut-off header fails instead of
    // yielding a partial value.
    if (end < 0) return std::nullopt;
    QByteArray value = data.mid(position, end - position);
    position = end + 1;
    return value;
}
} // namespace

std::optional<VIDMessage> VIDMessage::read(const QByteArray &data) {
    qsizetype position = 0;
    quint32 length = 0;
    const auto name = nextDataField(data, position);
    if (const auto countField = name ? nextDataField(data, position) : std::nullopt) {
        const auto count = static_cast<quint32>(stringutils::intValue(*countField));
        std::optional<QByteArray> value;
        // Stops at the first missing field. Otherwise value ends on the third field read, which is
        // the length when count is at most 4.
        for (int i = 0; i < 3 && (i == 0 || value); ++i) // width, height, length
            value = nextDataField(data, position);
        // Each of the count - 4 extra fields replaces value, so the last one read is the length.
        // For example, "a;6;w;h;x;y;10;" reads w, h and x, then y and 10, and takes 10.
        for (quint32 extra = 0; value && count >= 5 && extra < count - 4; ++extra) {
            auto further = nextDataField(data, position);
            if (!further) {
                value.reset();
                break;
            }
            value = further;
        }
        if (value) length = static_cast<quint32>(stringutils::intValue(*value));
    }
    // A missing name or field leaves length at 0, so *name below is only reached once the name was
    // read. Zero-byte frames are refused as well.
    if (length == 0 || length != static_cast<quint64>(data.size() - position)) return std::nullopt;
    return VIDMessage{orvoutils::stringWithDataBestEncoding(*name), data.mid(position)};
}
