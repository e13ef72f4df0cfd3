// Replies of the web service (a reply line, then typed key-value lines or a multipart body), read
// and handed to their scripts' real handlers, in each login state a reply can meet. What a handler
// sends or connects to goes to a port of this machine where nothing listens.

#include "FuzzSupport.h"

#include "platform/HTTPClient.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/PresenceConnection.h"
#include "session/LoginSession.h"

#include <memory>

namespace {
// A login the service accepted goes on to the presence server; that connection is not the fuzzed part.
struct NoPresence final : PresenceConnection {
    void connectToServer() override {}
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzzsupport::initialize(argc, argv);
    return 0;
}

// The input's length chooses the login state the reply arrives in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const int states[] = {LoginSession::Authenticating, LoginSession::CheckingName,
                                 LoginSession::CreatingAccount, LoginSession::Running};
    {
        LoginSession session;
        session.reset();
        session.setUserName(QStringLiteral("alice"));
        session.setLoginState(states[size % 4]);
        NoPresence presence;
        {
            ASPScriptsController client(
                {.session = session, .http = *HTTPClient::sharedInstance(), .presence = &presence});
            client.parseResponse(nullptr, fuzzsupport::bytes(data, size));
        }
        HTTPClient::dispose();
    }
    fuzzsupport::settle();
    return 0;
}
