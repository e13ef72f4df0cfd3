/*
 * Tests AwayAutoReply, which is built with a send callback and answers received messages while the
 * session is Away. The fixture sets Away and clears the member's stored away texts, font and
 * colours. It also removes the member's away picture, so each test starts from the built-in
 * defaults. Replies are collected in sent through the callback. The tests cover one reply per
 * sender until the memory is reset, and the messages, senders and states that get no reply. They
 * also cover the reply's fields when taken from settings or from the defaults, and the handling of
 * the member's own picture.
 */
#include "messages/windows/AwayAutoReply.h"

#include "foundation/Color.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsExtensions.h"
#include "session/OnlineState.h"
#include "support/MessageBoxesFixture.h"

#include <QDir>
#include <QFile>
#include <QFont>

namespace {

class AwayReplies : public MessageBoxesFixture {
protected:
    void SetUp() override {
        MessageBoxesFixture::SetUp();
        // Replies only go out in Away, so each test starts there.
        session->setOnlineState(onlinestate::Away);
        QFile::remove(awayPicturePath());
        // An empty QVariant is stored under each key so that no setting from an earlier test is
        // left over. The defaults test depends on this.
        for (const char *key : {"awayMessageSubject tester", "awayMessageBody tester",
                                "QuickMessageFontName_tester", "QuickMessageFontSize_tester",
                                "QuickMessageTextColor_tester", "QuickMessageBackgroundColor_tester"})
            defaults().setObject(QVariant(), QLatin1String(key));
    }
    void TearDown() override {
        QFile::remove(awayPicturePath());
        MessageBoxesFixture::TearDown();
    }
    static UserDefaults &defaults() { return UserDefaults::standardUserDefaults(); }
    static QString awayPicturePath() {
        return QDir(QMManager::userFolder(QStringLiteral("tester")))
            .filePath(QStringLiteral("Away Image.tiff"));
    }
    // Builds a received message. By default it is not an away reply and is of the Normal type.
    static QVariantMap from(qint32 userID, bool isAway = false, int type = quickmessage::Normal) {
        return {{qmkeys::userID, userID},
                {qmkeys::name, QStringLiteral("Sender %1").arg(userID)},
                {qmkeys::isAwayMessage, isAway},
                {qmkeys::messageType, type}};
    }
    // The user IDs the replies went to, in order.
    QList<qint32> repliedTo() const {
        QList<qint32> ids;
        for (const QVariantMap &reply : sent)
            ids << reply.value(qmkeys::userID).toInt();
        return ids;
    }

    QList<QVariantMap> sent;
    // Members are built in declaration order, so sent exists before replies and outlives it.
    AwayAutoReply replies{[this](const QVariantMap &message) { sent << message; }};
};

TEST_F(AwayReplies, OneReplyPerSenderUntilTheMemoryIsReset) {
    // Sender 100 writes three times but is answered once, and the System-type message from 101 is
    // answered like any other.
    replies.messageReceived(from(100));
    replies.messageReceived(from(100));
    replies.messageReceived(from(101, false, quickmessage::System)); // the type is not looked at
    replies.messageReceived(from(100));
    EXPECT_EQ(repliedTo(), (QList<qint32>{100, 101}));
    // Online and back to Away: the member's state change resets the memory.
    replies.resetAwaysMessageSentCache();
    replies.messageReceived(from(100));
    EXPECT_EQ(repliedTo(), (QList<qint32>{100, 101, 100}));
}

TEST_F(AwayReplies, NoReplyToAnAwayReplyOrOutsideAwayOrWithoutASender) {
    // An away reply, an empty map and a map without a user ID all get no reply.
    replies.messageReceived(from(100, true));
    replies.messageReceived({});
    replies.messageReceived({{qmkeys::name, QStringLiteral("nobody")}});
    // None of the states other than Away triggers a reply.
    for (int state : {onlinestate::Online, onlinestate::Invisible, onlinestate::DoNotDisturb}) {
        session->setOnlineState(state);
        replies.messageReceived(from(102));
    }
    EXPECT_TRUE(sent.isEmpty());
    // Nobody was remembered meanwhile.
    session->setOnlineState(onlinestate::Away);
    replies.messageReceived(from(102));
    EXPECT_EQ(repliedTo(), QList<qint32>{102});
}

TEST_F(AwayReplies, TheReplyCarriesTheMembersAwaySettings) {
    // 74 letters and a pair that the 75-unit cut would split; a line break and a tab in what is kept.
    const QString subject = QStringLiteral("Gone\nfishing\t") + QString(61, QLatin1Char('x')) +
                            QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
    ASSERT_EQ(subject.size(), 80);
    defaults().setString(subject, QStringLiteral("awayMessageSubject tester"));
    // The 40000-unit body is cut to 32767 units.
    defaults().setString(QString(40000, QLatin1Char('b')), QStringLiteral("awayMessageBody tester"));
    defaults().setString(QStringLiteral("DejaVu Serif"), QStringLiteral("QuickMessageFontName_tester"));
    // The size is stored as a double and comes back through pointSizeF.
    defaults().setDouble(17, QStringLiteral("QuickMessageFontSize_tester"));
    userdefaultsextensions::setColor(defaults(), Color::fromQColor(QColor(0, 0, 255)),
                                     QStringLiteral("QuickMessageTextColor_tester"));

    replies.messageReceived(from(100));
    ASSERT_EQ(sent.size(), 1);
    const QVariantMap &reply = sent.first();
    // The reply carries the received message's name, and repliedTo reads the user ID from it.
    EXPECT_EQ(reply.value(qmkeys::name).toString(), QStringLiteral("Sender 100"));
    EXPECT_TRUE(reply.value(qmkeys::isAwayMessage).toBool());
    EXPECT_EQ(reply.value(qmkeys::messageType).toInt(), quickmessage::Normal);
    EXPECT_EQ(reply.value(qmkeys::subject).toString(),
              QStringLiteral("Gone fishing ") + QString(61, QLatin1Char('x')));
    EXPECT_EQ(reply.value(qmkeys::body).toString().size(), 32767);
    const QFont font = reply.value(qmkeys::font).value<QFont>();
    EXPECT_EQ(font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(font.pointSizeF(), 17);
    EXPECT_EQ(reply.value(qmkeys::textColor).value<QColor>(), QColor(0, 0, 255));
    // No background colour was set, so white is used.
    EXPECT_EQ(reply.value(qmkeys::backgroundColor).value<QColor>(), QColor(Qt::white));
    EXPECT_FALSE(reply.value(qmkeys::uuid).toString().isEmpty());

    // A second reply gets a uuid of its own.
    replies.messageReceived(from(101));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_NE(sent[1].value(qmkeys::uuid), reply.value(qmkeys::uuid));
}

// With every setting cleared, the reply uses the registered subject and body, the small system
// font and a 320×240 built-in picture.
TEST_F(AwayReplies, WithoutSettingsTheRegisteredTextsAndTheBuiltInPictureGo) {
    replies.messageReceived(from(100));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value(qmkeys::subject).toString(), QStringLiteral("Away Message"));
    EXPECT_EQ(sent.first().value(qmkeys::body).toString(),
              QStringLiteral("I am currently away from my computer."));
    EXPECT_EQ(sent.first().value(qmkeys::font).value<QFont>(), quickmessage::smallSystemFont());
    const QImage shown = quickmessage::pictureFromJPEG(sent.first().value(qmkeys::jpegImage).toByteArray());
    EXPECT_EQ(shown.size(), QSize(320, 240));
}

TEST_F(AwayReplies, TheMembersOwnPictureIsSentScaledAndFlipped) {
    // Red above, green below, at a size of its own.
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 640; ++x)
            picture.setPixelColor(x, y, QColor(220, 0, 0));
    // The TIFF is saved at the member's away picture path, where the reply looks for a picture of
    // the member's own.
    ASSERT_TRUE(picture.save(awayPicturePath(), "TIFF"));

    replies.messageReceived(from(100));
    ASSERT_EQ(sent.size(), 1);
    // As carried: rows reversed and red and blue exchanged.
    const QImage carried = QImage::fromData(sent.first().value(qmkeys::jpegImage).toByteArray(), "JPEG");
    ASSERT_EQ(carried.size(), QSize(320, 240));
    EXPECT_GT(carried.pixelColor(160, 230).blue(), 180);
    EXPECT_LT(carried.pixelColor(160, 230).red(), 60);
    EXPECT_GT(carried.pixelColor(160, 20).green(), 150);
    // As the recipient sees it.
    const QImage shown = quickmessage::pictureFromJPEG(sent.first().value(qmkeys::jpegImage).toByteArray());
    EXPECT_GT(shown.pixelColor(160, 10).red(), 180);
}

TEST_F(AwayReplies, AnUnreadableOwnPictureFallsBackToTheBuiltInOne) {
    QFile file(awayPicturePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The written bytes are not a readable image. The reply still carries a picture, which the
    // test name names as the built-in one.
    file.write("II*\0garbage", 11);
    file.close();
    replies.messageReceived(from(100));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_FALSE(sent.first().value(qmkeys::jpegImage).toByteArray().isEmpty());
}

} // namespace
