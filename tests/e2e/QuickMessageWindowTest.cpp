// One member writes a quick message in the compose window the Pals menu opens and sends it; the other
// reads it in the Quick Messages pane of the main window, with its text and its picture. Pictures of
// the compose window and of the pane are kept with the screenshots.
#include "messages/QMManager.h"
#include "messages/QuickMessage.h"
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
const QString kComposeWindow = QStringLiteral("Quick Message - Brian");
const QString kText = QStringLiteral("Lunch at noon?\nThe usual place.");

// The part of a window's picture where one of its widgets sits.
QImage partOf(const QImage &picture, ProgramDriver &program, const QString &window, const QString &widget) {
    const QJsonObject g =
        program.read(window, widget, QStringLiteral("objectName")).value("geometry").toObject();
    return picture.copy(g.value("x").toInt(), g.value("y").toInt(), g.value("width").toInt(),
                        g.value("height").toInt());
}

int distinctColours(const QImage &image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y) & 0xf0f0f0);
    return int(colours.size());
}

int darkPixels(const QImage &image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 80;
    return dark;
}

class QuickMessageWindow : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})});
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
    }

    ProgramDriver *start(const E2EMember &member) {
        sessions.push_back(
            std::make_unique<MemberSession>(member, MemberSession::optionsFor(member, *standIn)));
        EXPECT_TRUE(sessions.back()->start());
        return &sessions.back()->program();
    }

    // Types the password into the login window and logs in; succeeds once the main window is up.
    testing::AssertionResult logIn(const ProgramDriver &program) {
        for (const auto &session : sessions)
            if (&session->program() == &program) return session->logInTypingThePassword();
        return testing::AssertionFailure() << "no such program";
    }

    std::unique_ptr<StandInProcess> standIn;
    std::vector<std::unique_ptr<MemberSession>> sessions;
};

} // namespace

TEST_F(QuickMessageWindow, OneMemberComposesAndSendsTheOtherReadsItInThePane) {
    auto alice = start(kAlice);
    auto brian = start(kBrian);
    ASSERT_TRUE(logIn(*alice));
    ASSERT_TRUE(logIn(*brian));

    // Alice picks Brian among her pals and opens a compose window from the Pals menu.
    const QString aliceMain = kAlice.mainWindow();
    ASSERT_TRUE(alice->waitFor([&] {
        return succeeded(alice->select(aliceMain, QStringLiteral("palsListView"), kBrian.displayName));
    }));
    const QJsonObject opened =
        alice->trigger(QStringLiteral("sendQuickMessage:"), aliceMain, QStringLiteral("Send Quick Message"));
    ASSERT_TRUE(succeeded(opened)) << opened.value("error").toString().toStdString();
    ASSERT_TRUE(alice->waitFor([&] { return alice->hasWindow(kComposeWindow); }))
        << alice->output().toStdString();
    ASSERT_TRUE(succeeded(alice->setText(kComposeWindow, QStringLiteral("textView"), kText)));
    EXPECT_EQ(
        alice->read(kComposeWindow, QStringLiteral("textView"), QStringLiteral("plainText")).value("value"),
        kText);

    // The compose window as Alice sees it: her words in black on white, the camera's picture beside.
    const QString composeShot = screenshotPath(QStringLiteral("QuickMessageComposeWindow.png"));
    ASSERT_TRUE(succeeded(alice->screenshot(kComposeWindow, composeShot)));
    const QImage compose = QImage(composeShot).convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(darkPixels(partOf(compose, *alice, kComposeWindow, QStringLiteral("textView"))), 20);
    EXPECT_GT(distinctColours(partOf(compose, *alice, kComposeWindow, QStringLiteral("imageView"))), 8);

    ASSERT_TRUE(succeeded(alice->click(kComposeWindow, QStringLiteral("sendButton"))));
    EXPECT_TRUE(standIn->waitForLog([](const QJsonObject &line) {
        return line.value("script") == "sendQM" && line.value("returnCode") == 0 &&
               line.value("fileBytes").toObject().value("binImage").toInt() > 0;
    })) << standIn->logText().toStdString();
    // Accepted, the window closes.
    EXPECT_TRUE(alice->waitFor([&] { return !alice->hasWindow(kComposeWindow); }));

    // Brian's program fetches it into his inbox; he opens the Quick Messages pane and reads it.
    ASSERT_TRUE(standIn->waitForLog(
        [](const QJsonObject &line) {
            return line.value("event") == "qmRemoved" && line.value("to") == kBrian.userID;
        },
        20000))
        << standIn->logText().toStdString() << brian->output().toStdString();
    const QString brianMain = kBrian.mainWindow();
    ASSERT_TRUE(succeeded(brian->trigger(QStringLiteral("showQuickMessages:"), brianMain)));
    QJsonArray rows;
    ASSERT_TRUE(brian->waitFor([&] {
        rows = brian->rows(brianMain, QStringLiteral("inboxTable"));
        return rows.size() == 1;
    })) << QJsonDocument(rows).toJson().toStdString();
    EXPECT_EQ(rows.first().toObject().value("text"), kAlice.displayName);
    EXPECT_EQ(rows.first().toObject().value("description"),
              QStringLiteral("Lunch at noon? The usual place."));
    EXPECT_EQ(brian->read(brianMain, QStringLiteral("inboxCountField")).value("value"),
              QStringLiteral("1 Message, 1 Unread"));

    ASSERT_TRUE(succeeded(brian->select(brianMain, QStringLiteral("inboxTable"), kAlice.displayName)));
    EXPECT_EQ(
        brian->read(brianMain, QStringLiteral("messageTextView"), QStringLiteral("plainText")).value("value"),
        kText);
    EXPECT_EQ(brian->read(brianMain, QStringLiteral("nameField")).value("value"), kAlice.displayName);
    EXPECT_EQ(brian->read(brianMain, QStringLiteral("inboxCountField")).value("value"),
              QStringLiteral("1 Message, 0 Unread"));
    EXPECT_TRUE(brian->read(brianMain, QStringLiteral("replyButton")).value("enabled").toBool());

    const QString paneShot = screenshotPath(QStringLiteral("QuickMessagesPane.png"));
    ASSERT_TRUE(succeeded(brian->screenshot(brianMain, paneShot)));
    const QImage pane = QImage(paneShot).convertToFormat(QImage::Format_RGB32);
    // The picture Alice's camera took shows in Brian's viewer, and her text in his text view.
    EXPECT_GT(distinctColours(partOf(pane, *brian, brianMain, QStringLiteral("pictureView"))), 8);
    EXPECT_GT(darkPixels(partOf(pane, *brian, brianMain, QStringLiteral("messageTextView"))), 20);

    // Brian answers from the pane; his answer reaches Alice's inbox store through the service.
    const QString replyWindow = QStringLiteral("Quick Message - Alice");
    ASSERT_TRUE(succeeded(brian->click(brianMain, QStringLiteral("replyButton"))));
    ASSERT_TRUE(brian->waitFor([&] { return brian->hasWindow(replyWindow); }));
    ASSERT_TRUE(
        succeeded(brian->setText(replyWindow, QStringLiteral("textView"), QStringLiteral("Noon works."))));
    ASSERT_TRUE(succeeded(brian->click(replyWindow, QStringLiteral("sendButton"))));
    EXPECT_TRUE(brian->waitFor([&] { return !brian->hasWindow(replyWindow); }));
    EXPECT_TRUE(standIn->waitForLog(
        [](const QJsonObject &line) {
            return line.value("event") == "qmRemoved" && line.value("to") == kAlice.userID;
        },
        20000))
        << standIn->logText().toStdString();

    ASSERT_TRUE(alice->quit());
    EXPECT_TRUE(brian->quit());
    // Alice keeps sent messages (the default): her outbox store holds the copy of what she sent.
    qputenv("XDG_DATA_HOME", QFile::encodeName(alice->folder() + QStringLiteral("/data")));
    QMManager outbox(kAlice.userID, kAlice.login, QStringLiteral("Outbox"));
    qunsetenv("XDG_DATA_HOME");
    ASSERT_EQ(outbox.messages().size(), 1);
    const QVariantMap copy = outbox.messages().first()->toMap();
    EXPECT_EQ(copy.value(qmkeys::name).toString(), kBrian.displayName);
    EXPECT_EQ(outbox.getTextForMessage(copy), kText);
    EXPECT_TRUE(outbox.getImageForMessage(copy).has_value());
}
