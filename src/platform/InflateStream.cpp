/*
 * Inflates one zlib stream fed in pieces, with a cap on the output held. Stream owns the z_stream
 * and ends it only when its initialisation succeeded; a failed initialisation leaves the
 * InflateStream Failed from the start. feed hands the input to inflate in slices, drains each pass
 * through a 16 KiB stack chunk appended to output_, and stops at the stream's end, an error or the
 * cap. takeOutput lets a caller drain output between feeds.
 */
#include "platform/InflateStream.h"

#include <algorithm>
#include <array>
#include <zlib.h>

// Kept behind a pointer so zlib.h stays out of the header; not copyable, since a z_stream has a
// single owner.
struct InflateStream::Stream {
    z_stream z{};
    bool ready = false;
    Stream() { ready = inflateInit(&z) == Z_OK; }
    ~Stream() {
        if (ready) inflateEnd(&z);
    }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
};

InflateStream::InflateStream(qsizetype maxOutput)
    : stream_(std::make_unique<Stream>())
    , maxOutput_(maxOutput) {
    if (!stream_->ready) status_ = Status::Failed;
}

InflateStream::~InflateStream() = default;

QByteArray InflateStream::takeOutput() {
    QByteArray taken;
    // After a take output_ is empty, and the cap checked in feed counts only what is held, so it
    // starts again from zero.
    taken.swap(output_);
    return taken;
}

InflateStream::Result InflateStream::feed(QByteArrayView bytes) {
    if (status_ != Status::NeedMore) return {status_, 0};
    z_stream &z = stream_->z;
    // zlib counts in unsigned int; a larger feed is taken in slices.
    constexpr qsizetype kSlice = 1 << 30;
    std::array<Bytef, 16384> chunk{};
    qsizetype taken = 0;
    while (taken < bytes.size() && status_ == Status::NeedMore) {
        const qsizetype slice = std::min(kSlice, bytes.size() - taken);
        // zlib's input pointer is not const; it only reads through it.
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data() + taken));
        z.avail_in = static_cast<uInt>(slice);
        int result = Z_OK;
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            result = inflate(&z, Z_NO_FLUSH);
            const qsizetype produced = qsizetype(chunk.size()) - qsizetype(z.avail_out);
            // Z_BUF_ERROR means no progress was possible, not damage; it ends the inner loop
            // without failing.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                status_ = Status::Failed;
            } else if (output_.size() + produced > maxOutput_) {
                status_ = Status::TooLarge;
            } else {
                output_.append(reinterpret_cast<const char *>(chunk.data()), produced);
                if (result == Z_STREAM_END) status_ = Status::Finished;
            }
        } while (status_ == Status::NeedMore && (z.avail_in > 0 || z.avail_out == 0) &&
                 result != Z_BUF_ERROR);
        // Bytes after the stream's end stay in avail_in, so consumed stops at the end, as Finished
        // promises.
        const qsizetype used = slice - qsizetype(z.avail_in);
        taken += used;
        // No input taken and no status change means inflate needs bytes not fed yet.
        if (used == 0 && status_ == Status::NeedMore) break; // no progress: wait for more bytes
    }
    return {status_, taken};
}
