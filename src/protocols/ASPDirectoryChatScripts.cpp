// The directory-chat script of the web-service client: "authenticateDirectoryChat" asks the web service
// for the right to enter a chat room; a granted reply sets up the chat-room client and joins the room.
#include "protocols/ASPScriptsController.h"

#include "protocols/CommunityServices.h"
#include "session/ChatRooms.h"

namespace {

namespace keys {
const QString hostname = QStringLiteral("strDirServerHostname");
const QString port = QStringLiteral("lngDirServerPort");
const QString roomDisplayName = QStringLiteral("roomDisplayName");
const QString interest = QStringLiteral("interest");
} // namespace keys

// Code 106 is shown as a blocked line; other non-zero codes get a general line with the code.
constexpr int kBlocked = 106;

// Lines go to the chat rooms as type 0; nothing is shown when there is no ChatRooms instance.
void showLine(const QString &text) {
    if (ChatRooms *rooms = ChatRooms::sharedInstance()) rooms->processAdminMessage(text, 0);
}

} // namespace

void ASPScriptsController::authenticateDirectoryChat(const QString &hostname, int portNumber,
                                                     const QString &name,
                                                     const std::optional<QString> &interest) {
    RecordPtr record = sessionRecord();
    record->insert(keys::hostname, hostname);
    record->insert(keys::port, portNumber);
    // A null name leaves the field out, while an empty non-null name is still sent.
    if (!name.isNull()) record->insert(keys::roomDisplayName, name);
    if (interest) record->insert(keys::interest, *interest);
    sendASPCommand(QStringLiteral("authenticateDirectoryChat"), record, false);
    showLine(tr("*** Requesting Text Chat Access... ***"));
}

void ASPScriptsController::handle_AuthenticateDirectoryChat(const RecordPtr &request,
                                                            const QVariantMap &params) {
    const int code = params.value(aspkeys::returnCode, 0).toInt();
    if (code == kBlocked) {
        showLine(tr("*** Access Denied.  You have been blocked from this room ***"));
        return;
    }
    if (code != 0) {
        showLine(tr("*** Access Denied.  An unknown error occurred attempting to access this room (%1) ***")
                     .arg(code));
        return;
    }
    // The port is read as unsigned and narrowed to 16 bits, so 70000 becomes 4464; without the
    // services instance no server is set up, yet the granted line and the join still follow.
    if (CommunityServices *client = CommunityServices::sharedInstance())
        client->setupServerIPAddress(params.value(QStringLiteral("strServerIPAddress")).toString(),
                                     quint16(params.value(QStringLiteral("lngServerPort")).toUInt()),
                                     params.value(QStringLiteral("strServerToken")).toString());
    showLine(tr("*** Access Granted! ***"));
    // The reply's channel name is used as received, with the request's display name, empty when
    // there is no request.
    QString channel = params.value(QStringLiteral("strChannelName")).toString();
    QString displayName = request ? request->value(keys::roomDisplayName).toString() : QString();
    if (request && request->contains(keys::interest)) {
        const QString interest = request->value(keys::interest).toString();
        // An interest replaces both: "Jazz Music" gives channel "INTEREST_JazzMusic" and display
        // name "Jazz Music".
        channel = QStringLiteral("INTEREST_%1").arg(interest).remove(u' ');
        displayName = interest;
    }
    if (ChatRooms *rooms = ChatRooms::sharedInstance())
        rooms->join(channel, params.value(QStringLiteral("strRoomToken")).toString(), displayName);
}
