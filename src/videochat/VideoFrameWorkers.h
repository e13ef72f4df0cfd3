#pragma once

#include "media/FrameRect.h"
#include "media/PixelBuffer.h"
#include "media/Surface.h"
#include "platform/video/FrameScaler.h"
#include "videochat/RemoteVideoSlots.h"
#include "videochat/VideoChatParticipant.h"
#include "videochat/VideoFramePipeline.h"
#include "videochat/WorkQueue.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class VideoCall;
class VideoLink;

// The video of a call. Own camera frames are picked on the main thread (only while some link can take
// a frame, and only while fewer than two wait to be encoded), encoded on a worker thread as MPEG-4 or
// as JPEG, and sent from the main thread to the peers. Received frames are forwarded by a host to its
// other guests, counted into the slot's meters and decoded on a worker thread of their kind straight
// into the remote slots; each slot keeps at most kDecodeQueueLimit frames waiting to be decoded and drops
// the oldest, so a sender faster than the decoder costs frames, never memory or delay. Four worker threads,
// each with its own queue: MPEG-4 encode, JPEG encode, MPEG-4 decode, JPEG decode; they start with the first
// frame of the first call (the call session lives from launch, and a member who never calls needs none of
// them) and run until the object goes, which stops and joins them. Everything but the worker bodies runs on
// the main thread.
class VideoFrameWorkers final : public QObject, public VideoFramePipeline {
    Q_OBJECT
public:
    enum class Threads { WithFirstFrame, Hold };
    // The call outlives this object. Tests may hold the threads back until startThreads.
    explicit VideoFrameWorkers(VideoCall &call, Threads threads = Threads::WithFirstFrame);
    ~VideoFrameWorkers() override;
    VideoFrameWorkers(const VideoFrameWorkers &) = delete;
    VideoFrameWorkers &operator=(const VideoFrameWorkers &) = delete;

    // Starts the four worker threads, once.
    void startThreads();
    bool threadsRunning() const { return !threads_.empty(); }

    // Picture and quality of own JPEG frames for a number of participants.
    struct JPEGFormat {
        int width;
        int height;
        float quality;
    };
    static JPEGFormat jpegFormat(int participantsCount);
    // A new frame is skipped while an encode queue holds more than this.
    static constexpr std::size_t kEncodeQueueLimit = 1;
    // Received frames waiting to be decoded, per slot; beyond it the oldest is dropped.
    static constexpr std::size_t kDecodeQueueLimit = 2;

    // One own camera frame (the camera's frame buffer and its rectangle), from the camera's notification.
    void handleVideoFrame(const Surface &frame, const FrameRect &viewRect);
    // Frames the encode threads made, sent to the peers.
    void sendVideoFrameMP(const QByteArray &frame);
    void sendVideoFrameJP(const QByteArray &jpeg);
    // Frames a link delivered (none: a relay node or this side).
    void receiveVideoFrameJP(const QByteArray &jpeg, const QString &fromUser, const VideoLink *from);
    void receiveVideoFrameMP(const QByteArray &frame, qint32 userID, const VideoLink *from);

    // VideoFramePipeline
    void processVideoFrameJP(const QByteArray &jpeg, const QString &fromUser,
                             VCDataClientController *controller) override;
    void processVideoFrameMP(const QByteArray &frame, qint32 userID,
                             VCDataClientController *controller) override;

    // Where decoded pictures go.
    RemoteVideoSlots &remoteSlots() { return remoteSlots_; }
    // Per slot: the frames and bytes received since the program started (the pane's rate meters read
    // them), and a hook told of each frame as it is counted.
    struct Meter {
        quint64 frames = 0;
        quint64 bytes = 0;
    };
    Meter meter(int slot) const;
    void setMeterHook(std::function<void(int slot, int bytes)> hook) { meterHook_ = std::move(hook); }

    // Frames waiting in the encode and decode queues (tests), and received frames dropped unseen
    // because their slot's decoder was behind.
    std::size_t mpEncodeCount() const { return mpEncode_.count(); }
    std::size_t jpEncodeCount() const { return jpEncode_.count(); }
    std::size_t mpDecodeCount() const { return mpDecode_.count(); }
    std::size_t jpDecodeCount() const { return jpDecode_.count(); }
    quint64 droppedFrames() const { return droppedFrames_; }

private:
    struct MPEncodeItem {
        // 320 x 240, 3 bytes a pixel in the order blue, green, red: the encoder converts that order
        // fastest.
        std::vector<std::uint8_t> bgr;
    };
    struct JPEncodeItem {
        std::unique_ptr<PixelBuffer> gworld;
        int width = 0;
        int height = 0;
        float quality = 0;
    };
    struct MPDecodeItem {
        QByteArray data;
        VideoChatParticipantPtr participant;
        int index = 0;
        bool afterLoss = false; // frames of this sender before it were dropped
    };
    struct JPDecodeItem {
        QByteArray data;
        int index = 0;
    };

    // Encoded frames go to the main thread through a list of our own; the first one in an empty list
    // wakes the main thread by name, which then sends all it finds.
    void handOver(QByteArray frame, bool isMPEG4);
    Q_INVOKABLE void sendEncodedFrames();

    // Before a frame is queued: the threads start unless they are held.
    void startThreadsForFrame();
    bool anyLinkReady() const;
    void count(int slot, qsizetype bytes);
    void noteDropped(int slot, std::size_t frames);

    void encodeVideoFrameMP();
    void encodeVideoFrameJP();
    void decodeVideoFrameMP();
    void decodeVideoFrameJP();

    VideoCall &call_;
    FrameScaler mpScaler_; // main thread: camera frame to the encoder's picture
    FrameScaler jpScaler_; // main thread: camera frame to the JPEG picture
    RemoteVideoSlots remoteSlots_;
    std::array<Meter, RemoteVideoSlots::kSlotCount> meters_;
    quint64 droppedFrames_ = 0;
    std::function<void(int, int)> meterHook_;

    struct Encoded {
        QByteArray frame;
        bool isMPEG4 = false;
    };
    std::mutex encodedMutex_;
    std::vector<Encoded> encoded_;

    WorkQueue<MPEncodeItem> mpEncode_;
    WorkQueue<JPEncodeItem> jpEncode_;
    WorkQueue<MPDecodeItem> mpDecode_;
    WorkQueue<JPDecodeItem> jpDecode_;
    Threads threadStart_;
    std::vector<std::thread> threads_; // last: started after everything they use, joined first
};
