#include "protocols/QBSMessageReader.h"

#include "platform/InflateStream.h"
#include "platform/Log.h"

#include <algorithm>

namespace {
const QString kLogPrefix = QStringLiteral("[QBS]");
// A command, its ";".
constexpr qsizetype kHeaderLength = 4;
// A count is read from its first 8 bytes.
constexpr qsizetype kCountDigits = 8;

bool isListCommand(QByteArrayView command) {
    return command == "LSC" || command == "LSA";
}

// The leading decimal digits of at most the first 8 bytes; none gives 0.
int countValue(QByteArrayView field) {
    int value = 0;
    for (qsizetype i = 0; i < std::min(field.size(), kCountDigits); ++i) {
        if (field[i] < '0' || field[i] > '9') break;
        value = value * 10 + (field[i] - '0');
    }
    return value;
}

// The list's text, or nothing when the stream does not inflate into the bound. Bytes after the end of
// the stream are not looked at.
std::optional<QByteArray> inflated(QByteArrayView stream) {
    InflateStream inflater(QBSMessageReader::kMaxListText);
    inflater.feed(stream);
    switch (inflater.status()) {
    case InflateStream::Status::Finished:
        return inflater.takeOutput();
    case InflateStream::Status::TooLarge:
        Log::line(kLogPrefix, QStringLiteral("dropped a member list of more than %1 bytes")
                                  .arg(QBSMessageReader::kMaxListText));
        break;
    case InflateStream::Status::NeedMore:
    case InflateStream::Status::Failed:
        Log::line(kLogPrefix, QStringLiteral("dropped a member list that did not inflate"));
        break;
    }
    return std::nullopt;
}
} // namespace

QBSMessageReader::QBSMessageReader()
    : framer_(kTerminator, kMaxMessageBytes, kLogPrefix) {}

void QBSMessageReader::append(const QByteArray &bytes) {
    framer_.append(bytes);
}

void QBSMessageReader::reset() {
    framer_.clear();
}

QBSMessage QBSMessageReader::readList(const QByteArray &command, const QByteArray &data) {
    QBSMessage message;
    message.command = command;
    message.isList = true;
    const QByteArrayView bytes(data);
    const qsizetype online = bytes.indexOf(';');
    message.onlineCount = countValue(online < 0 ? bytes : bytes.first(online));
    if (online < 0) return message;
    const qsizetype listed = bytes.indexOf(';', online + 1);
    const qsizetype listedEnd = listed < 0 ? bytes.size() : listed;
    message.listedCount = countValue(bytes.sliced(online + 1, listedEnd - online - 1));
    // Without the separator after the counts there is no stream to read.
    if (listed >= 0) message.listText = inflated(bytes.sliced(listed + 1));
    return message;
}

std::optional<QBSMessage> QBSMessageReader::next() {
    while (std::optional<QByteArray> frame = framer_.next()) {
        if (frame->size() < kHeaderLength) {
            Log::line(kLogPrefix, QStringLiteral("dropped a frame shorter than a command"));
            droppedShort_ += frame->size() + qsizetype(sizeof kTerminator) - 1;
            continue;
        }
        const QByteArray command = frame->left(3);
        const QByteArray data = frame->sliced(kHeaderLength);
        if (isListCommand(command)) return readList(command, data);
        return QBSMessage{command, data, false, 0, 0, std::nullopt};
    }
    return std::nullopt;
}
