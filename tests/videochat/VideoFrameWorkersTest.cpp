// The frame pipeline of a call, between a fake call with fake links and the real codecs and threads.
#include "videochat/VideoFrameWorkers.h"
#include "../media/FrameFixture.h"
#include "platform/video/JpegCodec.h"
#include "platform/video/Mpeg4Encoder.h"
#include "support/EventWait.h"
#include "support/HostilePictures.h"
#include "support/ProcessMemory.h"
#include "videochat/JPEGFrames.h"
#include "videochat/VideoCall.h"
#include "videochat/VideoLink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <map>

namespace {

// One captured send. isMine separates this side's own frames from frames forwarded for someone
// else.
struct Sent {
    QByteArray frame;
    QString name;  // VID
    qint32 userID; // VM4
    bool isMine;
};

// A peer link that records every send. Readiness is kept separately for own and for forwarded
// video.
struct FakeLink final : VideoLink {
    bool readyOwn = true;
    bool readyRelayed = true;
    std::vector<Sent> vid;
    std::vector<Sent> vm4;
    bool readyForVideo(bool isMine) const override { return isMine ? readyOwn : readyRelayed; }
    void sendVID(const QByteArray &jpeg, const QString &name, bool isMine) override {
        vid.push_back({jpeg, name, 0, isMine});
    }
    void sendVM4(const QByteArray &frame, qint32 userID, bool isMine) override {
        vm4.push_back({frame, {}, userID, isMine});
    }
};

// A relay-node link with a single readiness flag; every send is stored with isMine true.
struct FakeNode final : NodeVideoLink {
    bool ready = true;
    std::vector<Sent> sent;
    bool readyForVideo() const override { return ready; }
    void sendVID(const QByteArray &jpeg, const QString &name) override {
        sent.push_back({jpeg, name, 0, true});
    }
    void sendVM4(const QByteArray &frame, qint32 userID) override {
        sent.push_back({frame, {}, userID, true});
    }
};

// The call seen by the workers: a participant list plus maps from each participant to its link and
// node. This side's own ID is 77 and its name is Me.
struct FakeCall final : VideoCall {
    QList<VideoChatParticipantPtr> list;
    std::map<const VideoChatParticipant *, FakeLink *> links;
    std::map<const VideoChatParticipant *, FakeNode *> nodes;
    bool hosting = true;
    bool highQuality = true;

    // Addresses are 10.0.0.<userID>; passing a node sets the third flag, so the participant uses a
    // relay node. Both maps get an entry even when it is null.
    VideoChatParticipantPtr add(qint32 userID, const QString &name, FakeLink *link,
                                FakeNode *node = nullptr) {
        auto p = std::make_shared<VideoChatParticipant>(userID, name, QStringLiteral("10.0.0.%1").arg(userID),
                                                        2000, QString(), false, false, node != nullptr);
        list.append(p);
        links[p.get()] = link;
        nodes[p.get()] = node;
        return p;
    }
    QList<VideoChatParticipantPtr> participants() const override { return list; }
    bool isHosting() const override { return hosting; }
    bool isHighQuality() const override { return highQuality; }
    void setIsHighQuality(bool value) override { highQuality = value; }
    // Null for a participant not added through add.
    VideoLink *peerLink(const VideoChatParticipant &p) const override {
        const auto it = links.find(&p);
        return it == links.end() ? nullptr : it->second;
    }
    NodeVideoLink *nodeLink(const VideoChatParticipant &p) const override {
        const auto it = nodes.find(&p);
        return it == nodes.end() ? nullptr : it->second;
    }
    qint32 ownUserID() const override { return 77; }
    QString ownName() const override { return QStringLiteral("Me"); }
};

// Polls done, running the event loop in 10 ms slices with a 2 ms sleep so work posted back to this
// thread can run. Returns false once the deadline passes.
bool waitUntil(const std::function<bool()> &done, int ms = kEventWaitMs) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// A camera frame: red left half, blue right half.
struct CameraFrame : FrameFixture {
    // Starts all red, then for x from 160 to 319 zeroes byte 1 and sets byte 3 to 255 in each
    // pixel, giving the blue right half.
    CameraFrame()
        : FrameFixture(Qt::red) {
        for (int y = 0; y < 240; ++y)
            for (int x = 160; x < 320; ++x) {
                std::uint8_t *p = surface.pixel(x, y);
                p[1] = 0;
                p[3] = 255;
            }
    }
};

// Encodes count copies of one flat frame of 320 by 240 by 3 bytes, all 90, with rows of 320 * 3
// bytes. Frames 0 and 30 come out as key frames.
QList<QByteArray> mpeg4Frames(int count) {
    Mpeg4Encoder encoder;
    std::vector<std::uint8_t> rgb(320 * 240 * 3, 90);
    QList<QByteArray> frames;
    for (int i = 0; i < count; ++i)
        frames.append(encoder.encode(rgb.data(), 320 * 3));
    return frames;
}

} // namespace

// Threads::Hold keeps the worker threads stopped until startThreads, so the queue counts can be
// read.
TEST(VideoFrameWorkers, PreparesNoFrameWhileNoLinkIsReadyAndSendsToEveryReadyLink) {
    FakeCall call;
    FakeLink a, b;
    call.add(1, QStringLiteral("Ann"), &a);
    call.add(2, QStringLiteral("Bob"), &b);
    VideoFrameWorkers workers(call, VideoFrameWorkers::Threads::Hold);
    CameraFrame camera;
    a.readyOwn = b.readyOwn = false;
    // Neither link is ready for own video, so the frame is not even copied for encoding.
    workers.handleVideoFrame(camera.surface, camera.surface.bounds);
    EXPECT_EQ(workers.mpEncodeCount(), 0u) << "nothing is copied while no link can take a frame";

    b.readyOwn = true;
    workers.startThreads();
    workers.handleVideoFrame(camera.surface, camera.surface.bounds);
    // Only b is ready; its frame carries this side's ID 77 and is marked as its own.
    ASSERT_TRUE(waitUntil([&] { return !b.vm4.empty(); }));
    EXPECT_TRUE(a.vm4.empty()) << "a link that is not ready gets nothing";
    EXPECT_EQ(b.vm4[0].userID, 77);
    EXPECT_TRUE(b.vm4[0].isMine);

    // Through a relay node: the first ready node takes the frame for everyone and the walk stops.
    FakeCall relayed;
    FakeNode n1, n2;
    n1.ready = false;
    // Bob and Cy share node n2, and Ann's node n1 is not ready.
    relayed.add(1, QStringLiteral("Ann"), nullptr, &n1);
    relayed.add(2, QStringLiteral("Bob"), nullptr, &n2);
    relayed.add(3, QStringLiteral("Cy"), nullptr, &n2);
    // Without Hold, the threads start with the first frame rather than at construction.
    VideoFrameWorkers viaNode(relayed);
    EXPECT_FALSE(viaNode.threadsRunning()) << "the threads wait for the first frame";
    viaNode.handleVideoFrame(camera.surface, camera.surface.bounds);
    EXPECT_TRUE(viaNode.threadsRunning());
    ASSERT_TRUE(waitUntil([&] { return !n2.sent.empty(); }));
    // Lets any further sends land before the count: n2 must get exactly one frame though two
    // participants point to it.
    QCoreApplication::processEvents();
    EXPECT_EQ(n2.sent.size(), 1u);
    EXPECT_TRUE(n1.sent.empty());
}

// For each quality, five frames arrive while the threads are held. High quality queues them for
// MPEG-4 and low quality for JPEG.
TEST(VideoFrameWorkers, SkipsACameraFrameWhileTwoWaitToBeEncoded) {
    FakeCall call;
    FakeLink a;
    call.add(1, QStringLiteral("Ann"), &a);
    CameraFrame camera;
    for (const bool highQuality : {true, false}) {
        call.highQuality = highQuality;
        a.vm4.clear();
        a.vid.clear();
        VideoFrameWorkers workers(call, VideoFrameWorkers::Threads::Hold);
        for (int i = 0; i < 5; ++i)
            workers.handleVideoFrame(camera.surface, camera.surface.bounds);
        // Trace: of 5 frames, 2 wait to be encoded and 3 are skipped.
        EXPECT_EQ(highQuality ? workers.mpEncodeCount() : workers.jpEncodeCount(), 2u);
        workers.startThreads();
        ASSERT_TRUE(waitUntil([&] { return a.vm4.size() + a.vid.size() == 2; }));
        EXPECT_EQ((highQuality ? a.vm4 : a.vid).size(), 2u);
    }
}

// With one participant, a JPEG frame is 320 by 240. With two it shrinks to 160 by 120 and to fewer
// bytes. jpegFormat gives quality 0.0 for one participant and 0.25 for two.
TEST(VideoFrameWorkers,
     JpegFramesShrinkWhenASecondParticipantJoinsAndAreSentUpsideDownWithRedAndBlueExchanged) {
    FakeCall call;
    call.highQuality = false;
    FakeLink a, b;
    call.add(1, QStringLiteral("Ann"), &a);
    VideoFrameWorkers workers(call);
    CameraFrame camera;
    workers.handleVideoFrame(camera.surface, camera.surface.bounds);
    ASSERT_TRUE(waitUntil([&] { return !a.vid.empty(); }));
    EXPECT_EQ(GetJPEGImageSize(a.vid[0].frame), QSizeF(320, 240));
    EXPECT_EQ(a.vid[0].name, "Me");
    // Red left, blue right, mirrored: the right half, still right, now reads red and the left blue.
    const QImage picture = JpegCodec().decompress(a.vid[0].frame);
    ASSERT_EQ(picture.size(), QSize(320, 240));
    EXPECT_GT(picture.pixelColor(40, 40).blue(), 200);
    EXPECT_LT(picture.pixelColor(40, 40).red(), 60);
    EXPECT_GT(picture.pixelColor(280, 40).red(), 200);
    // The byte size at one participant, compared after Bob joins.
    const qsizetype lowestQuality = a.vid[0].frame.size();

    call.add(2, QStringLiteral("Bob"), &b);
    workers.handleVideoFrame(camera.surface, camera.surface.bounds);
    ASSERT_TRUE(waitUntil([&] { return !b.vid.empty(); }));
    EXPECT_EQ(GetJPEGImageSize(b.vid[0].frame), QSizeF(160, 120));
    EXPECT_LT(b.vid[0].frame.size(), lowestQuality);
    EXPECT_EQ(VideoFrameWorkers::jpegFormat(1).quality, 0.0f);
    EXPECT_EQ(VideoFrameWorkers::jpegFormat(2).quality, 0.25f);
}

// As host, a received frame goes to every other participant whose link is ready for relayed video,
// never back to its sender. It is shown only when its sender is known.
TEST(VideoFrameWorkers, TheHostForwardsFramesToTheOtherReadyGuestsAndShowsThoseOfKnownSenders) {
    FakeCall call;
    FakeLink ann, bob, cy;
    call.add(1, QStringLiteral("Ann"), &ann);
    call.add(2, QStringLiteral("Bob"), &bob);
    call.add(3, QStringLiteral("Cy"), &cy);
    cy.readyRelayed = false;
    VideoFrameWorkers workers(call);
    const QList<QByteArray> mp = mpeg4Frames(2);

    // The forward happens within this call, as the check right after needs no wait; it keeps Ann's
    // ID 1 and is marked as not own.
    workers.receiveVideoFrameMP(mp[0], 1, &ann);
    ASSERT_EQ(bob.vm4.size(), 1u);
    EXPECT_EQ(bob.vm4[0].userID, 1);
    EXPECT_FALSE(bob.vm4[0].isMine);
    EXPECT_TRUE(ann.vm4.empty()) << "not back to the link it came from";
    EXPECT_TRUE(cy.vm4.empty()) << "not to a link that is not ready for relayed video";
    EXPECT_TRUE(call.highQuality) << "MPEG-4 frames leave the quality alone";
    // Decoding runs on a worker thread, so the picture is waited for.
    ASSERT_TRUE(waitUntil([&] { return workers.remoteSlots().picture(0).count == 1; }));
    EXPECT_EQ(workers.remoteSlots().picture(0).kind, RemoteVideoSlots::Kind::MPEG4);
    EXPECT_EQ(workers.remoteSlots().picture(0).image.size(), QSize(320, 240));
    // Slot 0 is Ann's; the meter counts frames and bytes as received.
    EXPECT_EQ(workers.meter(0).frames, 1u);
    EXPECT_EQ(workers.meter(0).bytes, quint64(mp[0].size()));

    // JPEG from Bob, named in another case: forwarded to Ann, shown in Bob's slot, and the call turns to
    // JPEG.
    const CameraFrame camera;
    JpegCodec codec;
    const QByteArray jpeg = codec.compress(camera.surface.baseAddr, 320, 240, camera.surface.rowBytes, 50);
    // JPEG frames are matched to a sender by name, and "BOB" must still find Bob. A JPEG frame
    // switches the call to low quality.
    workers.receiveVideoFrameJP(jpeg, QStringLiteral("BOB"), &bob);
    ASSERT_EQ(ann.vid.size(), 1u);
    EXPECT_EQ(ann.vid[0].name, "BOB");
    EXPECT_TRUE(bob.vid.empty());
    EXPECT_FALSE(call.highQuality);
    ASSERT_TRUE(waitUntil([&] { return workers.remoteSlots().picture(1).count == 1; }));
    EXPECT_EQ(workers.remoteSlots().picture(1).kind, RemoteVideoSlots::Kind::JPEG);

    // Senders that match no participant: forwarded, never shown or counted.
    workers.receiveVideoFrameJP(jpeg, QStringLiteral("Stranger"), &bob);
    workers.receiveVideoFrameMP(mp[1], 99, &bob);
    EXPECT_EQ(ann.vid.size(), 2u);
    EXPECT_EQ(ann.vm4.size(), 1u);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(workers.meter(slot).frames, slot < 2 ? 1u : 0u);

    // A guest forwards nothing.
    call.hosting = false;
    // With hosting false and no source link, nothing is forwarded to Bob or Cy.
    workers.receiveVideoFrameJP(jpeg, QStringLiteral("Ann"), nullptr);
    EXPECT_EQ(bob.vid.size(), 0u);
    EXPECT_EQ(cy.vid.size(), 0u);
}

// As a guest, frames from the host that fail to decode, or have an unexpected size, still count in
// the meter. They never reach a slot picture, and memory use stays low.
TEST(VideoFrameWorkers, DamagedAndOutsizeFramesAreCountedButNotShown) {
    FakeCall call;
    call.hosting = false;
    FakeLink host;
    call.add(1, QStringLiteral("Ann"), &host);
    VideoFrameWorkers workers(call);
    const QByteArray good = hostilepictures::jpegOf(hostilepictures::noise({320, 240}, 3));
    const QList<QByteArray> jpegs = {
        QByteArray("\xFF\xD8\xFF\xC0 broken"),
        good.left(good.size() / 2),                  // damaged: the decoder warns, the frame goes
        hostilepictures::jpegClaiming({4096, 4096}), // a few hundred bytes claiming 48 MB of picture
        hostilepictures::jpegOf(hostilepictures::noise({640, 480}, 4)), // no member sends this size
    };
    // Resets the peak so the bound below covers only these frames.
    processmemory::resetPeak();
    const qint64 start = processmemory::residentBytes();
    // 3000 bytes that are not MPEG-4 data: counted, not shown.
    workers.receiveVideoFrameMP(QByteArray(3000, '\x01'), 1, &host);
    for (const QByteArray &jpeg : jpegs) {
        workers.receiveVideoFrameJP(jpeg, QStringLiteral("Ann"), &host);
        // Each JPEG is decoded before the next is sent, so one frame's failure cannot hide
        // another's.
        ASSERT_TRUE(waitUntil([&] { return workers.jpDecodeCount() == 0; }));
    }
    // A good frame after them still shows: the decoders went on.
    workers.receiveVideoFrameMP(mpeg4Frames(1)[0], 1, &host);
    ASSERT_TRUE(waitUntil([&] { return workers.remoteSlots().picture(0).count == 1; }));
    // Trace: 1 junk MPEG-4 frame, 4 JPEG frames and 1 good MPEG-4 frame give 6.
    EXPECT_EQ(workers.meter(0).frames, 6u);
    EXPECT_EQ(workers.remoteSlots().picture(0).kind, RemoteVideoSlots::Kind::MPEG4);
    if (processmemory::available()) {
        // The bound is 32 MB, below the 48 MB the claiming frame asks for.
        EXPECT_LT(processmemory::peakResidentBytes() - start, 32 << 20);
    }
}

// A sender faster than the decoder: each slot keeps the newest two frames waiting, so memory stays
// bounded and the newest frame is the one shown, however many came before it.
TEST(VideoFrameWorkers, AFloodOfLargeFramesKeepsTwoWaitingPerSlotAndShowsTheNewest) {
    FakeCall call;
    call.hosting = false;
    call.highQuality = false;
    FakeLink host;
    call.add(1, QStringLiteral("Ann"), &host);
    call.add(2, QStringLiteral("Bob"), &host);
    // Ann and Bob both arrive on the same link.
    VideoFrameWorkers workers(call, VideoFrameWorkers::Threads::Hold); // the decoder falls behind at once
    QList<QByteArray> large;
    for (quint32 i = 0; i < 4; ++i)
        large.append(hostilepictures::jpegOf(hostilepictures::noise({320, 240}, i), 100));
    // Each large frame is over 100 KB, so frames left queued would show in the heap count.
    ASSERT_GT(large.first().size(), 100000);
    QImage green(320, 240, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QByteArray newest = hostilepictures::jpegOf(green);

    const qint64 start = processmemory::heapInUseBytes();
    for (int i = 0; i < 400; ++i) {
        // Each frame arrives as its own copy, as the link reads it.
        workers.receiveVideoFrameJP(QByteArray(large[i % 4].constData(), large[i % 4].size()),
                                    QStringLiteral("Ann"), &host);
        if (i % 2 == 0)
            workers.receiveVideoFrameJP(QByteArray(large[i % 4].constData(), large[i % 4].size()),
                                        QStringLiteral("Bob"), &host);
    }
    workers.receiveVideoFrameJP(newest, QStringLiteral("Ann"), &host);
    // Each of the two slots keeps kDecodeQueueLimit frames.
    EXPECT_EQ(workers.jpDecodeCount(), 2 * VideoFrameWorkers::kDecodeQueueLimit);
    // Trace: Ann gets 400 frames plus the newest, 401, and Bob gets 200. Of those 601, all but the
    // two slots' waiting frames are dropped.
    EXPECT_EQ(workers.droppedFrames(), 401u + 200u - 2 * VideoFrameWorkers::kDecodeQueueLimit);
    // The meter counts a frame on arrival, before it can be dropped.
    EXPECT_EQ(workers.meter(0).frames, 401u) << "every frame is counted";
    if (processmemory::available()) {
        // 4 MB: only the waiting frames of two slots are held.
        EXPECT_LT(processmemory::heapInUseBytes() - start, 4 << 20) << "what waits is two frames a slot";
    }

    workers.startThreads();
    // Each slot makes exactly two pictures, one per waiting frame.
    ASSERT_TRUE(waitUntil([&] {
        return workers.remoteSlots().picture(0).count == 2 && workers.remoteSlots().picture(1).count == 2;
    }));
    const QImage shown = workers.remoteSlots().picture(0).image;
    // The last picture in Ann's slot is the green frame, sent after all the others.
    EXPECT_GT(shown.pixelColor(160, 120).green(), 200);
    EXPECT_LT(shown.pixelColor(160, 120).red(), 60);
}

// Frames of a sender whose older frames were dropped refer to pictures the decoder never had: it skips
// them until the next key frame.
TEST(VideoFrameWorkers, AfterDroppedFramesTheDecoderWaitsForAKeyFrame) {
    FakeCall call;
    call.hosting = false;
    FakeLink host;
    call.add(1, QStringLiteral("Ann"), &host);
    VideoFrameWorkers workers(call, VideoFrameWorkers::Threads::Hold);
    const QList<QByteArray> frames = mpeg4Frames(31); // a key frame at 0 and at 30
    // With the threads held, frames 0 to 4 arrive. The oldest are dropped, and the rest of the
    // queue holds non-key frames.
    for (int i = 0; i < 5; ++i)                       // 0 to 2 are dropped
        workers.receiveVideoFrameMP(frames[i], 1, &host);
    // Exactly kDecodeQueueLimit frames wait once the threads are held.
    EXPECT_EQ(workers.mpDecodeCount(), VideoFrameWorkers::kDecodeQueueLimit);
    workers.startThreads();
    for (int i = 5; i < 31; ++i) {
        // Each frame is sent only after the queue drains, so none after frame 4 is dropped.
        ASSERT_TRUE(waitUntil([&] { return workers.mpDecodeCount() == 0; }));
        workers.receiveVideoFrameMP(frames[i], 1, &host);
    }
    ASSERT_TRUE(waitUntil([&] { return workers.remoteSlots().picture(0).count > 0; }));
    // Gives any later pictures time to appear before the count is checked.
    QThread::msleep(50);
    // Trace: the queued frames and frames 5 to 29 all depend on dropped pictures. Frame 30 is the
    // first key frame after the drop.
    EXPECT_EQ(workers.remoteSlots().picture(0).count, 1u) << "only the key frame made a picture";
}

// Frames in and out on every thread while participants come and go; run under ThreadSanitizer too.
TEST(VideoFrameWorkers, AFrameStormWhileParticipantsLeaveEndsCleanly) {
    // 300 rounds of own, MPEG-4 and JPEG frames, with the quality flipping every round. Ann leaves
    // the list halfway.
    FakeCall call;
    FakeLink a, b;
    call.add(1, QStringLiteral("Ann"), &a);
    call.add(2, QStringLiteral("Bob"), &b);
    const QList<QByteArray> mp = mpeg4Frames(30);
    const CameraFrame camera;
    JpegCodec codec;
    const QByteArray jpeg = codec.compress(camera.surface.baseAddr, 320, 240, camera.surface.rowBytes, 50);
    {
        // The workers live only in this scope, so their destructor runs while frames are still
        // queued.
        VideoFrameWorkers workers(call);
        for (int i = 0; i < 300; ++i) {
            call.highQuality = i % 2 == 0;
            workers.handleVideoFrame(camera.surface, camera.surface.bounds);
            workers.receiveVideoFrameMP(mp[i % 30], 1, &a);
            workers.receiveVideoFrameJP(jpeg, QStringLiteral("Bob"), &b);
            if (i == 150) call.list.removeFirst(); // its queued frames keep it until decoded
            // Runs the event loop every tenth round so work posted back to this thread is handled
            // during the storm.
            if (i % 10 == 0) QCoreApplication::processEvents();
        }
    } // stops and joins the threads with work still queued
    // At least one frame must have reached either link.
    EXPECT_FALSE(a.vm4.empty() && a.vid.empty() && b.vm4.empty() && b.vid.empty());
}
