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
    : userID_(userID)
    , name_(name)
    , ipAddress_(ipAddress)
    , basePort_(basePort)
    , localIPAddress_(localIPAddress)
    , isBehindFirewall_(isBehindFirewall)
    , isHosting_(isHosting)
    , usingConfNode_(usingConfNode) {
    openDecoder();
}

VideoChatParticipant::~VideoChatParticipant() {
    // The call session releases links when it removes a participant; a link still held here
    // (a record dropped by a worker thread) is handed back to the main thread to close.
    if (dataController_ && QCoreApplication::instance() &&
        QThread::currentThread() != QCoreApplication::instance()->thread())
        mainthread::perform([link = std::move(dataController_)]() mutable { link.reset(); });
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
