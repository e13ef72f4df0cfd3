/*
 * Adapts the presence client's generic call interface to VideoChatController by forwarding each
 * call to it. Participant arguments first pass through callParticipant, which narrows a
 * CallParticipant to a VideoChatParticipant. Those made by makeParticipant pass. Any other kind is
 * logged and treated as refused, so canAddParticipant and addParticipant return false and
 * setupHostVoicePort does nothing. The link-opening calls hold no reference to the link they
 * start.
 */
#include "videochat/VideoChatCallServices.h"

#include "platform/Log.h"
#include "videochat/ConferenceNodeController.h"
#include "videochat/VCDataClientController.h"
#include "videochat/VideoChatController.h"

namespace {
const QString kLogPrefix = QStringLiteral("[VC]");
}

VideoChatCallServices::VideoChatCallServices(VideoChatController &call)
    : call_(call) {}

VideoChatParticipantPtr VideoChatCallServices::callParticipant(const CallParticipantPtr &participant) {
    auto own = std::dynamic_pointer_cast<VideoChatParticipant>(participant);
    // A null participant comes back as null without a log line. Only a non-null one of another
    // type is logged.
    if (participant && !own)
        Log::line(kLogPrefix, QStringLiteral("not a call participant: %1 (%2)")
                                  .arg(participant->name(), QString::number(participant->userID())));
    return own;
}

CallParticipantPtr VideoChatCallServices::makeParticipant(qint32 userID, const QString &name,
                                                          const QString &ipAddress, quint16 basePort,
                                                          const QString &localIPAddress,
                                                          bool isBehindFirewall, bool isHosting,
                                                          bool usingConfNode) {
    return std::make_shared<VideoChatParticipant>(userID, name, ipAddress, basePort, localIPAddress,
                                                  isBehindFirewall, isHosting, usingConfNode);
}

// Copies the controller's list in its order, widening each element to the base pointer type.
QList<CallParticipantPtr> VideoChatCallServices::participants() const {
    QList<CallParticipantPtr> list;
    for (const VideoChatParticipantPtr &p : call_.participants())
        list.append(p);
    return list;
}

bool VideoChatCallServices::canAddParticipant(const CallParticipantPtr &participant) const {
    const auto own = callParticipant(participant);
    // A failed cast yields false before the controller is asked.
    return own && call_.canAddParticipant(own);
}

bool VideoChatCallServices::addParticipant(const CallParticipantPtr &participant) {
    // The same refusal as canAddParticipant, so an unknown participant never reaches the
    // controller's list.
    const auto own = callParticipant(participant);
    return own && call_.addParticipant(own);
}

void VideoChatCallServices::setupHostVoicePort(quint16 voicePort, const CallParticipantPtr &participant) {
    if (const auto own = callParticipant(participant)) call_.setupHostVoicePort(voicePort, own);
}

void VideoChatCallServices::removeParticipantByUserID(qint64 userID) {
    // The ID is passed on unchanged; the controller compares it with each participant's ID and
    // ignores unknown ones.
    call_.removeParticipantByUserID(userID);
}

void VideoChatCallServices::processAdminMessage(const QString &text, int type) {
    call_.processAdminMessage(text, type);
}

void VideoChatCallServices::openDataLink(const QString &host, quint16 basePort) {
    // The pending-link list keeps it alive until it connects (its participant then holds it) or fails.
    VCDataClientController::initWithHost(host, basePort);
}

void VideoChatCallServices::openConferenceNodeLink(const QString &host, quint16 port) {
    // The pending-link list keeps it alive until it connects (its participant then holds it) or fails.
    ConferenceNodeController::initWithHost(host, port);
}
