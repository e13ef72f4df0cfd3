/*
 * Sends one away reply per sender while the logged-in member is Away. messageReceived skips a
 * message when there is no session, no sender id, the member is not Away or the message is itself
 * an away reply. Otherwise it records the sender, builds the reply with awayReply and hands it to
 * the sender function. awayReply fills the record from the member's stored away subject and body
 * and compose style, and adds the away picture as JPEG at picture size. awayPicture prefers the
 * member's own file and falls back to the built-in image.
 */
#include "messages/windows/AwayAutoReply.h"

#include "foundation/UUID.h"
#include "messages/QMManager.h"
#include "messages/QuickMessage.h"
#include "messages/windows/ComposeTextStyle.h"
#include "platform/PictureReader.h"
#include "platform/UserDefaults.h"
#include "protocols/ASPScriptsController.h"
#include "session/LoginSession.h"
#include "session/OnlineState.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

namespace {

const QString kAwayPictureName = QStringLiteral("Away Image.tiff");
const QString kBuiltInPicture = QStringLiteral(":/images/AwayMessage.png");
// Larger files are no picture the preferences wrote.
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;

// With no web-service controller the reply is dropped without notice.
void sendWithWebService(const QVariantMap &message) {
    if (auto *web = ASPScriptsController::sharedInstance()) web->sendQM(message);
}

// The file size is checked before any decoding, and QImageReader::size reads only the header. An
// unknown format gives an invalid size and a null image, which sends awayPicture to the built-in
// picture.
QImage readPicture(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureBytes) return {};
    QImageReader reader(&file);
    // The picture is sent at 320 x 240; a file claiming a huge one is not worth decoding.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 4096 || size.height() > 4096) return {};
    return reader.read();
}

} // namespace

AwayAutoReply::AwayAutoReply()
    : AwayAutoReply(sendWithWebService) {}

AwayAutoReply::AwayAutoReply(Sender sender)
    : sender_(std::move(sender)) {}

void AwayAutoReply::messageReceived(const QVariantMap &received) {
    const LoginSession *session = LoginSession::sharedInstance();
    if (!session || received.isEmpty() || !received.contains(qmkeys::userID)) return;
    if (session->onlineState() != onlinestate::Away) return;
    if (quickmessage::boolValue(received, qmkeys::isAwayMessage)) return;
    const qint64 sender = received.value(qmkeys::userID).toLongLong();
    // A userID that does not convert gives 0, so all such senders share one entry. The sender is
    // recorded before sending, so it counts as answered even when no Sender is set.
    if (awaysMessageSentCache_.contains(sender)) return;
    awaysMessageSentCache_.insert(sender);
    if (sender_) sender_(awayReply(*session, received));
}

QVariantMap AwayAutoReply::awayReply(const LoginSession &session, const QVariantMap &received) {
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // The reply is written in the style the member writes quick messages in.
    ComposeTextStyle style(QStringLiteral("QuickMessage"), quickmessage::smallSystemFont());
    style.load(session.userName());
    QVariantMap reply{
        {qmkeys::userID, received.value(qmkeys::userID)},
        {qmkeys::name, received.value(qmkeys::name)},
        {qmkeys::messageType, quickmessage::Normal},
        {qmkeys::isAwayMessage, true},
        {qmkeys::subject, quickmessage::awaySubject(
                              defaults.stringForKey(session.userDefaultsKey(userkeys::awayMessageSubject)))},
        {qmkeys::body,
         quickmessage::awayBody(defaults.stringForKey(session.userDefaultsKey(userkeys::awayMessageBody)))},
        {qmkeys::font, style.font()},
        {qmkeys::textColor, style.textColor()},
        {qmkeys::backgroundColor, style.backgroundColor()},
        {qmkeys::uuid, uuid::uniqueString()},
    };
    // The picture is stretched to 320 by 240 whatever its shape: 640 by 480 halves evenly, while a
    // square one is squashed. When encoding fails the reply goes without a picture.
    const QImage picture = awayPicture(session.userName());
    if (!picture.isNull()) {
        const QByteArray jpeg = quickmessage::jpegImage(
            picture.scaled(quickmessage::kPictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        if (!jpeg.isEmpty()) reply.insert(qmkeys::jpegImage, jpeg);
    }
    return reply;
}

QImage AwayAutoReply::awayPicture(const QString &loginName) {
    // Without a user folder only the built-in picture is used.
    const QString folder = QMManager::userFolder(loginName);
    if (!folder.isEmpty()) {
        const QImage own = readPicture(QDir(folder).filePath(kAwayPictureName));
        if (!own.isNull()) return own;
    }
    return QImage(kBuiltInPicture);
}
