#include "protocols/QBSMessageReader.h"

#include "platform/InflateStream.h"
#include "platform/Log.h"

#include <algorithm>

namespace {
const QString kLogPrefix = QStringLiteral("[QBS]");
constexpr qsizetype kTerminatorLength = sizeof(QBSMessageReader::kTerminator) - 1;
constexpr QByteArrayView kTerminatorView(QBSMessageReader::kTerminator, kTerminatorLength);
// A command, its ";".
constexpr qsizetype kHeaderLength = 4;
// A count is read from its first 8 bytes; a list whose count field runs longer than this is malformed.
constexpr qsizetype kCountDigits = 8;
constexpr qsizetype kMaxCountField = 32;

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

// The position of the ";" that ends a count field starting at from, -1 when the field is malformed, and
// -2 when more bytes are needed to tell.
qsizetype countFieldEnd(const QByteArray &buffer, qsizetype from, qsizetype limit, bool limitIsEnd) {
    const qsizetype last = std::min(limit, from + kMaxCountField + 1);
    for (qsizetype i = from; i < last; ++i)
        if (buffer[i] == ';') return i;
    return !limitIsEnd && last == limit ? -2 : -1;
}
} // namespace

QBSMessageReader::QBSMessageReader() = default;
QBSMessageReader::~QBSMessageReader() = default;

void QBSMessageReader::reset() {
    list_.reset();
    discarding_ = false;
}

void QBSMessageReader::drop(QByteArray &buffer, qsizetype n) {
    droppedBytes_ += n;
    buffer.remove(0, n);
}

void QBSMessageReader::dropThroughTerminator(QByteArray &buffer, qsizetype from) {
    const qsizetype end = buffer.indexOf(kTerminatorView, from);
    if (end >= 0) {
        drop(buffer, end + kTerminatorLength);
        return;
    }
    // Keep the last few bytes: they may be the start of the terminator.
    drop(buffer, std::max(from, buffer.size() - (kTerminatorLength - 1)));
    discarding_ = true;
}

std::optional<QBSMessage> QBSMessageReader::next(QByteArray &buffer) {
    for (;;) {
        if (discarding_) {
            const qsizetype end = buffer.indexOf(kTerminatorView);
            if (end < 0) {
                drop(buffer, std::max<qsizetype>(0, buffer.size() - (kTerminatorLength - 1)));
                return std::nullopt;
            }
            drop(buffer, end + kTerminatorLength);
            discarding_ = false;
            continue;
        }
        if (list_) return continueList(buffer);

        const qsizetype end = buffer.indexOf(kTerminatorView);
        if (buffer.size() >= kHeaderLength && buffer[3] == ';' &&
            isListCommand(QByteArrayView(buffer).first(3)) && (end < 0 || end >= kHeaderLength)) {
            const Step step = startList(buffer);
            if (step == Step::Waiting) return std::nullopt;
            if (step == Step::Message) continue;
        }
        if (end < 0) {
            if (buffer.size() <= kMaxMessageBytes) return std::nullopt;
            Log::line(kLogPrefix, QStringLiteral("dropping an oversized message"));
            discarding_ = true;
            continue;
        }
        if (end < kHeaderLength) {
            Log::line(kLogPrefix, QStringLiteral("dropped a frame shorter than a command"));
            drop(buffer, end + kTerminatorLength);
            continue;
        }
        if (end > kMaxMessageBytes) {
            Log::line(kLogPrefix, QStringLiteral("dropping an oversized message"));
            drop(buffer, end + kTerminatorLength);
            continue;
        }
        QBSMessage message;
        message.command = buffer.left(3);
        message.data = buffer.mid(kHeaderLength, end - kHeaderLength);
        buffer.remove(0, end + kTerminatorLength);
        if (isListCommand(message.command)) {
            // A list whose counts are malformed carries no stream to read.
            const qsizetype split = message.data.indexOf(';');
            message.isList = true;
            message.onlineCount =
                countValue(QByteArrayView(message.data).first(split < 0 ? message.data.size() : split));
            if (split >= 0) message.listedCount = countValue(QByteArrayView(message.data).sliced(split + 1));
            message.data.clear();
        }
        return message;
    }
}

QBSMessageReader::Step QBSMessageReader::startList(QByteArray &buffer) {
    const qsizetype end = buffer.indexOf(kTerminatorView);
    const bool ended = end >= 0;
    const qsizetype limit = ended ? end : buffer.size();
    const qsizetype online = countFieldEnd(buffer, kHeaderLength, limit, ended);
    if (online == -2) return Step::Waiting;
    if (online < 0) return Step::Skipped;
    const qsizetype listed = countFieldEnd(buffer, online + 1, limit, ended);
    if (listed == -2) return Step::Waiting;
    if (listed < 0) return Step::Skipped;
    List list;
    list.command = buffer.left(3);
    list.onlineCount = countValue(QByteArrayView(buffer).sliced(kHeaderLength, online - kHeaderLength));
    list.listedCount = countValue(QByteArrayView(buffer).sliced(online + 1, listed - online - 1));
    list.streamStart = listed + 1;
    list.inflater = std::make_unique<InflateStream>(kMaxListBytes);
    list_ = std::move(list);
    return Step::Message;
}

QBSMessage QBSMessageReader::finishList(std::optional<QByteArray> text) {
    QBSMessage message;
    message.command = list_->command;
    message.isList = true;
    message.onlineCount = list_->onlineCount;
    message.listedCount = list_->listedCount;
    message.listText = std::move(text);
    list_.reset();
    return message;
}

std::optional<QBSMessage> QBSMessageReader::continueList(QByteArray &buffer) {
    List &list = *list_;
    InflateStream &inflater = *list.inflater;
    const qsizetype unfed = list.streamStart + list.fed;
    if (inflater.status() == InflateStream::Status::NeedMore && buffer.size() > unfed)
        list.fed += inflater.feed(QByteArrayView(buffer).sliced(unfed)).consumed;

    const qsizetype after = list.streamStart + list.fed;
    switch (inflater.status()) {
    case InflateStream::Status::NeedMore:
        if (list.fed <= kMaxListBytes) return std::nullopt;
        Log::line(
            kLogPrefix,
            QStringLiteral("dropped a member list of more than %1 compressed bytes").arg(kMaxListBytes));
        break;
    case InflateStream::Status::Finished: {
        const QByteArrayView rest = QByteArrayView(buffer).sliced(after);
        if (rest.size() < kTerminatorLength && kTerminatorView.startsWith(rest)) return std::nullopt;
        QBSMessage message = finishList(inflater.takeOutput());
        if (rest.startsWith(kTerminatorView)) {
            buffer.remove(0, after + kTerminatorLength);
        } else {
            Log::line(kLogPrefix, QStringLiteral("dropped bytes after a member list"));
            buffer.remove(0, after);
            discarding_ = true;
        }
        return message;
    }
    case InflateStream::Status::TooLarge:
        Log::line(kLogPrefix,
                  QStringLiteral("dropped a member list of more than %1 bytes").arg(kMaxListBytes));
        break;
    case InflateStream::Status::Failed:
        Log::line(kLogPrefix, QStringLiteral("dropped a member list that did not inflate"));
        break;
    }
    // The stream is read as far as it went; the next terminator after that ends the message.
    const qsizetype from = std::max(list.streamStart, after - (kTerminatorLength - 1));
    QBSMessage message = finishList(std::nullopt);
    dropThroughTerminator(buffer, from);
    return message;
}
