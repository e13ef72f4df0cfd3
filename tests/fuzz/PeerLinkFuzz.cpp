// Bytes from a peer of a call, framed and read as a peer data link reads its socket: an odd-sized
// input as the host's link to an invited guest (user 7), an even-sized one as a guest's link to its
// host. The call session is real; the pane, the chat, the frame pipeline and the voice engine record.

#include "FuzzSupport.h"

#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "support/CallRecorder.h"
#include "videochat/PeerMessageFramer.h"
#include "videochat/VCDataClientController.h"
#include "videochat/VideoChatController.h"

#include <exception>
#include <memory>

namespace {
// The links' sockets never connect (the guest's tries a port of this machine where nothing listens,
// and no event loop runs to report it), so they have no remote address: both ends of the call are
// "at" the empty one.
std::shared_ptr<VideoChatParticipant> participant(qint32 userID, bool isHosting) {
    return std::make_shared<VideoChatParticipant>(userID, QStringLiteral("Peer%1").arg(userID), QString(), 0,
                                                  QString(), false, isHosting, false);
}

// The link as its socket leaves it on connecting: associated with the call, waiting for the peer.
std::shared_ptr<VCDataClientController> connectedLink(VideoChatController &call, bool isHost) {
    call.addParticipant(participant(isHost ? 7 : 9, !isHost));
    auto link = isHost ? VCDataClientController::initWithSocket(std::make_unique<TCPSocket>())
                       : VCDataClientController::initWithHost(QStringLiteral("127.0.0.1"), 0);
    static_cast<TCPSocketDelegate &>(*link).socketConnected(nullptr);
    return link;
}

// As the link's socket reader: a message that fails is dropped; an endless one drops the link.
void read(VCDataClientController &link, const QByteArray &bytes) {
    PeerMessageFramer framer(4096);
    QByteArray buffer = bytes;
    while (!link.isDropped()) {
        const PeerMessageFramer::Step step = framer.next(buffer);
        if (step.overflow || step.consumed == 0) return;
        buffer.remove(0, step.consumed);
        if (!step.message) continue;
        try {
            link.dispatchCommand(step.message->command, step.message->data);
        } catch (const std::exception &) {
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzzsupport::initialize(argc, argv);
    UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("highQualityVideo"), true},
                                                           {QStringLiteral("useRealTimeAudio"), false},
                                                           {QStringLiteral("basePort"), 0}});
    static LoginSession session;
    session.setUserName(QStringLiteral("me"));
    session.setUserID(5);
    session.setDisplayName(QStringLiteral("Me"));
    session.setLoginState(LoginSession::Running);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CallRecorder recorder;
    {
        VideoChatController call;
        call.setChat(&recorder);
        call.setView(&recorder);
        call.setFramePipeline(&recorder);
        call.setVoiceChannels(std::make_unique<RecordingVoice>());
        const auto link = connectedLink(call, size % 2 == 1);
        read(*link, fuzzsupport::bytes(data, size));
        call.endCall();
    }
    fuzzsupport::settle();
    return 0;
}
