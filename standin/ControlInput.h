#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

// Commands for the stand-in on a file descriptor (its standard input): one JSON object a line. Lines that
// are no JSON object, or longer than 64 KiB, are skipped; at the end of the input it stops listening.
class ControlInput : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;
    // The longest text a command's argument may make.
    static constexpr qsizetype kMaxTextLength = 4 * 1024 * 1024;
    using Handler = std::function<void(const QJsonObject &)>;

    // A command's text argument: a string, or {"text": string, "times": n}, the string n times over, for
    // a text longer than a line may carry, or a list of those, one after the other. Nothing when it is
    // none of these or would pass kMaxTextLength.
    static std::optional<QString> textOf(const QJsonValue &value);

    ControlInput(int descriptor, Handler handler, QObject *parent = nullptr);
    ~ControlInput() override;

private:
    void readAvailable();

    int descriptor_;
    Handler handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray buffer_;
    bool skipping_ = false; // inside a line that grew too long
};
