// What a member does with quick messages beyond sending and reading them, in the real program against the
// stand-in service: saving and printing them, having them read aloud, compacting the message stores, the
// automatic reply while Away, and the compose window's audio sheet.
#include "support/DriverChecks.h"
#include "support/EventWait.h"
#include "support/MemberSession.h"
#include "support/Sanitizers.h"
#include "support/StandInProcess.h"

#include "media/GSMAudioCodec.h"
#include "media/ToneAnalysis.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
// Controls of the optimizer window are addressed by this object name, while its appearance is
// awaited by its title.
const QString kOptimizer = QStringLiteral("QMOptimizerWindow");

// Runs an outside tool and returns what it wrote to standard output; stderr is dropped, and a run
// that does not finish in time returns a marker text, so the contains-checks on the result fail
// and print it.
QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kEventWaitMs)) return QStringLiteral("(%1 did not finish)").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Half a second of a tone as a clip.
QByteArray clip() {
    // 4000 samples at 8000 per second make the half second; the byte length is twice the sample
    // count, two bytes per sample, before GSM encoding.
    const auto samples = tone::sine(440.0, 8000, 4000);
    return GSMAudioCodec::codec()->encodeData(
        QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * 2)));
}

class QuickMessageTools : public ::testing::Test {
protected:
    void SetUp() override {
        // Each member is given the other's login, which the tests rely on when one finds the other
        // in the pal list and when messages pass between them.
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})});
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
    }

    // Both programs start before either logs in; the helper's ASSERTs only leave it, so tests call
    // it inside ASSERT_NO_FATAL_FAILURE.
    void startBothLoggedIn() {
        aliceSession = MemberSession::started(kAlice, *standIn);
        brianSession = MemberSession::started(kBrian, *standIn);
        ASSERT_TRUE(aliceSession->logInUntilTheServiceHasIt(*standIn, QStringLiteral("login"), "presence"));
        ASSERT_TRUE(brianSession->logInUntilTheServiceHasIt(*standIn, QStringLiteral("login"), "presence"));
    }
    // Brian shows his quick messages and picks the one Alice sent him.
    void brianPicksAlicesMessage() {
        ProgramDriver &brian = brianSession->program();
        const QString main = kBrian.mainWindow();
        ASSERT_TRUE(succeeded(brian.trigger(QStringLiteral("showQuickMessages:"), main)));
        // Up to 30 seconds for the inbox table to show exactly one row, the fetched message; a
        // second row would keep the wait from passing.
        ASSERT_TRUE(
            brian.waitFor([&] { return brian.rows(main, QStringLiteral("inboxTable")).size() == 1; }, 30000));
        // The row is chosen by the sender's display name.
        ASSERT_TRUE(succeeded(brian.select(main, QStringLiteral("inboxTable"), kAlice.displayName)));
    }
    QJsonObject aliceSendsBrian(const QString &subject, const QByteArray &audio = {}) {
        QJsonObject request{{"cmd", "sendQuickMessage"},
                            {"userID", kBrian.userID},
                            {"name", kBrian.displayName},
                            {"subject", subject},
                            {"body", "Are you there?"}};
        // The clip travels as base64 text since the request is JSON; an empty clip leaves the
        // field out, so the message has no audio.
        if (!audio.isEmpty()) request.insert("clip", QString::fromLatin1(audio.toBase64()));
        return aliceSession->program().send(request);
    }
    // Brian chooses a state from his program's online-state menu items (his program takes it at once).
    void brianBecomes(const QString &state) {
        ProgramDriver &brian = brianSession->program();
        // The action is fired on the main window with the state's name as its item.
        ASSERT_TRUE(
            succeeded(brian.trigger(QStringLiteral("changeOnlineState:"), kBrian.mainWindow(), state)));
    }
    // The away replies Brian's program sent to Alice so far.
    int awayRepliesToAlice() const {
        // Counts over the whole service log on each call, so the result is the total since the
        // test began, not since the last call.
        int count = 0;
        for (const QJsonObject &line : standIn->log()) {
            const QJsonObject fields = line.value("fields").toObject();
            // The fields arrive as strings, so the recipient's number is compared as text and the
            // away flag as "1".
            if (line.value("script") == "sendQM" && line.value("returnCode") == 0 &&
                fields.value("lngToUserID").toString() == QString::number(kAlice.userID) &&
                fields.value("blnIsAwayMessage").toString() == QStringLiteral("1"))
                ++count;
        }
        return count;
    }
    // Once the stand-in holds no message for the member any more.
    bool nothingWaitsFor(const E2EMember &member, int removals) const {
        // The predicate ignores the line it is handed and recounts every qmRemoved event for the
        // member, so removals is a running total: after the second message a test waits for 2, not
        // 1.
        return standIn->waitForLog(
            [&](const QJsonObject &) {
                int seen = 0;
                for (const QJsonObject &line : standIn->log())
                    if (line.value("event") == "qmRemoved" && line.value("to") == member.userID) ++seen;
                return seen >= removals;
            },
            20000);
    }

    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> aliceSession;
    std::unique_ptr<MemberSession> brianSession;
};

} // namespace

TEST_F(QuickMessageTools, TheOptimizerCompactsTheStoresFromTheMenu) {
    ASSERT_NO_FATAL_FAILURE(startBothLoggedIn());
    ProgramDriver &alice = aliceSession->program();
    ASSERT_TRUE(succeeded(aliceSendsBrian(QStringLiteral("Something to keep"))));

    ProgramDriver &brian = brianSession->program();
    // Waiting for the removal means the recipient's program fetched the message, so its store
    // holds something to compact.
    ASSERT_TRUE(nothingWaitsFor(kBrian, 1)) << standIn->logText().toStdString();
    // The item text, ellipsis character included, has to match the menu exactly.
    const QJsonObject chosen = brian.send({{"cmd", "menu"},
                                           {"window", kBrian.mainWindow()},
                                           {"menu", "Orvo VideoChat"},
                                           {"item", "Optimize Message Store…"}});
    ASSERT_TRUE(succeeded(chosen)) << chosen.value("error").toString().toStdString();
    ASSERT_TRUE(brian.waitFor([&] { return brian.hasWindow(QStringLiteral("Message Store Optimizer")); }));
    ASSERT_TRUE(succeeded(brian.click(kOptimizer, QStringLiteral("qmStart"))));
    // Read straight after the click: the button is off while compacting runs.
    EXPECT_FALSE(brian.read(kOptimizer, QStringLiteral("qmStart")).value("enabled").toBool());
    // Done once the button is back on and the total line has text; twenty seconds allowed.
    ASSERT_TRUE(brian.waitFor(
        [&] {
            return brian.read(kOptimizer, QStringLiteral("qmStart")).value("enabled").toBool() &&
                   !brian.read(kOptimizer, QStringLiteral("qmTotal")).value("value").toString().isEmpty();
        },
        20000));
    const QString total = brian.read(kOptimizer, QStringLiteral("qmTotal")).value("value").toString();
    EXPECT_TRUE(total.startsWith(QStringLiteral("Total saved "))) << total.toStdString();
    EXPECT_TRUE(brian.read(kOptimizer, QStringLiteral("qmInbox"))
                    .value("value")
                    .toString()
                    .startsWith(QStringLiteral("Original size = ")));

    const QString picture = screenshotPath(QStringLiteral("qm-optimizer.png"));
    ASSERT_TRUE(succeeded(brian.screenshot(kOptimizer, picture)));
    const QImage shot(picture);
    ASSERT_FALSE(shot.isNull());
    // The result lines are drawn: some dark text pixels in the lower half of the window.
    int dark = 0;
    // Only the lower half of the height is scanned, counting pixels with gray below 100; e.g. a
    // 400 pixel high window scans rows 200 to 399.
    for (int y = shot.height() / 2; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 50);
    EXPECT_TRUE(alice.quit());
}

TEST_F(QuickMessageTools, AMemberWhoIsAwayAnswersEachSenderOnce) {
    ASSERT_NO_FATAL_FAILURE(startBothLoggedIn());
    // Away is set before any message arrives, so each message meets the automatic reply.
    ASSERT_NO_FATAL_FAILURE(brianBecomes(QStringLiteral("Away")));

    ASSERT_TRUE(succeeded(aliceSendsBrian(QStringLiteral("First"))));
    // Each message is awaited before the next is sent, so they arrive one after the other.
    ASSERT_TRUE(nothingWaitsFor(kBrian, 1)) << standIn->logText().toStdString();
    ASSERT_TRUE(succeeded(aliceSendsBrian(QStringLiteral("Second"))));
    ASSERT_TRUE(nothingWaitsFor(kBrian, 2)) << standIn->logText().toStdString();
    // Alice's program fetched the reply (and, being online, did not answer it).
    ASSERT_TRUE(nothingWaitsFor(kAlice, 1)) << standIn->logText().toStdString();
    // Two messages from the same sender while Away give a single reply.
    EXPECT_EQ(awayRepliesToAlice(), 1) << standIn->logText().toStdString();

    // Online, then Away again: the next message is answered again.
    ASSERT_NO_FATAL_FAILURE(brianBecomes(QStringLiteral("Online")));
    ASSERT_NO_FATAL_FAILURE(brianBecomes(QStringLiteral("Away")));
    ASSERT_TRUE(succeeded(aliceSendsBrian(QStringLiteral("Third"))));
    // 3 and 2 are totals over the whole test: three removals for the recipient, two replies
    // fetched by the sender.
    ASSERT_TRUE(nothingWaitsFor(kBrian, 3)) << standIn->logText().toStdString();
    ASSERT_TRUE(nothingWaitsFor(kAlice, 2)) << standIn->logText().toStdString();
    EXPECT_EQ(awayRepliesToAlice(), 2) << standIn->logText().toStdString();
    // Alice's own program never answered an away reply: only her three messages went to Brian.
    int toBrian = 0;
    // An answer by the sender's program to an away reply would show up here as a fourth sendQM to
    // the recipient.
    for (const QJsonObject &line : standIn->log())
        if (line.value("script") == "sendQM" &&
            line.value("fields").toObject().value("lngToUserID").toString() == QString::number(kBrian.userID))
            ++toBrian;
    EXPECT_EQ(toBrian, 3);
}

TEST_F(QuickMessageTools, AMemberSavesAndPrintsAMessageFromAnother) {
    ASSERT_NO_FATAL_FAILURE(startBothLoggedIn());
    // The message carries a clip, which the saved transcript has to keep as a file of its own.
    ASSERT_TRUE(succeeded(aliceSendsBrian(QStringLiteral("Keep this"), clip())));
    ProgramDriver &brian = brianSession->program();
    const QString main = kBrian.mainWindow();
    ASSERT_NO_FATAL_FAILURE(brianPicksAlicesMessage());

    // Edit > Save Transcript As..., with the panel proposing the subject as the name.
    QTemporaryDir folder;
    // The temporary folder, and everything saved into it, is removed when the test ends.
    const QString saved = folder.filePath(QStringLiteral("Kept.odt"));
    QJsonObject reply =
        brian.send({{"cmd", "menu"}, {"window", main}, {"menu", "Edit"}, {"item", "Save Transcript As…"}});
    ASSERT_TRUE(succeeded(reply)) << reply.value("error").toString().toStdString();
    // The driver answers the open file panel with this path.
    reply = brian.send({{"cmd", "chooseFile"}, {"path", saved}});
    ASSERT_TRUE(succeeded(reply)) << reply.value("error").toString().toStdString();
    // On timeout the message boxes, the open windows and the program's output are printed to show
    // where saving stopped.
    ASSERT_TRUE(brian.waitFor([&] { return QFile::exists(saved); }))
        << QJsonDocument(brian.messageBoxes()).toJson().toStdString()
        << QJsonDocument(brian.windows()).toJson().toStdString() << brian.output().toStdString();
    // odt2txt turns the saved document into plain text for the From and Subject checks.
    const QString text = run(QStringLiteral("odt2txt"), {saved});
    EXPECT_TRUE(text.contains(QStringLiteral("From: ") + kAlice.displayName)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Subject: Keep this"))) << text.toStdString();
    // The document is a zip archive; Python's zipfile module lists its entries.
    const QString listing = run(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("zipfile"),
                                                            QStringLiteral("-l"), saved});
    // An entry named by 36 upper-case hex digits and dashes, ending in .aiff: the clip stored
    // inside the document.
    EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("[0-9A-F-]{36}\\.aiff"))))
        << listing.toStdString();

    // Edit > Print Transcript..., to a PDF file.
    const QString printed = folder.filePath(QStringLiteral("Kept.pdf"));
    reply = brian.send({{"cmd", "menu"}, {"window", main}, {"menu", "Edit"}, {"item", "Print Transcript…"}});
    ASSERT_TRUE(succeeded(reply)) << reply.value("error").toString().toStdString();
    // The driver answers the print dialog by printing to this path.
    reply = brian.send({{"cmd", "printToFile"}, {"path", printed}});
    ASSERT_TRUE(succeeded(reply)) << reply.value("error").toString().toStdString();
    // Waits until the file has content, not just until it exists.
    ASSERT_TRUE(brian.waitFor([&] { return QFile(printed).size() > 0; }));
    // With "-" as the output, pdftotext writes the text to standard output for run() to return.
    const QString pdfText = run(QStringLiteral("pdftotext"), {printed, QStringLiteral("-")});
    EXPECT_TRUE(pdfText.contains(QStringLiteral("Subject: Keep this"))) << pdfText.toStdString();
}

// Edit > Start Speaking reads the shown message aloud through the desktop's speech service (the test
// services' speech-dispatcher) and Stop Speaking ends it.
TEST_F(QuickMessageTools, AMessageIsReadAloudUntilTheMemberStopsIt) {
    // Skipped, not failed, where no speech service address is set.
    if (qEnvironmentVariableIsEmpty("SPEECHD_ADDRESS"))
        GTEST_SKIP() << "no speech service: run under scripts/test";
    // The speech service's client library reads the voice list in a way the sanitizers make take minutes.
    if (sanitizers::active())
        GTEST_SKIP() << "the speech service's voice list takes minutes under the sanitizers";
    ASSERT_NO_FATAL_FAILURE(startBothLoggedIn());
    ProgramDriver &alice = aliceSession->program();
    // A long body gives the speech time to still be running when Stop Speaking is chosen.
    const QJsonObject sent =
        alice.send({{"cmd", "sendQuickMessage"},
                    {"userID", kBrian.userID},
                    {"name", kBrian.displayName},
                    {"subject", "Read me"},
                    {"body", "One two three four five six seven eight nine ten eleven "
                             "twelve thirteen fourteen fifteen sixteen seventeen eighteen "
                             "nineteen twenty twenty-one twenty-two twenty-three."}});
    ASSERT_TRUE(succeeded(sent)) << sent.value("error").toString().toStdString();
    ProgramDriver &brian = brianSession->program();
    const QString main = kBrian.mainWindow();
    ASSERT_NO_FATAL_FAILURE(brianPicksAlicesMessage());

    // Chooses an Edit menu item on the main window and returns the driver's reply, which is a
    // failure for an item that is off.
    const auto choose = [&](const char *item) {
        return brian.send({{"cmd", "menu"}, {"window", main}, {"menu", "Edit"}, {"item", item}});
    };
    // Before speaking starts, choosing Stop Speaking fails.
    EXPECT_FALSE(succeeded(choose("Stop Speaking"))) << "nothing is spoken yet";
    const QJsonObject started = choose("Start Speaking");
    ASSERT_TRUE(succeeded(started)) << started.value("error").toString().toStdString();
    // The service speaks; Stop Speaking ends it, and the item goes off.
    ASSERT_TRUE(
        brian.waitFor([&] { return brian.output().contains(QStringLiteral("[Speech] speaking")); }, 30000))
        << brian.output().toStdString();
    const QJsonObject stopped = choose("Stop Speaking");
    ASSERT_TRUE(succeeded(stopped)) << stopped.value("error").toString().toStdString() << "\n"
                                    << QJsonDocument(brian.messageBoxes()).toJson().toStdString()
                                    << brian.output().toStdString();
    // Each poll chooses Stop Speaking again and passes once that fails because the item is
    // disabled, that is once speaking has ended.
    EXPECT_TRUE(brian.waitFor([&] {
        const QJsonObject stop = choose("Stop Speaking");
        return !succeeded(stop) && stop.value("error").toString().contains(QStringLiteral("disabled"));
    })) << brian.output().toStdString();
    EXPECT_TRUE(brian.output().contains(QStringLiteral("[Speech] stopped speaking")));
    // Start Speaking stays available after a stop.
    EXPECT_TRUE(succeeded(choose("Start Speaking"))) << "the member may have it read again";
    // No error box was raised along the way.
    EXPECT_TRUE(brian.messageBoxes().isEmpty()) << QJsonDocument(brian.messageBoxes()).toJson().toStdString();
}

// The compose window's Audio button shows the clip-recording sheet over it, and Done puts it away.
TEST_F(QuickMessageTools, TheComposeWindowsAudioSheetComesAndGoes) {
    aliceSession = MemberSession::started(kAlice, *standIn);
    ASSERT_TRUE(aliceSession->logInUntilTheServiceHasIt(*standIn, QStringLiteral("login"), "presence"));
    ProgramDriver &alice = aliceSession->program();
    const QString main = kAlice.mainWindow();
    // Selecting is retried until the pal shows up in the list, which fills only after login.
    ASSERT_TRUE(alice.waitFor(
        [&] { return succeeded(alice.select(main, QStringLiteral("palsListView"), kBrian.displayName)); }));
    ASSERT_TRUE(succeeded(
        alice.trigger(QStringLiteral("sendQuickMessage:"), main, QStringLiteral("Send Quick Message"))));
    // The compose window's title carries the recipient's display name.
    const QString compose = QStringLiteral("Quick Message - %1").arg(kBrian.displayName);
    const QString sheet = QStringLiteral("Audio Clip");
    ASSERT_TRUE(alice.waitFor([&] { return alice.hasWindow(compose); }));
    ASSERT_TRUE(succeeded(alice.click(compose, QStringLiteral("audioButton"))));
    ASSERT_TRUE(alice.waitFor([&] { return alice.hasWindow(sheet); }))
        << QJsonDocument(alice.windows()).toJson().toStdString();
    // A fresh sheet shows nothing recorded, with Record on and Stop off.
    EXPECT_EQ(alice.read(sheet, QStringLiteral("audioStatusTextField")).value("value").toString(),
              QStringLiteral("0 secs of 10 recorded (0 KB total)"));
    EXPECT_TRUE(alice.read(sheet, QStringLiteral("recordButton")).value("enabled").toBool());
    EXPECT_FALSE(alice.read(sheet, QStringLiteral("stopButton")).value("enabled").toBool());
    ASSERT_TRUE(succeeded(alice.click(sheet, QStringLiteral("doneButton"))));
    // Done removes the sheet and leaves the compose window open.
    EXPECT_TRUE(alice.waitFor([&] { return !alice.hasWindow(sheet); }));
    EXPECT_TRUE(alice.hasWindow(compose));
}

TEST_F(QuickMessageTools, VideoMailReachesTheService) {
    aliceSession = MemberSession::started(kAlice, *standIn);
    ASSERT_TRUE(aliceSession->logInUntilTheServiceHasIt(*standIn, QStringLiteral("login"), "presence"));
    ProgramDriver &alice = aliceSession->program();
    // The composer's controls are addressed by this object name, while the wait below uses its
    // title.
    const QString composer = QStringLiteral("VMailWindow");
    QJsonObject reply = alice.send(
        {{"cmd", "menu"}, {"window", kAlice.mainWindow()}, {"menu", "Pals"}, {"item", "Send Video Mail"}});
    ASSERT_TRUE(succeeded(reply)) << reply.value("error").toString().toStdString();
    ASSERT_TRUE(alice.waitFor([&] { return alice.hasWindow(QStringLiteral("Video Mail")); }));

    // The first time, the member confirms the address the mail comes from.
    ASSERT_TRUE(alice.waitFor([&] {
        return succeeded(alice.read(QStringLiteral("firstTimeSheet"), QStringLiteral("myEmailAddress")));
    }));
    const QJsonObject own = alice.read(QStringLiteral("firstTimeSheet"), QStringLiteral("myEmailAddress"));
    EXPECT_FALSE(own.value("value").toString().isEmpty());
    ASSERT_TRUE(succeeded(alice.click(QStringLiteral("firstTimeSheet"), QStringLiteral("confirmButton"))));
    // Confirming sends the member's settings to the service as updateUserSettings.
    EXPECT_TRUE(standIn->waitForLog([](const QJsonObject &line) {
        return line.value("script") == "updateUserSettings";
    })) << standIn->logText().toStdString();

    // Two addresses separated by a space; the service is expected to get them joined by a comma.
    ASSERT_TRUE(succeeded(alice.setText(composer, QStringLiteral("emailAddressTokenField"),
                                        QStringLiteral("friend@example.org other@example.org"))));
    ASSERT_TRUE(succeeded(
        alice.setText(composer, QStringLiteral("subjectTextField"), QStringLiteral("Hello from Alice"))));
    ASSERT_TRUE(
        succeeded(alice.setText(composer, QStringLiteral("textView"), QStringLiteral("A picture of me."))));
    const QString picture = screenshotPath(QStringLiteral("vmail-composer.png"));
    ASSERT_TRUE(succeeded(alice.screenshot(composer, picture)));
    const QImage shot(picture);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(alice.read(composer, QStringLiteral("subjectTextField")).value("value").toString(),
              QStringLiteral("Hello from Alice"));
    // The fields' text is drawn: dark pixels in the upper part of the window.
    int dark = 0;
    // Only the top third of the height is scanned; e.g. a 600 pixel high window scans rows 0 to
    // 199.
    for (int y = 0; y < shot.height() / 3; ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 50);
    ASSERT_TRUE(succeeded(alice.click(composer, QStringLiteral("sendButton"))));
    // The service logs the mail with both recipients and a picture attached.
    EXPECT_TRUE(standIn->waitForLog([](const QJsonObject &line) {
        return line.value("event") == "vmail" &&
               line.value("to") == "friend@example.org, other@example.org" && line.value("picture") == true;
    })) << standIn->logText().toStdString();
    // Sent: the composer closes.
    EXPECT_TRUE(alice.waitFor([&] { return !alice.hasWindow(QStringLiteral("Video Mail")); }));
}
