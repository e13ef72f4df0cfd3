// The quick-message and video-mail scripts of the web-service client against the stand-in service,
// in-process: what a sent message and a video mail carry and how their outcomes come back, and the chain
// that fetches waiting messages into the inbox store and removes them from the service, also when a list
// arrives in the middle of it and when the inbox cannot store a message.
#include "protocols/ASPScriptsController.h"
#include "support/EventWait.h"

#include "messages/QMManager.h"
#include "messages/QuickMessage.h"
#include "messages/QuickMessageNotifications.h"
#include "platform/HTTPClient.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "protocols/ReplyFieldBounds.h"
#include "protocols/SessionServices.h"
#include "session/LoginSession.h"
#include "session/MessageEventReporter.h"
#include "support/FakeWebServer.h"
#include "support/InProcessStandIn.h"

#include <QColor>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

// Readable texts in failures.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

constexpr qint32 kAlice = 1001;
constexpr qint32 kBrian = 1002;

// Serves as both the session services and the message event reporter the controller is built with,
// recording each sound key and each notice in arrival order so tests compare whole lists
// afterwards; ending a session does nothing here.
struct SoundsAndNotices : SessionServices, MessageEventReporter {
    QStringList sounds;
    QStringList notices; // "<name>: <text> (<picture bytes>)"
    void endSession() override {}
    void playSoundWithPrefsKey(const QString &key) override { sounds << key; }
    void quickMessageReceived(const QString &text, const QString &name, const QByteArray &image) override {
        // The notice carries the picture's size, not its bytes, so a message with a 13-byte
        // picture reads "(13)" and one without reads "(0)".
        notices << QStringLiteral("%1: %2 (%3)").arg(name, text).arg(image.size());
    }
    void systemMessageReceived(const QString &text, const QByteArray &image) override {
        notices << QStringLiteral("system: %1 (%2)").arg(text).arg(image.size());
    }
};

// A message as the compose window makes it.
QVariantMap composed(qint32 to, const QString &subject, const QString &body, const QVariantMap &more = {}) {
    // Defaults a compose window would fill in; the uuid is built from the subject, so subject
    // "hi;there" yields "hi;there-uuid", which is how each posted status is matched back to its
    // send.
    QVariantMap message{{qmkeys::userID, to},
                        {qmkeys::messageType, 0},
                        {qmkeys::isAwayMessage, false},
                        {qmkeys::subject, subject},
                        {qmkeys::body, body},
                        {qmkeys::font, QFont(QStringLiteral("DejaVu Sans"), 14)},
                        {qmkeys::textColor, QColor(255, 0, 0)},
                        {qmkeys::backgroundColor, QColor(0, 0, 255)},
                        {qmkeys::uuid, subject + QStringLiteral("-uuid")}};
    // QVariantMap::insert overwrites an existing key, so entries in more replace these defaults;
    // tests use it to swap the font or add a clip and a picture.
    for (auto it = more.constBegin(); it != more.constEnd(); ++it)
        message.insert(it.key(), it.value());
    return message;
}

// Each test starts as alice, with her databases open under a temporary data folder, and collects
// every status and inbox notice the controller posts; the helpers switch users, wait until no
// request is in flight and read what the service was asked.
class ASPQuickMessageScriptsTest : public ::testing::Test, protected InProcessStandIn {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Set before any database is opened, so data written under the standard data location
        // lands inside this test's temporary folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
        ASSERT_NO_FATAL_FAILURE(startStandIn());
        actAs(kAlice, aliceSession);
        auto &center = NotificationCenter::defaultCenter();
        // Quick-message and video-mail statuses go into one list, so its order is the order
        // outcomes were posted, whichever kind they are.
        center.addObserver(&observer, QString::fromLatin1(kQMStatusNotification), nullptr,
                           [this](const Notification &n) { statuses << n.userInfo; });
        center.addObserver(&observer, QString::fromLatin1(kVMailStatusNotification), nullptr,
                           [this](const Notification &n) { statuses << n.userInfo; });
        center.addObserver(&observer, QString::fromLatin1(kNewInboxMessageNotification), nullptr,
                           [this](const Notification &n) {
                               // The announcement is recorded before the hook runs, so a hook
                               // already sees its own message counted.
                               announced << n.userInfo;
                               if (onAnnounced) onAnnounced();
                           });
    }
    void TearDown() override {
        // Databases close before the shared HTTP client is disposed and the overrides are cleared,
        // so the next test starts with no open files and no leftover web host.
        session.closeQMDatabases();
        HTTPClient::dispose();
        qunsetenv("ORVO_WEB_HOST");
        qunsetenv("XDG_DATA_HOME");
    }

    void actAs(qint32 userID, const QString &sessionID) {
        // Closing first means a switch never leaves the previous user's databases open while the
        // next user's are opened.
        session.closeQMDatabases();
        session.setUserID(userID);
        session.setUserName(userID == kAlice ? QStringLiteral("alice") : QStringLiteral("brian"));
        session.setSessionID(sessionID);
        session.openQMDatabases();
    }
    static bool settle() {
        // Counts the shared client as idle once it has no HTTPHandle children; returns false if
        // requests are still alive after kEventWaitMs.
        return QTest::qWaitFor(
            [] { return HTTPClient::sharedInstance()->findChildren<HTTPHandle *>().isEmpty(); },
            kEventWaitMs);
    }
    // The stand-in's web requests, oldest first, as "<script> <lngQMID>".
    QStringList fetchSteps() const {
        // Only retrieveQM and removeQM lines count, so lists and sends are left out; the id comes
        // from each request's lngQMID field, giving for example "removeQM 5001".
        QStringList steps;
        for (const QJsonObject &line : logLines()) {
            const QString script = line.value(QLatin1String("script")).toString();
            if (script == QLatin1String("retrieveQM") || script == QLatin1String("removeQM"))
                steps << script + QLatin1Char(' ') +
                             line.value(QLatin1String("fields"))
                                 .toObject()
                                 .value(QLatin1String("lngQMID"))
                                 .toString();
        }
        return steps;
    }
    QList<QJsonObject> logLines() const {
        QList<QJsonObject> lines;
        QFile file(folder.filePath(QStringLiteral("requests.log")));
        if (!file.open(QIODevice::ReadOnly)) return lines;
        while (!file.atEnd())
            lines << QJsonDocument::fromJson(file.readLine()).object();
        return lines;
    }
    QList<QJsonObject> requestsOf(const char *script) const {
        QList<QJsonObject> found;
        for (const QJsonObject &line : logLines())
            if (line.value(QLatin1String("script")) == QLatin1String(script)) found << line;
        return found;
    }
    // Alice sends each message; all are held for Brian.
    void aliceSends(const QList<QVariantMap> &messages) {
        // After settle every send has had its reply, so the caller continues as brian, with his
        // databases open and all messages waiting.
        actAs(kAlice, aliceSession);
        for (const QVariantMap &message : messages)
            controller.sendQM(message);
        ASSERT_TRUE(settle());
        actAs(kBrian, brianSession);
    }
    // Brian's web host is a fake that plays the replies the test queues.
    FakeWebServer &fakeWebHost() {
        // emplace destroys any fake made by an earlier call; the host override is set before the
        // switch to brian, so the requests that follow go to the fake, and TearDown clears it.
        fakeHost.emplace();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from a function
        // returning void.
        EXPECT_TRUE(fakeHost->listen());
        qputenv("ORVO_WEB_HOST", fakeHost->hostAndPort().toUtf8());
        actAs(kBrian, brianSession);
        return *fakeHost;
    }
    QStringList inboxSubjects() const {
        QStringList subjects;
        // Subjects in the order the inbox lists its messages.
        for (const QMRecord &m : session.inbox()->messages())
            subjects << m->value(qmkeys::subject).toString();
        return subjects;
    }

    // session and events are declared before controller, which holds references to both, so they
    // are constructed first and destroyed after it.
    LoginSession session;
    SoundsAndNotices events;
    ASPScriptsController controller{{.session = session,
                                     .http = *HTTPClient::sharedInstance(),
                                     .messageEvents = &events,
                                     .sounds = &events}};
    // Owner of the three observations made in SetUp.
    QObject observer;
    QList<QVariantMap> statuses;
    QList<QVariantMap> announced;
    // Empty unless a test sets it; called after each inbox announcement.
    std::function<void()> onAnnounced;
    // Empty unless fakeWebHost has run.
    std::optional<FakeWebServer> fakeHost;
};
} // namespace

TEST_F(ASPQuickMessageScriptsTest, SentMessagesCarryTheirPartsAndEachOutcomeComesBackByUuid) {
    const QByteArray clip(700, 'g'); // two whole blocks and 40 bytes that are not sent
    const QByteArray jpeg("\xff\xd8 picture \xff\xd9", 13);
    controller.sendQM(composed(kBrian, QStringLiteral("hi;there"), QStringLiteral("one;\ntwo"),
                               {{qmkeys::gsmAudio, clip}, {qmkeys::jpegImage, jpeg}}));
    // Each send settles before the next starts, so the four statuses come back in send order,
    // which the check loop relies on.
    ASSERT_TRUE(settle());
    controller.sendQM(composed(4242, QStringLiteral("nobody"), QStringLiteral("x")));
    ASSERT_TRUE(settle());
    actAs(kAlice, QStringLiteral("stale session"));
    controller.sendQM(composed(kBrian, QStringLiteral("stale"), QStringLiteral("x")));
    ASSERT_TRUE(settle());
    // Listening picks a free local port; closing it right away leaves a port on which every
    // connection is refused, so the last send fails to load at all.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close(); // refuses from now on
    qputenv("ORVO_WEB_HOST", QByteArray("127.0.0.1:") + QByteArray::number(port));
    controller.sendQM(composed(kBrian, QStringLiteral("unreachable"), QStringLiteral("x")));
    ASSERT_TRUE(settle());

    // One status per send, including the one that never reached a service.
    ASSERT_EQ(statuses.size(), 4);
    const struct {
        const char *uuid;
        int code;
    } outcomes[] = {
        {"hi;there-uuid", 0}, {"nobody-uuid", 104}, {"stale-uuid", 101}, {"unreachable-uuid", 999}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(outcomes[i].uuid);
        EXPECT_EQ(statuses[i].value(qmstatuskeys::uuid).toString(), QLatin1String(outcomes[i].uuid));
        EXPECT_EQ(statuses[i].value(qmstatuskeys::returnCode).toInt(), outcomes[i].code);
        // Only the failed load tells why.
        EXPECT_EQ(statuses[i].contains(qmstatuskeys::reason), outcomes[i].code == 999);
    }

    // The first sendQM request is the one carrying the clip and the picture.
    const QJsonObject sent = requestsOf("sendQM").value(0);
    const QJsonObject fields = sent.value(QLatin1String("fields")).toObject();
    // Semicolons become colons and a newline becomes CR LF: "hi;there" goes as "hi:there" and
    // "one;\ntwo" as "one:\r\ntwo".
    EXPECT_EQ(fields.value(QLatin1String("strSubject")), QStringLiteral("hi:there"));
    EXPECT_EQ(fields.value(QLatin1String("strBody")), QStringLiteral("one:\r\ntwo"));
    EXPECT_EQ(fields.value(QLatin1String("intVersion")), QStringLiteral("601"));
    EXPECT_EQ(fields.value(QLatin1String("lngToUserID")), QStringLiteral("1002"));
    EXPECT_EQ(fields.value(QLatin1String("strFontName")), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(fields.value(QLatin1String("intFontSize")), QStringLiteral("14"));
    // The red foreground QColor(255, 0, 0) is sent as 0x0000FF and the blue background as
    // 0xFF0000: red sits in the low byte of the number.
    EXPECT_EQ(fields.value(QLatin1String("lngForeColor")), QString::number(0x0000FF));
    EXPECT_EQ(fields.value(QLatin1String("lngBackColor")), QString::number(0xFF0000));
    EXPECT_EQ(fields.value(QLatin1String("blnBold")), QStringLiteral("0"));
    const QJsonObject files = sent.value(QLatin1String("fileBytes")).toObject();
    // A 700-byte clip is sent as a 662-byte audio part; the picture goes unchanged at 13 bytes.
    EXPECT_EQ(files.value(QLatin1String("binAudio")), 662);
    EXPECT_EQ(files.value(QLatin1String("binImage")), 13);
    EXPECT_FALSE(requestsOf("sendQM").value(1).contains(QLatin1String("fileBytes"))); // nothing empty goes
}

TEST_F(ASPQuickMessageScriptsTest, VideoMailNeedsWellFormedAddresses) {
    QVariantMap mail =
        composed(0, QStringLiteral("look"), QStringLiteral("a\nb"),
                 {{QStringLiteral("emailAddress"), QStringLiteral("ann@example.org, bo@example.net")},
                  {QStringLiteral("ccSelf"), true},
                  {qmkeys::jpegImage, QByteArray("\xff\xd8\xff\xd9", 4)}});
    // Both sends start before one settle, so their statuses may come back in either order; keying
    // them by uuid below avoids relying on it.
    controller.sendVMail(mail);
    // The same map is reused, so the second mail differs from the first only in its address and
    // uuid.
    mail.insert(QStringLiteral("emailAddress"), QStringLiteral("ann at example"));
    mail.insert(qmkeys::uuid, QStringLiteral("bad-uuid"));
    controller.sendVMail(mail);
    ASSERT_TRUE(settle());
    ASSERT_EQ(statuses.size(), 2);
    QMap<QString, int> codes;
    for (const QVariantMap &status : statuses)
        codes.insert(status.value(qmstatuskeys::uuid).toString(),
                     status.value(qmstatuskeys::returnCode).toInt());
    EXPECT_EQ(codes.value(QStringLiteral("look-uuid")), 0);
    // Only the mail with "ann at example" as its address is refused.
    EXPECT_EQ(codes.value(QStringLiteral("bad-uuid")), 105);
    const QJsonObject sent = requestsOf("sendVmail").value(0);
    // The body's newline is sent as CR LF here too, ccSelf true as "1", and the picture's 4 bytes
    // as binVmailImage.
    EXPECT_EQ(sent.value(QLatin1String("fields")).toObject().value(QLatin1String("strBody")),
              QStringLiteral("a\r\nb"));
    EXPECT_EQ(sent.value(QLatin1String("fields")).toObject().value(QLatin1String("blnCCSelf")),
              QStringLiteral("1"));
    EXPECT_EQ(sent.value(QLatin1String("fileBytes")).toObject().value(QLatin1String("binVmailImage")), 4);
}

TEST_F(ASPQuickMessageScriptsTest, WaitingMessagesReachTheInboxOneAtATimeAlsoWhenAListArrivesMidChain) {
    const QByteArray jpeg("\xff\xd8 picture \xff\xd9", 13);
    // Three messages held for brian: the first with a picture and a 700-byte clip, the second with
    // a font family that does not exist.
    ASSERT_NO_FATAL_FAILURE(aliceSends({
        composed(kBrian, QStringLiteral("first"), QStringLiteral("line one\nline two"),
                 {{qmkeys::jpegImage, jpeg}, {qmkeys::gsmAudio, QByteArray(700, 'g')}}),
        composed(kBrian, QStringLiteral("second"), QStringLiteral("b"),
                 {{qmkeys::font, QFont(QStringLiteral("No Such Family"), 20)}}),
        composed(kBrian, QStringLiteral("third"), QStringLiteral("c")),
    }));
    // As a push would: another list is asked for while the first message's removal is on its way, and one
    // more message comes in meanwhile.
    onAnnounced = [this] {
        // Cleared first, so the hook runs for the first announcement only.
        onAnnounced = nullptr;
        // Raw setters rather than actAs, so brian's databases stay open while the chain stores
        // into them; only the ids change for the one send, and brian's session id is saved to put
        // back.
        const QString brian = session.sessionID();
        session.setUserID(kAlice);
        session.setSessionID(aliceSession);
        controller.sendQM(composed(kBrian, QStringLiteral("fourth"), QStringLiteral("d")));
        session.setUserID(kBrian);
        session.setSessionID(brian);
        // This second list arrives while the chain is still busy; the expected steps below show it
        // fetches no message twice.
        controller.retrieveQMList();
    };
    controller.retrieveQMList();
    // Waits for four announcements rather than settling at once, because the fourth message only
    // exists after the hook has sent it; settle then lets the last removal finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return announced.size() == 4; }, kEventWaitMs)) << announced.size();
    ASSERT_TRUE(settle());

    EXPECT_EQ(inboxSubjects(), (QStringList{"first", "second", "third", "fourth"}));
    EXPECT_EQ(fetchSteps(),
              (QStringList{"retrieveQM 5001", "removeQM 5001", "retrieveQM 5002", "removeQM 5002",
                           "retrieveQM 5003", "removeQM 5003", "retrieveQM 5004", "removeQM 5004"}));
    for (const QJsonObject &step : requestsOf("removeQM"))
        EXPECT_EQ(step.value(QLatin1String("returnCode")), 0);

    // The received record as stored: text, picture and clip in their files, the rest in the header.
    ASSERT_GE(session.inbox()->messages().size(), 2);
    const QVariantMap first = session.inbox()->messages().at(0)->toMap();
    // The notification carries the same map the inbox stored.
    EXPECT_EQ(announced.value(0), first);
    EXPECT_EQ(first.value(qmkeys::userID).toInt(), kAlice);
    EXPECT_EQ(first.value(qmkeys::name).toString(), QStringLiteral("alice"));
    EXPECT_EQ(first.value(qmkeys::version).toInt(), 601);
    EXPECT_EQ(first.value(qmkeys::textColor).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(first.value(qmkeys::backgroundColor).value<QColor>(), QColor(0, 0, 255));
    EXPECT_TRUE(first.value(qmkeys::receivedDate).toDateTime().isValid());
    EXPECT_EQ(first.value(qmkeys::font).value<QFont>().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(first.value(qmkeys::font).value<QFont>().pointSize(), 14);
    EXPECT_EQ(session.inbox()->getTextForMessage(first), QStringLiteral("line one\nline two"));
    EXPECT_EQ(session.inbox()->getImageForMessage(first), jpeg);
    // The stored clip is 660 bytes of 'g': of the 700 sent, the trailing 40 are not kept.
    EXPECT_EQ(session.inbox()->getAudioForMessage(first), QByteArray(660, 'g'));
    const QVariantMap second = session.inbox()->messages().at(1)->toMap();
    // A family that does not exist is not kept; the record holds the small system font instead.
    EXPECT_EQ(second.value(qmkeys::font).value<QFont>(), quickmessage::smallSystemFont());
    EXPECT_FALSE(second.value(qmkeys::hasImage).toBool());

    // One receive sound per stored message, four in all.
    EXPECT_EQ(events.sounds, QStringList(4, QStringLiteral("receiveMessageSound")));
    // The notice joins the sender's name, the text as sent and the picture's 13 bytes.
    EXPECT_EQ(events.notices.value(0), QStringLiteral("alice: line one\nline two (13)"));
    // Nothing waits on the service any more: a new list is empty and fetches nothing.
    controller.retrieveQMList();
    ASSERT_TRUE(settle());
    // Still the same eight steps: the extra list found nothing to fetch.
    EXPECT_EQ(fetchSteps().size(), 8);
}

TEST_F(ASPQuickMessageScriptsTest, AMessageTheInboxCannotStoreStaysOnTheServiceAndComesLater) {
    // Brian's picture file cannot be opened: a message with a picture cannot be stored.
    const QString images =
        QMManager::quickMessagesFolder(QStringLiteral("brian")) + QStringLiteral("/Inbox Images v3.qmdb");
    // mkpath makes a folder where the images file belongs, so opening it as a file fails.
    ASSERT_TRUE(QDir().mkpath(images));
    ASSERT_NO_FATAL_FAILURE(aliceSends({
        composed(kBrian, QStringLiteral("with picture"), QStringLiteral("a"),
                 {{qmkeys::jpegImage, QByteArray("\xff\xd8\xff\xd9", 4)}}),
        composed(kBrian, QStringLiteral("plain"), QStringLiteral("b")),
    }));
    controller.retrieveQMList();
    ASSERT_TRUE(settle());
    EXPECT_EQ(inboxSubjects(), QStringList{"plain"});
    // 5001 is fetched but not removed, since it could not be stored; 5002 is fetched, stored and
    // removed.
    EXPECT_EQ(fetchSteps(), (QStringList{"retrieveQM 5001", "retrieveQM 5002", "removeQM 5002"}));
    EXPECT_EQ(events.sounds.size(), 1); // nothing announced for a message that is not there

    // Once the store works again, the next list brings it.
    session.closeQMDatabases();
    ASSERT_TRUE(QDir(images).removeRecursively());
    session.openQMDatabases();
    controller.retrieveQMList();
    ASSERT_TRUE(settle());
    EXPECT_EQ(inboxSubjects(), (QStringList{"plain", "with picture"}));
    // mid(3) skips the first round's three steps; only 5001 is fetched and removed, because 5002
    // is already gone from the service.
    EXPECT_EQ(fetchSteps().mid(3), (QStringList{"retrieveQM 5001", "removeQM 5001"}));
}

TEST_F(ASPQuickMessageScriptsTest, ThePollSkipsAFetchRightAfterAnother) {
    controller.retrieveQMListPeriodic(); // none before: sent
    ASSERT_TRUE(settle());
    controller.retrieveQMList();
    controller.retrieveQMListPeriodic(); // just now: skipped
    ASSERT_TRUE(settle());
    // One list from the first periodic call and one from the explicit call; the second periodic
    // call added none.
    EXPECT_EQ(requestsOf("retrieveQMList").size(), 2);
}

// A step of the fetch chain whose reply no handler reads (a page, nothing, another script's reply) ends
// that step: the next list starts the chain again, and the message arrives.
TEST_F(ASPQuickMessageScriptsTest, AReplyNoHandlerReadsEndsItsStepAndTheNextListFetchesAgain) {
    using Reply = FakeWebServer::Reply;
    // The fake plays the replies queued for each path in order.
    FakeWebServer &web = fakeWebHost();
    const QByteArray page = "<html><body>Service Unavailable</body></html>";
    const struct {
        const char *what;
        const char *script; // the step that gets the unreadable reply
        Reply reply;
    } cases[] = {
        {"a page for the message", "retrieveQM", Reply::html(200, page)},
        {"nothing for the message", "retrieveQM", Reply::text("")},
        {"another script's reply for the message", "retrieveQM",
         Reply::keyValue("retrieveQMList.asp", {"intReturnCode:0", "lngQMCount:0"})},
        {"a page for the removal", "removeQM", Reply::html(200, page)},
        {"nothing for the removal", "removeQM", Reply::text("")},
    };
    // Each case uses a fresh id from 7001 up, so a message stored by an earlier case cannot be
    // taken for this one.
    qint64 id = 7000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        // Percent-encoded because values in key-value replies are read encoded; the case names
        // contain spaces and an apostrophe.
        const QByteArray subject = QUrl::toPercentEncoding(QString::fromLatin1(c.what));
        const Reply list = Reply::keyValue(
            "retrieveQMList.asp", {"intReturnCode:0", "lngQMCount:1", "lngQMID1:" + QByteArray::number(id)});
        const Reply message = Reply::keyValue("retrieveQM.asp", {"intReturnCode:0", "lngFromUserID:1001",
                                                                 "strSubject:" + subject, "strBody:hi"});
        const Reply removed = Reply::keyValue("removeQM.asp", {"intReturnCode:0"});
        // Two lists per case, because the chain is started twice.
        web.enqueue("/videochat9/retrieveQMList.asp", list);
        web.enqueue("/videochat9/retrieveQMList.asp", list);
        const bool badMessage = QLatin1String(c.script) == QLatin1String("retrieveQM");
        // A bad message reply is queued before the good one the retry gets; in a removal case the
        // message is good and the first removal gets the bad reply.
        web.enqueue("/videochat9/retrieveQM.asp", badMessage ? c.reply : message);
        if (badMessage) web.enqueue("/videochat9/retrieveQM.asp", message);
        if (!badMessage) web.enqueue("/videochat9/removeQM.asp", c.reply);
        web.enqueue("/videochat9/removeQM.asp", removed);
        // Requests seen before this case; mid below keeps only the ones it made.
        const qsizetype requests = web.requests().size();

        controller.retrieveQMList();
        ASSERT_TRUE(settle());
        controller.retrieveQMList();
        ASSERT_TRUE(settle());
        QStringList paths;
        for (const FakeWebServer::Request &request : web.requests().mid(requests))
            paths << QString::fromUtf8(request.path).section(QLatin1Char('/'), -1);
        // After a bad message reply the second list fetches it again; after a bad removal the
        // second list only removes, since the message is already in the inbox.
        const QStringList expected = badMessage
                                         ? QStringList{"retrieveQMList.asp", "retrieveQM.asp",
                                                       "retrieveQMList.asp", "retrieveQM.asp", "removeQM.asp"}
                                         : QStringList{"retrieveQMList.asp", "retrieveQM.asp", "removeQM.asp",
                                                       "retrieveQMList.asp", "removeQM.asp"};
        EXPECT_EQ(paths, expected);
        // Exactly one copy, whichever step failed.
        EXPECT_EQ(inboxSubjects().count(QString::fromLatin1(c.what)), 1);
        EXPECT_TRUE(web.failures().isEmpty()) << web.failures().join(QLatin1Char('\n')).toStdString();
    }
}

// A message stored just before the program ended, whose removal never got through, is fetched again in
// the next session: the inbox keeps the one copy it has, and the service's copy is removed.
TEST_F(ASPQuickMessageScriptsTest, AMessageFetchedAgainAfterARestartIsStoredOnce) {
    using Reply = FakeWebServer::Reply;
    FakeWebServer &web = fakeWebHost();
    const Reply list =
        Reply::keyValue("retrieveQMList.asp", {"intReturnCode:0", "lngQMCount:1", "lngQMID1:9001"});
    // The sender's ratings of the day may change between the two fetches; the message does not.
    const Reply first =
        Reply::keyValue("retrieveQM.asp", {"intReturnCode:0", "lngFromUserID:1001", "strSubject:once",
                                           "strBody:hi", "lngFromUserDailyPosRtg:3"});
    const Reply again =
        Reply::keyValue("retrieveQM.asp", {"intReturnCode:0", "lngFromUserID:1001", "strSubject:once",
                                           "strBody:hi", "lngFromUserDailyPosRtg:4"});
    web.enqueue("/videochat9/retrieveQMList.asp", list);
    web.enqueue("/videochat9/retrieveQM.asp", first);
    // The removal reply is dropped, so the message is in the inbox and still on the service.
    web.enqueue("/videochat9/removeQM.asp", Reply::dropped());
    controller.retrieveQMList();
    ASSERT_TRUE(settle());
    ASSERT_EQ(inboxSubjects(), QStringList{"once"});
    ASSERT_EQ(announced.size(), 1);

    // The program ends; the next one knows only what the inbox holds.
    actAs(kBrian, brianSession);
    ASPScriptsController next({.session = session,
                               .http = *HTTPClient::sharedInstance(),
                               .messageEvents = &events,
                               .sounds = &events});
    web.enqueue("/videochat9/retrieveQMList.asp", list);
    // Same sender, subject and body with a different rating, so only what the inbox already holds
    // can tell it is the same message.
    web.enqueue("/videochat9/retrieveQM.asp", again);
    web.enqueue("/videochat9/removeQM.asp", Reply::keyValue("removeQM.asp", {"intReturnCode:0"}));
    next.retrieveQMList();
    ASSERT_TRUE(settle());
    EXPECT_EQ(inboxSubjects(), QStringList{"once"});
    EXPECT_EQ(announced.size(), 1) << "announced when it arrived, not again";
    // The chain still ends by removing the service's copy.
    EXPECT_EQ(web.requests().last().path, QByteArray("/videochat9/removeQM.asp"));
    EXPECT_TRUE(web.failures().isEmpty()) << web.failures().join(QLatin1Char('\n')).toStdString();
}

// More messages wait than a list is read to: the chain fetches and removes those it read, then asks for the
// list again, and the rest follow, until every message has reached the inbox once.
TEST_F(ASPQuickMessageScriptsTest, MoreMessagesThanAListIsReadToDrainListByList) {
    using Reply = FakeWebServer::Reply;
    FakeWebServer &web = fakeWebHost();
    // Three more than a list is read to, so the first list cannot name them all.
    constexpr qsizetype kWaiting = ReplyFieldBounds::kMostWaitingMessages + 3;
    QList<qint64> box; // the service's, oldest first; it lists all of them every time
    for (qsizetype i = 1; i <= kWaiting; ++i)
        box << 7000 + i;
    int lists = 0;
    // Answers from box: a list names every id still in it, a fetch answers with subject "m" plus
    // the id, and any other request counts as a removal and drops its id from box.
    web.setResponder([&](const FakeWebServer::Request &request) {
        QByteArray id;
        // Only fetches and removals carry lngQMID; for a list the id stays empty.
        for (const auto &[name, value] : request.formFields())
            if (name == "lngQMID") id = value;
        if (request.path.endsWith("/retrieveQMList.asp")) {
            ++lists;
            QList<QByteArray> lines{"intReturnCode:0", "lngQMCount:" + QByteArray::number(box.size())};
            for (qsizetype i = 0; i < box.size(); ++i)
                lines << "lngQMID" + QByteArray::number(i + 1) + ':' + QByteArray::number(box[i]);
            return Reply::keyValue("retrieveQMList.asp", lines);
        }
        if (request.path.endsWith("/retrieveQM.asp"))
            return Reply::keyValue("retrieveQM.asp", {"intReturnCode:0", "lngFromUserID:1001",
                                                      "strSubject:m" + id, "strBody:x"});
        box.removeAll(id.toLongLong());
        return Reply::keyValue("removeQM.asp", {"intReturnCode:0"});
    });
    controller.retrieveQMList();
    // The event loop runs without the pauses a polling wait makes between its rounds, as a thousand
    // requests follow each other.
    QEventLoop loop;
    QTimer check;
    // Every 5 ms the loop ends once box is empty and no request is alive; the single shot at 4 ×
    // kEventWaitMs bounds the wait if that never happens.
    check.callOnTimeout([&] {
        if (box.isEmpty() && HTTPClient::sharedInstance()->findChildren<HTTPHandle *>().isEmpty())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(4 * kEventWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    // On failure, prints how many messages remain and how many lists were asked for.
    ASSERT_TRUE(box.isEmpty()) << box.size() << " messages still wait after " << lists << " lists";
    QStringList expected;
    for (qsizetype i = 1; i <= kWaiting; ++i)
        expected << QStringLiteral("m%1").arg(7000 + i);
    // Both sorted, since the order across lists is not checked.
    QStringList subjects = inboxSubjects();
    subjects.sort();
    expected.sort();
    EXPECT_EQ(subjects, expected);
    EXPECT_EQ(lists, 2) << "the second list brings the rest, and names none the chain has not removed";
    EXPECT_TRUE(web.failures().isEmpty()) << web.failures().join(QLatin1Char('\n')).toStdString();
}

// A hostile sender's text of a megabyte and subject of a hundred kilobytes are cut on receipt to what a
// member's program may send, and the log says so; the message itself still arrives.
TEST_F(ASPQuickMessageScriptsTest, AReceivedTextLongerThanAMemberMaySendIsCut) {
    using Reply = FakeWebServer::Reply;
    FakeWebServer &web = fakeWebHost();
    // The address is 20 characters and "%20" decodes to a space, so each repeat is 21 characters;
    // 1024 × 1024 / 21 = 49932 repeats make 49932 × 21 = 1048572 characters, the count the log
    // line names.
    const QByteArray address = "www.example.com/page";
    web.enqueue("/videochat9/retrieveQMList.asp",
                Reply::keyValue("retrieveQMList.asp", {"intReturnCode:0", "lngQMCount:1", "lngQMID1:9002"}));
    web.enqueue(
        "/videochat9/retrieveQM.asp",
        Reply::keyValue("retrieveQM.asp", {"intReturnCode:0", "lngFromUserID:1001",
                                           "strSubject:long" + QByteArray(100 * 1024, 'g'),
                                           "strBody:" + (address + "%20").repeated(1024 * 1024 / 21)}));
    web.enqueue("/videochat9/removeQM.asp", Reply::keyValue("removeQM.asp", {"intReturnCode:0"}));
    // The log goes to stderr only while it is captured, and both end before any assertion, so a
    // failure cannot leave the mirror on.
    Log::setMirrorToStderr(true);
    testing::internal::CaptureStderr();
    controller.retrieveQMList();
    const bool settled = settle();
    const std::string logged = testing::internal::GetCapturedStderr();
    Log::setMirrorToStderr(false);
    ASSERT_TRUE(settled);
    // "long" plus kMaxSubjectLength − 4 g's is exactly kMaxSubjectLength characters.
    ASSERT_EQ(inboxSubjects(), QStringList{"long" + QString(quickmessage::kMaxSubjectLength - 4, 'g')});
    const std::optional<QString> text =
        session.inbox()->getTextForMessage(*session.inbox()->messages().first());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), quickmessage::kMaxBodyLength);
    // The first two copies with a space between them: the text is cut only at its end, and "%20"
    // arrives decoded.
    EXPECT_TRUE(text->startsWith(QString::fromLatin1(address + ' ' + address)));
    EXPECT_NE(logged.find("[ASP] cut a message's text of 1048572 characters to 32767"), std::string::npos)
        << logged;
    EXPECT_NE(logged.find("[ASP] cut a subject of 102404 characters to 75"), std::string::npos) << logged;
}

// Overrides, embeddings, controls and a pile of marks in a received subject and text go where the message
// enters, so that neither its fields, its view, a reply quoting it nor its desktop notice holds them.
TEST_F(ASPQuickMessageScriptsTest, AReceivedSubjectAndTextAreMadeFitToShow) {
    using Reply = FakeWebServer::Reply;
    FakeWebServer &web = fakeWebHost();
    // 5000 copies of one encoded mark; the expected text below ends in only 30 of QChar(0x0301).
    const QByteArray marks = QByteArray("%CC%81").repeated(5000);
    web.enqueue("/videochat9/retrieveQMList.asp",
                Reply::keyValue("retrieveQMList.asp", {"intReturnCode:0", "lngQMCount:1", "lngQMID1:9003"}));
    web.enqueue(
        "/videochat9/retrieveQM.asp",
        Reply::keyValue("retrieveQM.asp",
                        {"intReturnCode:0", "lngFromUserID:1001", "strFromUserDisplayName:Eve%E2%80%AE",
                         "strSubject:Hi%E2%80%AE%07%1B%00%0D%0Athere%E2%80%AB",
                         "strBody:line%0D%0Aone%E2%80%AEx%07%1B%00%E2%81%A7y%0D%0Aa" + marks}));
    web.enqueue("/videochat9/removeQM.asp", Reply::keyValue("removeQM.asp", {"intReturnCode:0"}));
    controller.retrieveQMList();
    ASSERT_TRUE(settle());
    // The expected subject, text and notice are compared whole, so anything left over in any of
    // them fails the test.
    ASSERT_EQ(inboxSubjects(), QStringList{QString::fromUtf16(u"Hi there\u202B\u202C")});
    const QString text = QString::fromUtf16(u"line\nonex\u2067y\u2069\na") + QString(30, QChar(0x0301));
    // "line%0D%0Aone" is stored as "line\none": the stored text keeps a line break as a plain
    // newline.
    EXPECT_EQ(session.inbox()->getTextForMessage(*session.inbox()->messages().first()), text);
    // The sender's name reaches the notice as plain "Eve", followed by the same cleaned text and
    // "(0)" for no picture.
    EXPECT_EQ(events.notices, QStringList{QStringLiteral("Eve: ") + text + QStringLiteral(" (0)")});
}
