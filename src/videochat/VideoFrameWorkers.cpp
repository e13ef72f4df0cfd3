/*
 * Carries one side's video through a call. Camera notifications arrive on the main thread, which
 * scales each frame into an encode queue. The encode threads hand their output back through
 * encoded_ and a queued call, which sends it to peer or node links. Received frames are relayed by
 * a host, matched to a slot, counted, and queued for that kind's decode thread, which renders into
 * remoteSlots_. The threads start on the first queued frame, and the destructor stops every queue
 * before joining them.
 */
#include "videochat/VideoFrameWorkers.h"

#include "media/VideoDigitizer.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/PictureReader.h"
#include "platform/video/JpegCodec.h"
#include "platform/video/Mpeg4Encoder.h"
#include "videochat/JPEGFrames.h"
#include "videochat/VCDataClientController.h"
#include "videochat/VideoCall.h"
#include "videochat/VideoLink.h"

#include <QImage>
#include <optional>
#include <pthread.h>

namespace {
// The MPEG-4 picture size sets the encode buffer, the encoder's row stride and the decoded
// picture.
constexpr int kWidth = Mpeg4Encoder::kWidth;
constexpr int kHeight = Mpeg4Encoder::kHeight;

// JPEG frames find their slot by sender name, ignoring case, so "ann" matches "Ann".
bool sameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

VideoFrameWorkers::VideoFrameWorkers(VideoCall &call, Threads threads)
    : call_(call)
    , threadStart_(threads) {
    // Only notifications whose object is a VideoDigitizer carry a frame; any other object is
    // ignored.
    NotificationCenter::defaultCenter().addObserver(
        this, QLatin1String(kVideoFrameNotification), nullptr, [this](const Notification &notification) {
            if (const auto *camera = qobject_cast<const VideoDigitizer *>(notification.object))
                handleVideoFrame(camera->finalGWorld(), camera->viewRect());
        });
}

void VideoFrameWorkers::startThreads() {
    // A non-empty threads_ marks the workers as started, so a second call does nothing.
    if (!threads_.empty()) return;
    // Each by name in profiles.
    const auto named = [](const char *name, auto work) {
        return [name, work] {
            pthread_setname_np(pthread_self(), name);
            work();
        };
    };
    threads_.emplace_back(named("MPEG-4 encode", [this] { encodeVideoFrameMP(); }));
    threads_.emplace_back(named("JPEG encode", [this] { encodeVideoFrameJP(); }));
    threads_.emplace_back(named("MPEG-4 decode", [this] { decodeVideoFrameMP(); }));
    threads_.emplace_back(named("JPEG decode", [this] { decodeVideoFrameJP(); }));
}

void VideoFrameWorkers::startThreadsForFrame() {
    // Under Hold, frames still queue but nothing takes them until startThreads is called.
    if (threadStart_ == Threads::WithFirstFrame) startThreads();
}

VideoFrameWorkers::~VideoFrameWorkers() {
    // The observer goes first so no new camera frame is queued while the queues are being stopped.
    NotificationCenter::defaultCenter().removeObserver(this);
    // Each worker loops until take() yields nothing; stopping all four queues ends those loops, so
    // the joins below can return.
    mpEncode_.stop();
    jpEncode_.stop();
    mpDecode_.stop();
    jpDecode_.stop();
    for (std::thread &thread : threads_)
        thread.join();
}

// No or one participant gets 320 x 240 at quality 0.0; two or three get 160 x 120 at 0.25, so with
// 3 participants each frame is a quarter of the pixels.
VideoFrameWorkers::JPEGFormat VideoFrameWorkers::jpegFormat(int participantsCount) {
    if (participantsCount <= 1) return {320, 240, 0.0f};
    return {160, 120, 0.25f};
}

VideoFrameWorkers::Meter VideoFrameWorkers::meter(int slot) const {
    // An out-of-range slot reads as a zeroed meter.
    if (slot < 0 || slot >= RemoteVideoSlots::kSlotCount) return {};
    return meters_[std::size_t(slot)];
}

// ---- own frames (main thread)

bool VideoFrameWorkers::anyLinkReady() const {
    for (const VideoChatParticipantPtr &p : call_.participants()) {
        if (const VideoLink *link = call_.peerLink(*p); link && link->readyForVideo(true)) return true;
        if (const NodeVideoLink *node = call_.nodeLink(*p); node && node->readyForVideo()) return true;
    }
    return false;
}

void VideoFrameWorkers::handleVideoFrame(const Surface &frame, const FrameRect &viewRect) {
    // Checked before any scaling, so no work is spent on a frame that no link could take.
    if (!frame.isValid() || !anyLinkReady()) return;
    if (call_.isHighQuality()) {
        // With a limit of 1, a frame is still queued while one waits, making two; once two wait,
        // new frames are skipped.
        if (mpEncode_.count() > kEncodeQueueLimit) return;
        // 320 * 240 * 3 = 230400 bytes of tightly packed BGR.
        MPEncodeItem item{std::vector<std::uint8_t>(std::size_t(kWidth) * kHeight * 3)};
        // The camera's frame buffer is 320 x 240; another size is scaled to it.
        const FrameScaler::Picture camera{frame.baseAddr, frame.bounds.width(), frame.bounds.height(),
                                          frame.rowBytes, FrameScaler::Layout::ARGB};
        const FrameScaler::Target target{item.bgr.data(), kWidth, kHeight, kWidth * 3,
                                         FrameScaler::Layout::BGR24};
        // A failed scale drops the frame without starting the threads.
        if (!mpScaler_.scale(camera, target)) return;
        startThreadsForFrame();
        mpEncode_.put(std::move(item));
        return;
    }
    if (jpEncode_.count() > kEncodeQueueLimit) return;
    // The JPEG size follows the participant count at capture time, so a member joining changes the
    // next frame.
    const JPEGFormat format = jpegFormat(int(call_.participants().size()));
    auto copy =
        ConvertGWorld(frame, viewRect, nullptr, FrameRect::ofSize(format.width, format.height), jpScaler_);
    if (!copy) return;
    startThreadsForFrame();
    jpEncode_.put(JPEncodeItem{std::move(copy), format.width, format.height, format.quality});
}

void VideoFrameWorkers::sendVideoFrameMP(const QByteArray &frame) {
    const qint32 ownID = call_.ownUserID();
    // Every ready direct link gets the frame. At the first participant with a ready node link, the
    // frame goes to the node once and the loop stops, so participants after it are not reached
    // directly.
    for (const VideoChatParticipantPtr &p : call_.participants()) {
        if (VideoLink *link = call_.peerLink(*p); link && link->readyForVideo(true))
            link->sendVM4(frame, ownID, true);
        if (NodeVideoLink *node = call_.nodeLink(*p); node && node->readyForVideo()) {
            node->sendVM4(frame, ownID); // the node forwards it to everyone
            return;
        }
    }
}

void VideoFrameWorkers::sendVideoFrameJP(const QByteArray &jpeg) {
    // JPEG frames carry the sender's name, where MPEG-4 frames carry the user ID.
    const QString ownName = call_.ownName();
    for (const VideoChatParticipantPtr &p : call_.participants()) {
        if (VideoLink *link = call_.peerLink(*p); link && link->readyForVideo(true))
            link->sendVID(jpeg, ownName, true);
        if (NodeVideoLink *node = call_.nodeLink(*p); node && node->readyForVideo()) {
            node->sendVID(jpeg, ownName);
            return;
        }
    }
}

// ---- received frames (main thread)

void VideoFrameWorkers::count(int slot, qsizetype bytes) {
    // Slots come from the receive loops, which keep them below kSlotCount. The hook gets the size
    // narrowed to int.
    Meter &meter = meters_[std::size_t(slot)];
    ++meter.frames;
    meter.bytes += quint64(bytes);
    if (meterHook_) meterHook_(slot, int(bytes));
}

// A sender the decoder cannot keep up with is logged now and then, not for every frame.
void VideoFrameWorkers::noteDropped(int slot, std::size_t frames) {
    const quint64 before = droppedFrames_;
    droppedFrames_ += frames;
    // Logs the first drop and then each time the total crosses a multiple of 100: from 98, three
    // more make 101 and log, and one more after that makes 102 and does not.
    if (before == 0 || before / 100 != droppedFrames_ / 100)
        Log::line(QStringLiteral("[VC]"),
                  QStringLiteral("slot %1: dropped the oldest frames waiting to be decoded (%2 so far)")
                      .arg(slot)
                      .arg(droppedFrames_));
}

void VideoFrameWorkers::receiveVideoFrameJP(const QByteArray &jpeg, const QString &fromUser,
                                            const VideoLink *from) {
    const QList<VideoChatParticipantPtr> participants = call_.participants();
    // A host relays to every other ready direct link, never back to the link the frame came from;
    // relayed sends pass false.
    if (call_.isHosting()) {
        for (const VideoChatParticipantPtr &p : participants)
            if (VideoLink *link = call_.peerLink(*p); link && link != from && link->readyForVideo(false))
                link->sendVID(jpeg, fromUser, false);
    }
    // A call in which any JPEG frame arrives runs on JPEG from then on.
    if (!participants.isEmpty()) call_.setIsHighQuality(false);
    // The slot is the participant's list index. A frame whose name matches no one is dropped after
    // relaying and is not counted.
    for (int slot = 0; slot < RemoteVideoSlots::kSlotCount && slot < participants.size(); ++slot) {
        if (!sameName(participants[slot]->name(), fromUser)) continue;
        startThreadsForFrame();
        // The limit counts only queued frames of the same slot. JPEG frames decode on their own,
        // so the kept frame needs no mark.
        const std::size_t dropped = jpDecode_.putDroppingOldest(
            JPDecodeItem{jpeg, slot}, kDecodeQueueLimit,
            [](const JPDecodeItem &a, const JPDecodeItem &b) { return a.index == b.index; },
            [](JPDecodeItem &) {});
        if (dropped > 0) noteDropped(slot, dropped);
        count(slot, jpeg.size());
        return;
    }
}

void VideoFrameWorkers::receiveVideoFrameMP(const QByteArray &frame, qint32 userID, const VideoLink *from) {
    const QList<VideoChatParticipantPtr> participants = call_.participants();
    if (call_.isHosting()) {
        for (const VideoChatParticipantPtr &p : participants)
            if (VideoLink *link = call_.peerLink(*p); link && link != from && link->readyForVideo(false))
                link->sendVM4(frame, userID, false);
    }
    for (int slot = 0; slot < RemoteVideoSlots::kSlotCount && slot < participants.size(); ++slot) {
        // MPEG-4 frames find their slot by user ID.
        if (participants[slot]->userID() != userID) continue;
        startThreadsForFrame();
        // The frames after a dropped one refer to it: their decoder waits for the next key frame.
        const std::size_t dropped = mpDecode_.putDroppingOldest(
            MPDecodeItem{frame, participants[slot], slot}, kDecodeQueueLimit,
            [](const MPDecodeItem &a, const MPDecodeItem &b) { return a.participant == b.participant; },
            [](MPDecodeItem &first) { first.afterLoss = true; });
        if (dropped > 0) noteDropped(slot, dropped);
        count(slot, frame.size());
        return;
    }
}

void VideoFrameWorkers::processVideoFrameJP(const QByteArray &jpeg, const QString &fromUser,
                                            VCDataClientController *controller) {
    // The data link is passed as a VideoLink, so a host can skip relaying a frame back to it.
    receiveVideoFrameJP(jpeg, fromUser, controller);
}

void VideoFrameWorkers::processVideoFrameMP(const QByteArray &frame, qint32 userID,
                                            VCDataClientController *controller) {
    receiveVideoFrameMP(frame, userID, controller);
}

// ---- worker threads

void VideoFrameWorkers::handOver(QByteArray frame, bool isMPEG4) {
    bool wake = false;
    {
        const std::lock_guard lock(encodedMutex_);
        // A non-empty list means a sendEncodedFrames call is already queued and will take this
        // frame too, so one wake serves a whole batch.
        wake = encoded_.empty();
        encoded_.push_back(Encoded{std::move(frame), isMPEG4});
    }
    // The call is by name, which needs sendEncodedFrames to be Q_INVOKABLE; queued, it runs on
    // this object's thread.
    if (wake) QMetaObject::invokeMethod(this, "sendEncodedFrames", Qt::QueuedConnection);
}

void VideoFrameWorkers::sendEncodedFrames() {
    std::vector<Encoded> frames;
    {
        const std::lock_guard lock(encodedMutex_);
        // Frames are swapped out under the lock and sent after it is released, so encode threads
        // never wait on network sends.
        frames.swap(encoded_);
    }
    for (const Encoded &encoded : frames)
        encoded.isMPEG4 ? sendVideoFrameMP(encoded.frame) : sendVideoFrameJP(encoded.frame);
}

void VideoFrameWorkers::encodeVideoFrameMP() {
    // Made with the first frame: it opens the codec libraries, which the call session's start (at
    // launch) must not.
    std::optional<Mpeg4Encoder> encoder;
    // take() yields nothing once the queue is stopped, which ends the thread.
    while (auto item = mpEncode_.take()) {
        if (!encoder) encoder.emplace();
        // The stride is kWidth * 3 because the BGR buffer has no row padding. Empty output is not
        // handed over.
        QByteArray frame = encoder->encode(item->bgr.data(), kWidth * 3, Mpeg4Encoder::Order::BGR);
        if (!frame.isEmpty()) handOver(std::move(frame), true);
    }
}

void VideoFrameWorkers::encodeVideoFrameJP() {
    // One codec per thread, reused for every frame.
    JpegCodec codec;
    while (auto item = jpEncode_.take()) {
        QByteArray jpeg = JPEG_Compress(item->gworld.get(), FrameRect::ofSize(item->width, item->height),
                                        item->quality, true, codec);
        if (!jpeg.isEmpty()) handOver(std::move(jpeg), false);
    }
}

void VideoFrameWorkers::decodeVideoFrameMP() {
    while (auto item = mpDecode_.take()) {
        Mpeg4Decoder &decoder = item->participant->decoder();
        // Frames for a decoder that is not open are skipped. A flagged item tells the decoder that
        // earlier frames were lost before it decodes this one.
        if (!decoder.isOpen()) continue;
        if (item->afterLoss) decoder.frameLost();
        // The picture is the image's own memory: it reaches the view without another copy. 32-bit, the
        // view scales it on its fast path for whole pixels.
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        // A failed image allocation skips the frame.
        if (picture.isNull()) continue;
        const FrameScaler::Target target{picture.bits(), kWidth, kHeight, int(picture.bytesPerLine()),
                                         FrameScaler::Layout::NativeARGB32};
        // A frame that fails to decode renders nothing, and the slot keeps its last picture.
        if (decoder.decode(item->data, target)) remoteSlots_.renderImageFrame2(picture, item->index);
    }
}

void VideoFrameWorkers::decodeVideoFrameJP() {
    // Frames of the sizes members send only, and none the decoder finds damaged.
    PictureReader reader(PictureReader::videoFrame());
    while (auto item = jpDecode_.take()) {
        const QImage picture = reader.read(item->data);
        // Pictures the reader rejects come back null and are not rendered.
        if (!picture.isNull()) remoteSlots_.renderImageFrame(picture, item->index);
    }
}
