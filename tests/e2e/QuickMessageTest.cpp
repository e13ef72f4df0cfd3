// A quick message with a picture and a voice clip goes from one member's program to the other's through
// the stand-in service: the service tells the logged-in recipient, whose program fetches the message into
// its inbox store and has it removed from the service. No compose window exists yet, so the test driver
// hands the message to the sender's web-service client as the compose window would.
#include "messages/QuickMessage.h"
#include "media/GSMAudioCodec.h"
#include "media/SoxDecoding.h"
#include "media/ToneAnalysis.h"
#include "messages/QMManager.h"
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;

// A picture the member would see: red above, white below.
QImage picture() {
    QImage image(320, 240, QImage::Format_RGB888);
    image.fill(Qt::white);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 320; ++x)
            image.setPixelColor(x, y, QColor(220, 0, 0));
    return image;
}

QByteArray pngOf(const QImage &image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// One second of a 440 Hz tone as a clip.
QByteArray clip() {
    const auto samples = tone::sine(440.0, 8000, 8000);
    return GSMAudioCodec::codec()->encodeData(
        QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * 2)));
}

class QuickMessages : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})});
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
    }

    std::unique_ptr<MemberSession> start(const E2EMember &member) {
        return MemberSession::started(member, *standIn);
    }

    // Types the password into the login window and logs in; true once the presence server has the member.
    testing::AssertionResult logIn(MemberSession &session) {
        return session.logInUntilTheServiceHasIt(*standIn, QStringLiteral("login"), "presence");
    }
    // Alice's and Brian's programs, both logged in.
    void startBothLoggedIn() {
        aliceSession = start(kAlice);
        brianSession = start(kBrian);
        ASSERT_TRUE(logIn(*aliceSession));
        ASSERT_TRUE(logIn(*brianSession));
    }
    // Alice's program sends Brian a quick message with these fields, as the compose window would.
    QJsonObject aliceSendsBrian(QJsonObject fields) {
        fields.insert("cmd", "sendQuickMessage");
        fields.insert("userID", kBrian.userID);
        fields.insert("name", kBrian.displayName);
        return aliceSession->program().send(fields);
    }
    // Once the member's last waiting message was removed from the service.
    bool nothingWaitsFor(const E2EMember &member) const {
        return standIn->waitForLog(
            [&](const QJsonObject &line) {
                return line.value("event") == "qmRemoved" && line.value("to") == member.userID &&
                       line.value("waiting") == 0;
            },
            20000);
    }
    // The quick-message scripts the service was asked for, in order.
    std::string quickMessageSteps() const {
        QStringList steps;
        for (const QJsonObject &line : standIn->log())
            if (line.value("script").toString().endsWith("QM")) steps << line.value("script").toString();
        return steps.join(' ').toStdString();
    }
    // The same, once they are those expected or the wait is over: the stand-in logs a request after what
    // its script did, so a removal can be seen before the request that asked for it.
    std::string quickMessageStepsOnce(const std::string &expected) const {
        std::string steps;
        if (QTest::qWaitFor([&] { return (steps = quickMessageSteps()) == expected; }, 5000)) return steps;
        return quickMessageSteps();
    }
    // The inbox a program that ended left behind.
    static std::unique_ptr<QMManager> inboxLeftBy(const ProgramDriver &program, const E2EMember &member) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(program.folder() + QStringLiteral("/data")));
        auto inbox = std::make_unique<QMManager>(member.userID, member.login, QStringLiteral("Inbox"));
        qunsetenv("XDG_DATA_HOME");
        return inbox;
    }

    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> aliceSession;
    std::unique_ptr<MemberSession> brianSession;
};

} // namespace

TEST_F(QuickMessages, AMessageWithAPictureAndAClipLandsInTheRecipientsInboxAndLeavesTheService) {
    ASSERT_NO_FATAL_FAILURE(startBothLoggedIn());
    ProgramDriver *alice = &aliceSession->program();
    ProgramDriver *brian = &brianSession->program();

    const QJsonObject sent = aliceSendsBrian({{"subject", "Hello"},
                                              {"body", "Two\nlines"},
                                              {"picture", QString::fromLatin1(pngOf(picture()).toBase64())},
                                              {"clip", QString::fromLatin1(clip().toBase64())}});
    ASSERT_TRUE(succeeded(sent)) << sent.value("error").toString().toStdString();
    EXPECT_TRUE(standIn->waitForLog([](const QJsonObject &line) {
        const QJsonObject files = line.value("fileBytes").toObject();
        return line.value("script") == "sendQM" && line.value("returnCode") == 0 &&
               files.value("binAudio") == 5 * 331 && files.value("binImage").toInt() > 0;
    })) << standIn->logText().toStdString();
    // The service tells Brian's program, which fetches the message and has it removed.
    EXPECT_TRUE(standIn->waitForLog([](const QJsonObject &line) {
        return line.value("event") == "push" && line.value("command") == "NMS" &&
               line.value("userID") == kBrian.userID && line.value("delivered") == true;
    })) << standIn->logText().toStdString();
    ASSERT_TRUE(nothingWaitsFor(kBrian)) << standIn->logText().toStdString() << brian->output().toStdString();
    // Removed only after the inbox took it.
    EXPECT_EQ(quickMessageStepsOnce("sendQM retrieveQM removeQM"), "sendQM retrieveQM removeQM");

    // Brian's program ends as a member's does; its inbox store holds the message.
    ASSERT_TRUE(brian->quit()) << brian->output().toStdString();
    const std::unique_ptr<QMManager> inbox = inboxLeftBy(*brian, kBrian);
    ASSERT_EQ(inbox->messages().size(), 1);
    const QVariantMap message = inbox->messages().first()->toMap();
    EXPECT_EQ(message.value(qmkeys::subject).toString(), QStringLiteral("Hello"));
    EXPECT_EQ(message.value(qmkeys::name).toString(), kAlice.displayName);
    EXPECT_EQ(message.value(qmkeys::userID).toInt(), kAlice.userID);
    EXPECT_EQ(inbox->getTextForMessage(message), QStringLiteral("Two\nlines"));

    const QImage shown =
        quickmessage::pictureFromJPEG(inbox->getImageForMessage(message).value_or(QByteArray()));
    ASSERT_EQ(shown.size(), QSize(320, 240));
    EXPECT_GT(shown.pixelColor(160, 20).red(), 180);
    EXPECT_LT(shown.pixelColor(160, 20).blue(), 60);
    EXPECT_GT(shown.pixelColor(160, 200).blue(), 180);

    const QByteArray audio = inbox->getAudioForMessage(message).value_or(QByteArray());
    EXPECT_EQ(audio, clip());
    const auto samples = decodeWithSox(audio);
    ASSERT_TRUE(samples);
    EXPECT_GT(tone::power(*samples, 440.0, 8000), 20 * tone::power(*samples, 1000.0, 8000));
    EXPECT_TRUE(alice->quit());
}

// The program ends (killed, as a crash ends it) after it stored a message and before the service
// answered its removal: the message is still waiting on the service, and the next session fetches it
// again. The inbox holds it once, and the service's copy goes.
TEST_F(QuickMessages, AMessageStoredJustBeforeACrashIsStoredOnceWhenFetchedAgain) {
    ASSERT_TRUE(standIn->control({{"cmd", "holdReply"}, {"script", "removeQM"}}));
    ASSERT_NO_FATAL_FAILURE(startBothLoggedIn());
    ProgramDriver *alice = &aliceSession->program();
    ProgramDriver *brian = &brianSession->program();

    const QJsonObject sent = aliceSendsBrian({{"subject", "Once"}, {"body", "only once"}});
    ASSERT_TRUE(succeeded(sent)) << sent.value("error").toString().toStdString();
    ASSERT_TRUE(standIn->waitForLog(
        [](const QJsonObject &line) {
            return line.value("script") == "removeQM" && line.value("held") == true;
        },
        20000))
        << standIn->logText().toStdString() << brian->output().toStdString();
    brian->kill();

    ASSERT_TRUE(brianSession->start());
    ASSERT_TRUE(brianSession->logInTypingThePassword());
    ASSERT_TRUE(nothingWaitsFor(kBrian)) << standIn->logText().toStdString() << brian->output().toStdString();
    EXPECT_EQ(quickMessageStepsOnce("sendQM retrieveQM removeQM retrieveQM removeQM"),
              "sendQM retrieveQM removeQM retrieveQM removeQM")
        << "fetched again after the crash, then removed";

    ASSERT_TRUE(brian->quit()) << brian->output().toStdString();
    const std::unique_ptr<QMManager> inbox = inboxLeftBy(*brian, kBrian);
    ASSERT_EQ(inbox->messages().size(), 1);
    EXPECT_EQ(inbox->messages().first()->subject(), QStringLiteral("Once"));
    EXPECT_EQ(inbox->getTextForMessage(*inbox->messages().first()), QStringLiteral("only once"));
    EXPECT_TRUE(alice->quit());
}
