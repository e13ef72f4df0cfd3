// Lines from the chat-room server, framed and read as the chat client reads its socket, in a
// running session.

#include "FuzzSupport.h"

#include "community/IRCController.h"
#include "protocols/MessageFramer.h"
#include "session/LoginSession.h"

#include <exception>

namespace {
LoginSession &runningSession() {
    static LoginSession session;
    return session;
}

struct NoCamera final : CameraPresence {
    bool hasCamera() const override { return false; }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzzsupport::initialize(argc, argv);
    LoginSession &session = runningSession();
    session.setUserName(QStringLiteral("ann"));
    session.setUserID(42);
    session.setDisplayName(QStringLiteral("Ann Lee"));
    session.setRealIPAddress(QStringLiteral("203.0.113.5"));
    session.setLoginState(LoginSession::Running);
    return 0;
}

// The input is what the server sends; its length sets the size of the pieces it arrives in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto piece = qsizetype(size % 61 + 1);
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    static const NoCamera noCamera;
    auto *irc = new IRCController({.session = runningSession(), .camera = noCamera});
    MessageFramer framer("\r\n", IRCController::kMaxLineBytes, QStringLiteral("[IRC]"));
    for (qsizetype at = 0; at < bytes.size() && !framer.isDiscarding(); at += piece) {
        framer.append(bytes.mid(at, piece));
        while (const std::optional<QByteArray> line = framer.next()) {
            // As the client's reader: a line that fails is dropped and the next one read.
            try {
                irc->parseCommand(*line);
            } catch (const std::exception &) {
            }
        }
    }
    IRCController::dispose();
    fuzzsupport::settle();
    return 0;
}
