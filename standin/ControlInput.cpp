/*
 * Reads newline-ended JSON commands from a descriptor whenever it is readable, and hands each
 * object line to the handler. Other lines are skipped. textOf builds a command's text, capped at
 * kMaxTextLength.
 */
#include "standin/ControlInput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <cerrno>
#include <unistd.h>

ControlInput::ControlInput(int descriptor, Handler handler, QObject *parent)
    : QObject(parent)
    , descriptor_(descriptor)
    , handler_(std::move(handler))
    , notifier_(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read)) {
    connect(notifier_.get(), &QSocketNotifier::activated, this, &ControlInput::readAvailable);
}

ControlInput::~ControlInput() = default;

// Takes a string, a list of strings and repeat objects, or {"text", "times"}. For example, ["ab",
// {"text":"x","times":3}] gives "abxxx".
std::optional<QString> ControlInput::textOf(const QJsonValue &value) {
    if (value.isString()) return value.toString();
    if (value.isArray()) {
        QString text;
        for (const QJsonValue &piece : value.toArray()) {
            // A list is made of strings and repeated units, not of further lists.
            const std::optional<QString> part = piece.isArray() ? std::nullopt : textOf(piece);
            // The check is a subtraction, so the combined length is never computed before it is
            // checked.
            if (!part || part->size() > kMaxTextLength - text.size()) return std::nullopt;
            text += *part;
        }
        return text;
    }
    if (!value.isObject()) return std::nullopt;
    const QJsonObject repeated = value.toObject();
    const QJsonValue text = repeated.value(QLatin1String("text"));
    // A missing or non-integer "times" reads as -1 and is refused.
    const qint64 times = repeated.value(QLatin1String("times")).toInteger(-1);
    if (!text.isString() || times < 0) return std::nullopt;
    const QString unit = text.toString();
    // With unit "ab", any times above kMaxTextLength/2 is refused. An empty unit gives an empty
    // text for any count.
    if (!unit.isEmpty() && times > kMaxTextLength / unit.size()) return std::nullopt;
    return unit.repeated(qsizetype(times));
}

void ControlInput::readAvailable() {
    char chunk[4096];
    const ssize_t n = ::read(descriptor_, chunk, sizeof chunk);
    // The notifier stays enabled on these errors, so the next activation tries again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        notifier_->setEnabled(false); // the end of the input, or it cannot be read
        return;
    }
    buffer_.append(chunk, qsizetype(n));
    for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n')) {
        const QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        // This drops the tail of an overlong line: the first newline after the buffer was cleared
        // ends it.
        if (skipping_) {
            skipping_ = false;
            continue;
        }
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject()) handler_(document.object());
    }
    // Only a partial line is left at this point. If it is longer than kMaxLineBytes it is cleared,
    // and the rest of that line is skipped when it arrives.
    if (buffer_.size() > kMaxLineBytes) {
        buffer_.clear();
        skipping_ = true;
    }
}
