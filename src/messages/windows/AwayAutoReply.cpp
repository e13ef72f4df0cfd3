#include "messages/windows/AwayAutoReply.h"

#include "foundation/Color.h"
#include "foundation/UUID.h"
#include "messages/QMManager.h"
#include "messages/QuickMessage.h"
#include "platform/PictureReader.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsExtensions.h"
#include "protocols/ASPScriptsController.h"
#include "session/LoginSession.h"
#include "session/OnlineState.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QImageReader>

namespace {

const QString kFontNameKey = QStringLiteral("QuickMessageFontName_%@");
const QString kFontSizeKey = QStringLiteral("QuickMessageFontSize_%@");
const QString kTextColorKey = QStringLiteral("QuickMessageTextColor_%@");
const QString kBackgroundColorKey = QStringLiteral("QuickMessageBackgroundColor_%@");
const QString kAwayPictureName = QStringLiteral("Away Image.tiff");
const QString kBuiltInPicture = QStringLiteral(":/images/AwayMessage.png");
// Larger files are no picture the preferences wrote.
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;

void sendWithWebService(const QVariantMap &message) {
    if (auto *web = ASPScriptsController::sharedInstance()) web->sendQM(message);
}

QFont replyFont(const UserDefaults &defaults, const LoginSession &session) {
    const QString family = defaults.stringForKey(session.userDefaultsKey(kFontNameKey));
    const double size = defaults.doubleForKey(session.userDefaultsKey(kFontSizeKey));
    if (family.isEmpty() || size <= 0 || !QFontDatabase::hasFamily(family))
        return quickmessage::smallSystemFont();
    QFont font(family);
    font.setPointSizeF(size);
    return font;
}

QColor savedColor(const UserDefaults &defaults, const QString &key, const QColor &fallBack) {
    const auto color = userdefaultsextensions::colorForKey(defaults, key);
    return color ? color->toQColor() : fallBack;
}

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
    if (awaysMessageSentCache_.contains(sender)) return;
    awaysMessageSentCache_.insert(sender);
    if (sender_) sender_(awayReply(*session, received));
}

QVariantMap AwayAutoReply::awayReply(const LoginSession &session, const QVariantMap &received) {
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QVariantMap reply{
        {qmkeys::userID, received.value(qmkeys::userID)},
        {qmkeys::name, received.value(qmkeys::name)},
        {qmkeys::messageType, quickmessage::Normal},
        {qmkeys::isAwayMessage, true},
        {qmkeys::subject, quickmessage::awaySubject(
                              defaults.stringForKey(session.userDefaultsKey(userkeys::awayMessageSubject)))},
        {qmkeys::body,
         quickmessage::awayBody(defaults.stringForKey(session.userDefaultsKey(userkeys::awayMessageBody)))},
        {qmkeys::font, replyFont(defaults, session)},
        {qmkeys::textColor, savedColor(defaults, session.userDefaultsKey(kTextColorKey), Qt::black)},
        {qmkeys::backgroundColor,
         savedColor(defaults, session.userDefaultsKey(kBackgroundColorKey), Qt::white)},
        {qmkeys::uuid, uuid::uniqueString()},
    };
    const QImage picture = awayPicture(session.userName());
    if (!picture.isNull()) {
        const QByteArray jpeg = quickmessage::jpegImage(
            picture.scaled(quickmessage::kPictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        if (!jpeg.isEmpty()) reply.insert(qmkeys::jpegImage, jpeg);
    }
    return reply;
}

QImage AwayAutoReply::awayPicture(const QString &loginName) {
    const QString folder = QMManager::userFolder(loginName);
    if (!folder.isEmpty()) {
        const QImage own = readPicture(QDir(folder).filePath(kAwayPictureName));
        if (!own.isNull()) return own;
    }
    return QImage(kBuiltInPicture);
}
