#pragma once

// Member lists as a directory server sends them, compressed by zlib itself rather than by the client's
// own wrapper.

#include <QByteArray>
#include <zlib.h>

namespace qbstest {

// The zlib stream of text. Level 0 keeps the text's bytes as they are inside the stream, so a text that
// holds "<ET>" gives a stream that holds it too.
inline QByteArray compressed(const QByteArray &text, int level = Z_BEST_COMPRESSION) {
    uLongf size = compressBound(uLong(text.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                  reinterpret_cast<const Bytef *>(text.constData()), uLong(text.size()), level) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

// One record of a list: user ID, name, location, address, comment, type, video, audio, state, base port.
inline QByteArray user(int id, const QByteArray &name, const QByteArray &state,
                       const QByteArray &comment = "hi") {
    return QByteArray::number(id) + ';' + name + ";Oslo;198.51.100." + QByteArray::number(id % 250) + ';' +
           comment + ";1;YES;NO;" + state + ";2000;";
}

} // namespace qbstest
