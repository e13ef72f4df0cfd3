// Bytes from the presence server, framed, decoded and dispatched as the presence client reads its
// socket, into a running session of 20 pals (user IDs 1 to 20) with quiet neighbours.

#include "FuzzSupport.h"

#include "protocols/COSCache.h"
#include "protocols/CallPrompt.h"
#include "protocols/CallServices.h"
#include "protocols/CommunityServices.h"
#include "protocols/DTSController.h"
#include "protocols/InviteCache.h"
#include "protocols/MessageFramer.h"
#include "protocols/SessionServices.h"
#include "protocols/WebServiceServices.h"
#include "protocols/WindowServices.h"
#include "session/LoginSession.h"
#include "session/PalGroup.h"

#include <QStringDecoder>
#include <memory>

namespace {
// The neighbours answer without doing anything; no link is opened anywhere.
struct QuietCall : CallServices {
    // Part of the process-wide Neighbours, so the list is never cleared between inputs; once it
    // holds three, canAddParticipant refuses every later one.
    QList<CallParticipantPtr> list;
    QList<CallParticipantPtr> participants() const override { return list; }
    bool canAddParticipant(const CallParticipantPtr &) const override { return list.size() < 3; }
    bool addParticipant(const CallParticipantPtr &p) override {
        list.append(p);
        return true;
    }
    void setupHostVoicePort(quint16, const CallParticipantPtr &) override {}
    void removeParticipantByUserID(qint64) override {}
    void processAdminMessage(const QString &, int) override {}
    void openDataLink(const QString &, quint16) override {}
    void openConferenceNodeLink(const QString &, quint16) override {}
};

struct QuietPrompt : CallPrompt {
    void setParticipant(const CallParticipantPtr &) override {}
    void showWindow() override {}
};

struct QuietSession : SessionServices {
    // Disposing the controller is what the read loops watch for: once sharedInstance() no longer
    // equals dts, no further bytes or messages are handed to it.
    void endSession() override { DTSController::dispose(); }
    void playSoundWithPrefsKey(const QString &) override {}
};

struct QuietWindows : WindowServices {
    void runAlertPanel(const QString &, const QString &) override {}
};

struct QuietWeb : WebServiceServices {
    void retrieveQMList() override {}
    void retrieveProfileData(qint32, bool, bool, bool, const QString &, const QString &,
                             const QString &) override {}
};

struct QuietCommunity : CommunityServices {
    void setPicCacheID(const QString &) override {}
};

// One of each quiet service, handed to the controller by reference, so they must outlive every
// controller made.
struct Neighbours {
    QuietCall call;
    QuietPrompt prompt;
    QuietSession session;
    QuietWindows windows;
    QuietWeb web;
    QuietCommunity community;
};

// A fresh session for each input, so pals, groups and state changed by one input do not reach the
// next. Pal i goes to the group at index i % 2, so the 20 pals alternate between the two groups.
std::unique_ptr<LoginSession> runningSession() {
    auto session = std::make_unique<LoginSession>();
    session->reset();
    session->setUserName(QStringLiteral("alice"));
    session->setUserID(42);
    session->setRealIPAddress(QStringLiteral("203.0.113.5"));
    session->setProfile(std::make_shared<QVariantMap>());
    session->setLoginState(LoginSession::Running);
    for (int g = 0; g < 2; ++g)
        session->addPalGroup(PalGroup::groupWithGroupID(10 + g, QStringLiteral("Group %1").arg(g)));
    for (int i = 1; i <= 20; ++i) {
        const PalGroupPtr group = session->palGroups()->at(i % 2);
        session->addPal(PalUser::userWithUserID(i, group->groupID(), QStringLiteral("Pal %1").arg(i)), group);
    }
    return session;
}

// As the client's socket reader: complete messages only, and only those that are UTF-8.
void readMessages(MessageFramer &framer, DTSController *dts) {
    // Rechecked before each message because a dispatched command may end the session and dispose
    // this controller. A new decoder is made for each message, so an error in one does not mark
    // the next, and a message that fails UTF-8 is dropped unread.
    while (DTSController::sharedInstance() == dts) {
        const std::optional<QByteArray> message = framer.next();
        if (!message) return;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(*message);
        if (!decoder.hasError()) dts->dispatchCommand(text);
    }
}
} // namespace

// A single instance for the whole process, first made in LLVMFuzzerInitialize.
static Neighbours &neighbours() {
    static Neighbours quiet;
    return quiet;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzzsupport::initialize(argc, argv);
    // Made before the first input, so no input pays for building the statics.
    neighbours();
    return 0;
}

// The input is what the server sends. Its length sets how it arrives (in pieces of 1 to 61 bytes)
// and, for one length in three, a small framing cap, so split deliveries and oversized messages are
// both read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The piece size is the input length modulo 61, plus 1; for example, a 100-byte input arrives
    // in pieces of 40.
    const auto piece = qsizetype(size % 61 + 1);
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    const auto session = runningSession();
    COSCache presenceCache;
    InviteCache invitations;
    // One known invitation, from user 7, so commands about invitations can find an entry.
    invitations.addObject({{invitekeys::userID, 7}, {invitekeys::name, QStringLiteral("Guest")}});

    Neighbours &with = neighbours();
    auto *dts = new DTSController({.session = *session,
                                   .facade = with.session,
                                   .webService = with.web,
                                   .windows = with.windows,
                                   .presenceCache = presenceCache,
                                   .invitations = invitations,
                                   .community = &with.community,
                                   .call = &with.call,
                                   .prompt = &with.prompt},
                                  QStringLiteral("127.0.0.1"), 1);
    // Messages end at "<ET>". When the input length is divisible by 3, as with 99 bytes, the cap
    // is 48 bytes, so oversized messages are read too.
    MessageFramer framer("<ET>", size % 3 == 0 ? 48 : DTSController::kMaxMessageBytes,
                         QStringLiteral("[DTS]"));
    // Ends early once a command has disposed the controller.
    for (qsizetype at = 0; at < bytes.size() && DTSController::sharedInstance() == dts; at += piece) {
        framer.append(bytes.mid(at, piece));
        readMessages(framer, dts);
    }
    // After disposing, settle delivers the deletions posted during this input, so the next input
    // starts clean.
    DTSController::dispose();
    fuzzsupport::settle();
    return 0;
}
