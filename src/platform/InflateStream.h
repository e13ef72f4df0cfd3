#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

// Inflates one zlib stream fed in pieces as they arrive, up to a bound on what it produces. The stream
// ends where its own data says so, whatever bytes follow it.
class InflateStream {
public:
    enum class Status {
        NeedMore, // every byte fed was taken; the stream goes on
        Finished, // the stream ended; bytes after its end were not taken
        Failed,   // the bytes are no zlib stream, or a damaged one
        TooLarge, // the inflated text would pass the bound
    };
    struct Result {
        Status status;
        qsizetype consumed; // bytes of this feed taken into the stream
    };

    explicit InflateStream(qsizetype maxOutput);
    ~InflateStream();
    InflateStream(const InflateStream &) = delete;
    InflateStream &operator=(const InflateStream &) = delete;

    // Feeding after the stream finished or failed takes nothing and repeats that status.
    Result feed(QByteArrayView bytes);
    const QByteArray &output() const { return output_; }
    QByteArray takeOutput();
    Status status() const { return status_; }

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    qsizetype maxOutput_;
    QByteArray output_;
    Status status_ = Status::NeedMore;
};
