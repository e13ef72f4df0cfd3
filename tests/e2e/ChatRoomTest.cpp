// Chat rooms through the stand-in: the web host grants access to a room on the stand-in's own chat
// server, the client's chat-room controller logs in there with the token it was given, and two members
// exchange lines in the room. (The program has no room window yet, so the chat client is driven here.)
#include "community/IRCTestFixtures.h"
#include "support/PlainIRCClient.h"
#include "support/StandInProcess.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace {

namespace keys = irceventkeys;

// Posts a script's form to the stand-in's web host; the reply's fields, decoded, or none on failure.
QMap<QString, QString> callScript(const StandInProcess &standIn, const QString &script,
                                  const QList<QPair<QString, QString>> &fields) {
    QNetworkAccessManager network;
    QNetworkRequest request(
        QUrl(QStringLiteral("http://%1/videochat9/%2.asp").arg(standIn.webHost(), script)));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    for (const auto &[name, value] : fields)
        form.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    std::unique_ptr<QNetworkReply> reply(network.post(request, form.query(QUrl::FullyEncoded).toUtf8()));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000)) return {};
    QMap<QString, QString> values;
    const QList<QByteArray> lines = reply->readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            values.insert(QString::fromUtf8(line.left(colon)),
                          QUrl::fromPercentEncoding(line.mid(colon + 1)));
    }
    return values;
}

QMap<QString, QString> logIn(const StandInProcess &standIn, const QString &login, const QString &password) {
    return callScript(standIn, QStringLiteral("authenticateUser"),
                      {{QStringLiteral("strLoginName"), login},
                       {QStringLiteral("strLoginPassword"),
                        QString::fromLatin1(
                            QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex())}});
}

QMap<QString, QString> askForRoom(const StandInProcess &standIn, const QMap<QString, QString> &login,
                                  const QString &room) {
    return callScript(standIn, QStringLiteral("authenticateDirectoryChat"),
                      {{QStringLiteral("uidSessionID"), login.value(QStringLiteral("uidSessionID"))},
                       {QStringLiteral("lngUserID"), login.value(QStringLiteral("lngUserID"))},
                       {QStringLiteral("strDirServerHostname"), QStringLiteral("127.0.0.1")},
                       {QStringLiteral("lngDirServerPort"), QStringLiteral("5000")},
                       {QStringLiteral("roomDisplayName"), room}});
}

class StandInChat : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        ASSERT_TRUE(standIn_.start()) << standIn_.diagnostics().toStdString();
    }
    bool waitForEvent(const QVariantMap &event, int timeoutMs = 10000) {
        return QTest::qWaitFor([&] { return log.events.contains(event); }, timeoutMs);
    }

    StandInProcess standIn_{
        {{QStringLiteral("dana"), QStringLiteral("dana-secret"), 4001, QStringLiteral("Dana"), {}},
         {QStringLiteral("eric"), QStringLiteral("eric-secret"), 4002, QStringLiteral("Eric"), {}}}};
};

} // namespace

TEST_F(StandInChat, AccessGrantedByTheWebHostLetsTwoMembersTalkInARoom) {
    const auto dana = logIn(standIn_, QStringLiteral("dana"), QStringLiteral("dana-secret"));
    const auto eric = logIn(standIn_, QStringLiteral("eric"), QStringLiteral("eric-secret"));
    ASSERT_EQ(dana.value(QStringLiteral("intReturnCode")), "0");
    ASSERT_EQ(eric.value(QStringLiteral("intReturnCode")), "0");

    const auto access = askForRoom(standIn_, dana, QStringLiteral("Music Lovers"));
    ASSERT_EQ(access.value(QStringLiteral("intReturnCode")), "0");
    EXPECT_EQ(access.value(QStringLiteral("strServerIPAddress")), "127.0.0.1");
    const quint16 port = quint16(access.value(QStringLiteral("lngServerPort")).toUInt());
    EXPECT_EQ(port, standIn_.chatPort());
    const QString channel = access.value(QStringLiteral("strChannelName"));
    EXPECT_EQ(channel, "MusicLovers");
    const QString token = access.value(QStringLiteral("strServerToken"));
    // Without the session the web host issued, no access.
    QMap<QString, QString> stranger = eric;
    stranger.insert(QStringLiteral("uidSessionID"), QStringLiteral("{0}"));
    EXPECT_EQ(
        askForRoom(standIn_, stranger, QStringLiteral("Music Lovers")).value(QStringLiteral("intReturnCode")),
        "101");

    // Dana's chat client logs in with the token and joins the room, as a room window would have it do.
    session.setUserID(4001);
    auto *controller = new IRCController;
    const QString roomToken = access.value(QStringLiteral("strRoomToken"));
    QObject room;
    NotificationCenter::defaultCenter().addObserver(
        &room, QString::fromLatin1(kIRCEventNotification), nullptr, [&](const Notification &n) {
            if (n.userInfo.value(keys::type) == irceventtype::LoggedIn)
                controller->joinRoom(channel, roomToken);
        });
    controller->setupServerIPAddress(QStringLiteral("127.0.0.1"), port, token);
    controller->joinRoom(channel, roomToken);
    ASSERT_TRUE(waitForEvent({{keys::type, 2}, {keys::room, channel}, {keys::source, 4001}}));

    // Eric, granted the same room, talks with her.
    const auto ericAccess = askForRoom(standIn_, eric, QStringLiteral("Music Lovers"));
    PlainIRCClient plain;
    ASSERT_TRUE(plain.logIn(port, ericAccess.value(QStringLiteral("strServerToken")).toUtf8(), "RE60_4002"));
    plain.send("JOIN #" + channel.toUtf8() + ' ' + ericAccess.value(QStringLiteral("strRoomToken")).toUtf8());
    EXPECT_TRUE(waitForEvent({{keys::type, 2}, {keys::room, channel}, {keys::source, 4002}}));
    plain.send("PRIVMSG #MusicLovers :anyone here?");
    EXPECT_TRUE(waitForEvent(
        {{keys::type, 1}, {keys::source, 4002}, {keys::message, "anyone here?"}, {keys::room, channel}}));
    controller->sendMessage(QStringLiteral("hello Eric"), std::nullopt, channel);
    EXPECT_TRUE(plain.waitForSuffix(" PRIVMSG #MusicLovers :hello Eric"));
    EXPECT_FALSE(log.types().contains(irceventtype::Error));
    EXPECT_TRUE(standIn_.waitForLog([](const QJsonObject &line) {
        return line.value("script") == "authenticateDirectoryChat" && line.value("returnCode").toInt() == 0;
    }));
}
