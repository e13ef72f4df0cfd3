#include "videochat/VideoChatParticipant.h"

#include "platform/MainThread.h"
#include "videochat/VCDataClientController.h"

#include <QCoreApplication>
#include <QThread>

VideoChatParticipant::VideoChatParticipant(qint32 userID, const QString &name, const QString &ipAddress,
                                           quint16 basePort, const QString &localIPAddress,
                                           bool isBehindFirewall, bool isHosting, bool usingConfNode)
    : CallParticipant(userID, name, ipAddress, basePort, localIPAddress, isBehindFirewall, isHosting,
                      usingConfNode)
    , decoder_(std::make_unique<Mpeg4Decoder>()) {}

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
