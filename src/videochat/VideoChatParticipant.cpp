#include "videochat/VideoChatParticipant.h"

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "videochat/VCDataClientController.h"

#include <QCoreApplication>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

void VideoChatParticipant::ContextDeleter::operator()(AVCodecContext *c) const {
    avcodec_free_context(&c);
}
void VideoChatParticipant::FrameDeleter::operator()(AVFrame *f) const {
    av_frame_free(&f);
}

VideoChatParticipant::VideoChatParticipant(qint32 userID, const QString &name, const QString &ipAddress,
                                           quint16 basePort, const QString &localIPAddress,
                                           bool isBehindFirewall, bool isHosting, bool usingConfNode)
    : CallParticipant(userID, name, ipAddress, basePort, localIPAddress, isBehindFirewall, isHosting,
                      usingConfNode) {
    openDecoder();
}

VideoChatParticipant::~VideoChatParticipant() {
    // The call session releases links when it removes a participant; links still held here
    // (a record dropped by a worker thread) are handed back to the main thread to close.
    if (!dataController_ && !conferenceNodeController()) return;
    auto *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return;
    std::shared_ptr<QObject> node = conferenceNodeController();
    setConferenceNodeController(nullptr);
    mainthread::perform([link = std::move(dataController_), node = std::move(node)]() mutable {
        link.reset();
        node.reset();
    });
}

void VideoChatParticipant::setDataController(std::shared_ptr<VCDataClientController> link) {
    dataController_ = std::move(link);
}

void VideoChatParticipant::openDecoder() {
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    mpContext_.reset(avcodec_alloc_context3(codec));
    if (!mpContext_) {
        Log::line(QStringLiteral("participant avcodec_alloc_context failed"));
        return;
    }
    mpContext_->width = 320;
    mpContext_->height = 240;
    if (!codec || avcodec_open2(mpContext_.get(), codec, nullptr) < 0)
        Log::line(QStringLiteral("participant avcodec_open failed"));
    mpFrame_.reset(av_frame_alloc());
    if (!mpFrame_) Log::line(QStringLiteral("participant avcodec_alloc_frame failed"));
}
