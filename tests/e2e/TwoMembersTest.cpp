// Two members, each in a program of their own on a loopback address of their own, meet through the
// stand-in service: they log in and see each other, follow each other's online state, call each other
// with voice and video both ways (directly, or through a relay node of the service), and see each other
// leave. Everything goes through the programs' own windows and actions, by the test driver.
#include "support/DriverChecks.h"
#include "support/EventWait.h"
#include "support/FreePortPair.h"
#include "support/MemberSession.h"
#include "support/SoundDevices.h"
#include "support/StandInProcess.h"
#include "support/TextContrast.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kPalsOutline = QStringLiteral("palsListView");
const QString &kLoginWindow = MemberSession::kLoginWindow;
const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
// What each member's microphone plays.
constexpr int kAliceTone = 440;
constexpr int kBrianTone = 660;

int toneOf(const E2EMember &member) {
    return member.userID == kAlice.userID ? kAliceTone : kBrianTone;
}

// The participants of the program's current call, by name.
QStringList callMembers(ProgramDriver &program) {
    QStringList names;
    for (const QJsonValue &p : program.send({{"cmd", "call"}}).value(QLatin1String("participants")).toArray())
        names << p.toObject().value(QLatin1String("name")).toString();
    return names;
}

// A line of the stand-in's log from that server, with that event, about that member.
std::function<bool(const QJsonObject &)> logged(const char *server, const char *event, qint32 userID) {
    return [=](const QJsonObject &line) {
        return line.value("server") == server && line.value("event") == event &&
               line.value("userID").toInt() == userID;
    };
}

// "<group>: <state>" of the pal's row in the pals outline, or an empty text when no row shows it.
QString palRow(ProgramDriver &program, const E2EMember &owner, const E2EMember &pal) {
    QString group;
    for (const QJsonValue &value : program.rows(owner.mainWindow(), kPalsOutline)) {
        const QJsonObject row = value.toObject();
        if (row.value(QLatin1String("depth")).toInt() == 0)
            group = row.value(QLatin1String("text")).toString();
        if (row.value(QLatin1String("depth")).toInt() == 1 &&
            row.value(QLatin1String("text")).toString() == pal.displayName)
            return group + QStringLiteral(": ") + row.value(QLatin1String("description")).toString();
    }
    return {};
}

struct RemoteVideo {
    int pictures = 0;
    QString kind;
    QImage picture;
};

// What the program's remote video slot received.
RemoteVideo remoteVideo(ProgramDriver &program, int slot) {
    const QJsonObject reply = program.send(
        QJsonObject{{QStringLiteral("cmd"), QStringLiteral("remoteVideo")}, {QStringLiteral("slot"), slot}});
    return {reply.value("pictures").toInt(), reply.value("kind").toString(),
            QImage::fromData(QByteArray::fromBase64(reply.value("png").toString().toLatin1()), "PNG")};
}

// The camera's test pattern has areas of strong red, green and blue; a blank or grey picture has none.
bool showsTheTestPattern(const QImage &image) {
    if (image.size() != QSize(320, 240)) return false;
    int red = 0, green = 0, blue = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 160 && c.green() < 90 && c.blue() < 90;
            green += c.green() > 160 && c.red() < 90 && c.blue() < 90;
            blue += c.blue() > 160 && c.red() < 90 && c.green() < 90;
        }
    return red > 100 && green > 100 && blue > 100;
}

// The program's first remote slot fills with the other member's camera, as kind says; the picture is
// kept as a screenshot named after what it shows.
void expectTheOthersCamera(ProgramDriver &program, const QString &kind, const QString &shot) {
    RemoteVideo video;
    EXPECT_TRUE(ProgramDriver::waitFor(
        [&] {
            video = remoteVideo(program, 0);
            return video.pictures >= 10 && video.kind == kind;
        },
        30000))
        << program.options().name.toStdString() << " got " << video.pictures << " "
        << video.kind.toStdString() << " pictures\n"
        << program.output().toStdString();
    // JPEG pictures arrive upside down with red and blue exchanged; the pattern's colours stay.
    EXPECT_TRUE(showsTheTestPattern(video.picture)) << program.options().name.toStdString();
    const QString folder =
        qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots"));
    QDir().mkpath(folder);
    video.picture.save(
        QDir(folder).filePath(QStringLiteral("RemoteVideo-%1-%2.png").arg(shot, program.options().name)));
    EXPECT_EQ(remoteVideo(program, 1).pictures, 0) << "one remote participant, one slot";
}

class TwoMembers : public ::testing::Test {
protected:
    void SetUp() override {
        standIn_ = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})});
        ASSERT_TRUE(standIn_->start(false)) << standIn_->diagnostics().toStdString(); // no chat server
        // One voice port for both: the inviter hands it to the invited, and either side listens on it.
        voicePort_ = freePortPair();
        ASSERT_NE(voicePort_, 0);
    }

    ProgramDriver &start(const E2EMember &member, QVariantMap defaults = {}) {
        EXPECT_TRUE(MemberSession::savePassword(member));
        auto sound = std::make_unique<SoundDevices>(member.login, toneOf(member));
        EXPECT_TRUE(sound->isReady()) << "the test sound server cannot make devices";
        ProgramDriver::Options options = MemberSession::optionsFor(member, *standIn_);
        options.voicePort = voicePort_;
        options.environment.insert(QStringLiteral("ORVO_CONFERENCE_HOST"), QStringLiteral("127.0.0.1"));
        options.environment.insert(QStringLiteral("ORVO_CONFERENCE_PORT"),
                                   QString::number(standIn_->conferencePort()));
        defaults.insert(QStringLiteral("audioInputDevice"), sound->microphone());
        defaults.insert(QStringLiteral("audioOutputDevice"), sound->speaker());
        options.defaults.insert(defaults);
        sounds_.push_back(std::move(sound));
        sessions_.push_back(std::make_unique<MemberSession>(member, options));
        MemberSession &session = *sessions_.back();
        EXPECT_TRUE(session.start());
        return session.program();
    }

    // Logs in from the login window as a returning member: the window shows the last login name and
    // the password saved in the keyring, and the member presses Log In.
    void logIn(const E2EMember &member) {
        for (const auto &session : sessions_)
            if (session->member().login == member.login) {
                ASSERT_TRUE(session->logInWithTheSavedPassword()) << standIn_->diagnostics().toStdString();
                return;
            }
        FAIL() << member.login.toStdString() << " has no program";
    }

    // Starts both members' programs with these defaults and logs both in; succeeds once Alice's pals
    // show Brian online. alice_ and brian_ are their programs then.
    void startBothOnline(const QVariantMap &aliceDefaults, const QVariantMap &brianDefaults) {
        alice_ = &start(kAlice, aliceDefaults);
        brian_ = &start(kBrian, brianDefaults);
        ASSERT_NO_FATAL_FAILURE(logIn(kAlice));
        ASSERT_NO_FATAL_FAILURE(logIn(kBrian));
        ProgramDriver &alice = *alice_;
        ASSERT_TRUE(alice.waitFor([&] { return palRow(alice, kAlice, kBrian) == "Pals (1): Online"; }));
    }

    void callAndSeeVideo(bool brianHighQuality, const QString &kind);

    std::unique_ptr<StandInProcess> standIn_;
    quint16 voicePort_ = 0;
    std::vector<std::unique_ptr<SoundDevices>> sounds_;
    std::vector<std::unique_ptr<MemberSession>> sessions_;
    ProgramDriver *alice_ = nullptr;
    ProgramDriver *brian_ = nullptr;
};

} // namespace

TEST_F(TwoMembers, SeeEachOtherOnlineFollowAStateChangeAndSeeALogOut) {
    ProgramDriver &alice = start(kAlice);
    ProgramDriver &brian = start(kBrian);
    ASSERT_NO_FATAL_FAILURE(logIn(kAlice));
    ASSERT_NO_FATAL_FAILURE(logIn(kBrian));

    EXPECT_TRUE(alice.waitFor([&] { return palRow(alice, kAlice, kBrian) == "Pals (1): Online"; }))
        << palRow(alice, kAlice, kBrian).toStdString();
    EXPECT_TRUE(brian.waitFor([&] { return palRow(brian, kBrian, kAlice) == "Pals (1): Online"; }))
        << palRow(brian, kBrian, kAlice).toStdString();
    // The presence server saw each program at its own address.
    EXPECT_TRUE(standIn_->waitForLog([](const QJsonObject &line) {
        return line.value("event") == "login" && line.value("address") == kBrian.address;
    }));

    // Alice goes away from the Pals menu's Online State items; Brian's outline follows.
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("changeOnlineState:"), kAlice.mainWindow(), "Away")));
    EXPECT_TRUE(brian.waitFor([&] { return palRow(brian, kBrian, kAlice) == "Pals (1): Away"; }))
        << palRow(brian, kBrian, kAlice).toStdString();
    EXPECT_EQ(alice.read(kAlice.mainWindow(), QStringLiteral("statePopUpButton")).value("value"), "Away");
    // Invisible from the window's state pop-up, she shows as offline.
    ASSERT_TRUE(
        succeeded(alice.select(kAlice.mainWindow(), QStringLiteral("statePopUpButton"), "Invisible")));
    EXPECT_TRUE(brian.waitFor([&] { return palRow(brian, kBrian, kAlice) == "Offline (1): Offline"; }))
        << palRow(brian, kBrian, kAlice).toStdString();
    ASSERT_TRUE(succeeded(alice.select(kAlice.mainWindow(), QStringLiteral("statePopUpButton"), "Online")));
    EXPECT_TRUE(brian.waitFor([&] { return palRow(brian, kBrian, kAlice) == "Pals (1): Online"; }));

    const QString folder =
        QDir(qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots")))
            .filePath(QStringLiteral("TwoMembersMainWindow.png"));
    QDir().mkpath(QFileInfo(folder).path());
    const QJsonObject shot = brian.screenshot(kBrian.mainWindow(), folder);
    ASSERT_TRUE(succeeded(shot)) << shot.value("error").toString().toStdString();
    // Alice's row in Brian's picture carries the green light of a pal online.
    const QJsonObject outline = brian.read(kBrian.mainWindow(), kPalsOutline, QStringLiteral("objectName"))
                                    .value("geometry")
                                    .toObject();
    const QImage picture = QImage(folder).convertToFormat(QImage::Format_RGB32);
    int green = 0;
    for (int y = outline.value("y").toInt(); y < outline.value("y").toInt() + outline.value("height").toInt();
         ++y)
        for (int x = outline.value("x").toInt();
             x < outline.value("x").toInt() + outline.value("width").toInt(); ++x)
            if (const QColor c = picture.pixelColor(x, y); c.green() > 150 && c.red() < 120 && c.blue() < 120)
                ++green;
    EXPECT_GT(green, 10);

    // Alice logs out from the menu and confirms; Brian sees her go offline.
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("logOut:"), kAlice.mainWindow())));
    ASSERT_TRUE(alice.waitFor([&] { return !alice.messageBoxes().isEmpty(); }));
    ASSERT_TRUE(succeeded(alice.answer(QStringLiteral("Yes"), QStringLiteral("log out"))));
    EXPECT_TRUE(alice.waitFor([&] { return alice.hasWindow(kLoginWindow); }));
    EXPECT_TRUE(brian.waitFor([&] { return palRow(brian, kBrian, kAlice) == "Offline (1): Offline"; }))
        << palRow(brian, kBrian, kAlice).toStdString();
    // A member who is not logged in cannot log out.
    const QJsonObject refused = alice.trigger(QStringLiteral("logOut:"), kLoginWindow);
    EXPECT_FALSE(succeeded(refused));
    EXPECT_TRUE(refused.value("error").toString().contains("disabled"));
}

TEST_F(TwoMembers, ACallCarriesVoiceBothWays) {
    // Brian takes calls without being asked.
    ASSERT_NO_FATAL_FAILURE(startBothOnline({}, {{QStringLiteral("autoAcceptCalls brian"), true}}));
    ProgramDriver &alice = *alice_;
    ProgramDriver &brian = *brian_;

    SoundDevices &aliceSound = *sounds_[0];
    SoundDevices &brianSound = *sounds_[1];
    EXPECT_FALSE(brianSound.speakerPlays(kAliceTone)) << "nothing plays before the call";
    // One talks at a time, as people do: the echo canceller holds back a voice while the far end talks.
    ASSERT_TRUE(brianSound.setMicrophoneMuted(true));

    // Alice picks Brian in her pals and invites him from the Pals menu.
    ASSERT_TRUE(succeeded(alice.select(kAlice.mainWindow(), kPalsOutline, kBrian.displayName)));
    const QJsonObject invited = alice.trigger(QStringLiteral("sendVideoChatInvitation:"), kAlice.mainWindow(),
                                              QStringLiteral("Invite to VideoChat"));
    ASSERT_TRUE(succeeded(invited)) << invited.value("error").toString().toStdString();
    EXPECT_TRUE(standIn_->waitForLog([](const QJsonObject &line) {
        return line.value("command") == "SRD" && line.value("userID").toInt() == kBrian.userID &&
               line.value("fields").toObject().value("strData").toString().startsWith("RIN;YES");
    })) << "Brian never accepted the invitation";
    EXPECT_EQ(alice.read(kAlice.mainWindow(), QStringLiteral("panelsTabView"), QStringLiteral("currentIndex"))
                  .value("value")
                  .toInt(),
              2)
        << "Alice's main window shows the Video Chat tab";

    // Each hears the other's microphone: Brian's speaker plays Alice's tone, then Alice's plays Brian's.
    EXPECT_TRUE(ProgramDriver::waitFor([&] { return brianSound.speakerPlays(kAliceTone); }, 20000))
        << brian.output().toStdString();
    ASSERT_TRUE(aliceSound.setMicrophoneMuted(true));
    ASSERT_TRUE(brianSound.setMicrophoneMuted(false));
    EXPECT_TRUE(ProgramDriver::waitFor([&] { return aliceSound.speakerPlays(kBrianTone); }, 20000))
        << alice.output().toStdString();
    EXPECT_TRUE(alice.messageBoxes().isEmpty()) << "no refusal on Alice's side";
}

TEST_F(TwoMembers, ARelayedCallCarriesVoiceAndVideoBothWaysAndTheHostRemovesTheGuest) {
    // Alice sits behind a firewall: her calls go through a relay node of the service.
    ASSERT_NO_FATAL_FAILURE(startBothOnline({{QStringLiteral("firewall"), true}},
                                            {{QStringLiteral("autoAcceptCalls brian"), true}}));
    ProgramDriver &alice = *alice_;
    ProgramDriver &brian = *brian_;
    SoundDevices &aliceSound = *sounds_[0];
    SoundDevices &brianSound = *sounds_[1];
    ASSERT_TRUE(brianSound.setMicrophoneMuted(true));

    ASSERT_TRUE(succeeded(alice.select(kAlice.mainWindow(), kPalsOutline, kBrian.displayName)));
    const QJsonObject invited = alice.trigger(QStringLiteral("sendVideoChatInvitation:"), kAlice.mainWindow(),
                                              QStringLiteral("Invite to VideoChat"));
    ASSERT_TRUE(succeeded(invited)) << invited.value("error").toString().toStdString();
    // Alice's program got a node from the conference manager; both programs published themselves there.
    EXPECT_TRUE(standIn_->waitForLog(logged("conference", "node", kAlice.userID)));
    EXPECT_TRUE(standIn_->waitForLog(logged("node", "publish", kAlice.userID)));
    EXPECT_TRUE(standIn_->waitForLog(logged("node", "publish", kBrian.userID), 20000))
        << brian.output().toStdString();
    EXPECT_TRUE(standIn_->waitForLog(logged("node", "subscribe", kAlice.userID)));

    // Each hears the other, through the node.
    EXPECT_TRUE(ProgramDriver::waitFor([&] { return brianSound.speakerPlays(kAliceTone); }, 20000))
        << brian.output().toStdString();
    ASSERT_TRUE(aliceSound.setMicrophoneMuted(true));
    ASSERT_TRUE(brianSound.setMicrophoneMuted(false));
    EXPECT_TRUE(ProgramDriver::waitFor([&] { return aliceSound.speakerPlays(kBrianTone); }, 20000))
        << alice.output().toStdString();
    const QJsonArray aliceCall = alice.send({{"cmd", "call"}}).value("participants").toArray();
    ASSERT_EQ(aliceCall.size(), 1);
    EXPECT_EQ(aliceCall.at(0).toObject().value("name"), kBrian.displayName);
    EXPECT_TRUE(aliceCall.at(0).toObject().value("relayed").toBool());
    EXPECT_EQ(aliceCall.at(0).toObject().value("ipAddress"), "127.0.0.1") << "reached through the node";
    EXPECT_EQ(callMembers(brian), QStringList{kAlice.displayName});
    // Each sees the other's camera, through the node.
    for (ProgramDriver *program : {&alice, &brian})
        expectTheOthersCamera(*program, QStringLiteral("MPEG-4"), QStringLiteral("relayed"));

    // Alice removes Brian; the node takes him out and tells both programs, so both calls end.
    const QJsonObject kicked = alice.send({{"cmd", "kickOut"}, {"userID", kBrian.userID}});
    ASSERT_TRUE(succeeded(kicked)) << kicked.value("error").toString().toStdString();
    EXPECT_TRUE(standIn_->waitForLog(logged("node", "kicked", kBrian.userID)));
    EXPECT_TRUE(alice.waitFor([&] { return callMembers(alice).isEmpty(); }));
    EXPECT_TRUE(brian.waitFor([&] { return callMembers(brian).isEmpty(); }));
    EXPECT_FALSE(aliceSound.speakerPlays(kBrianTone)) << "the call is over";
    EXPECT_TRUE(alice.messageBoxes().isEmpty());
}

// Alice invites Brian, who takes the call at once; each program's first remote slot fills with the
// other's camera, as kind says.
void TwoMembers::callAndSeeVideo(bool brianHighQuality, const QString &kind) {
    ASSERT_NO_FATAL_FAILURE(startBothOnline({}, {{QStringLiteral("autoAcceptCalls brian"), true},
                                                 {QStringLiteral("highQualityVideo"), brianHighQuality}}));
    ProgramDriver &alice = *alice_;
    ProgramDriver &brian = *brian_;
    EXPECT_EQ(remoteVideo(alice, 0).pictures, 0) << "no video before the call";

    ASSERT_TRUE(succeeded(alice.select(kAlice.mainWindow(), kPalsOutline, kBrian.displayName)));
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("sendVideoChatInvitation:"), kAlice.mainWindow(),
                                        QStringLiteral("Invite to VideoChat"))));
    for (ProgramDriver *program : {&alice, &brian})
        expectTheOthersCamera(*program, kind, kind);
}

TEST_F(TwoMembers, ACallCarriesMpeg4VideoBothWays) {
    callAndSeeVideo(true, QStringLiteral("MPEG-4"));
}

// Brian does not take high-quality video: his start-up message tells Alice, and the call runs on JPEG.
TEST_F(TwoMembers, ACallWithAMemberWithoutHighQualityVideoCarriesJpegBothWays) {
    callAndSeeVideo(false, QStringLiteral("JPEG"));
}

namespace {
const QString kPrompt = QStringLiteral("VideoChatInvitation");
const QString kPromptTitle = QStringLiteral("VideoChat Invitation");

} // namespace

// Brian answers calls himself: Alice's invitation puts the prompt on his screen with her name, and his
// answer, a click, decides the call.
TEST_F(TwoMembers, TheCalleeAnswersFromTheIncomingCallPrompt) {
    ASSERT_NO_FATAL_FAILURE(startBothOnline({}, {{QStringLiteral("autoAcceptCalls brian"), false}}));
    ProgramDriver &alice = *alice_;
    ProgramDriver &brian = *brian_;

    const auto invite = [&] {
        EXPECT_TRUE(succeeded(alice.select(kAlice.mainWindow(), kPalsOutline, kBrian.displayName)));
        EXPECT_TRUE(succeeded(alice.trigger(QStringLiteral("sendVideoChatInvitation:"), kAlice.mainWindow(),
                                            QStringLiteral("Invite to VideoChat"))));
        return brian.waitFor([&] { return brian.hasWindow(kPromptTitle); }, 20000);
    };
    const auto answered = [&](const char *answer) {
        return [answer](const QJsonObject &line) {
            return line.value("command") == "SRD" && line.value("userID").toInt() == kBrian.userID &&
                   line.value("fields").toObject().value("strData").toString().startsWith(
                       QLatin1String(answer));
        };
    };

    // Declined: Alice's call, which was waiting for Brian, ends.
    ASSERT_TRUE(invite()) << brian.output().toStdString();
    EXPECT_EQ(callMembers(alice), QStringList{kBrian.displayName}) << "Alice's call waits for the answer";
    EXPECT_EQ(brian.read(kPrompt, QStringLiteral("nameTextField")).value("value"), kAlice.displayName);
    // The program's menus are in the prompt's own menu bar: Window > VideoChat shows the call's tab.
    const QJsonObject chosen =
        brian.send({{"cmd", "menu"}, {"window", kPrompt}, {"menu", "Window"}, {"item", "VideoChat"}});
    EXPECT_TRUE(succeeded(chosen)) << chosen.value("error").toString().toStdString();
    ASSERT_TRUE(succeeded(brian.click(kPrompt, QStringLiteral("declineButton"))));
    EXPECT_TRUE(standIn_->waitForLog(answered("RIN;NO")));
    EXPECT_TRUE(alice.waitFor([&] { return callMembers(alice).isEmpty(); }));
    EXPECT_FALSE(brian.hasWindow(kPromptTitle));
    EXPECT_TRUE(callMembers(brian).isEmpty());

    // Accepted: both are in the call with each other.
    ASSERT_TRUE(invite()) << brian.output().toStdString();
    const QString folder =
        qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("IncomingCallPrompt.png"));
    ASSERT_TRUE(succeeded(brian.screenshot(kPrompt, path)));
    // The caller's name is drawn: dark text pixels where the name field is.
    const QJsonObject name =
        brian.read(kPrompt, QStringLiteral("nameTextField")).value("geometry").toObject();
    const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
    int dark = 0;
    for (int y = name.value("y").toInt(); y < name.value("y").toInt() + name.value("height").toInt(); ++y)
        for (int x = name.value("x").toInt(); x < name.value("x").toInt() + name.value("width").toInt(); ++x)
            dark += qGray(picture.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10);

    ASSERT_TRUE(succeeded(brian.click(kPrompt, QStringLiteral("acceptButton"))));
    EXPECT_TRUE(standIn_->waitForLog(answered("RIN;YES")));
    EXPECT_TRUE(brian.waitFor([&] { return callMembers(brian) == QStringList{kAlice.displayName}; }, 20000))
        << brian.output().toStdString();
    EXPECT_TRUE(alice.waitFor([&] { return callMembers(alice) == QStringList{kBrian.displayName}; }));
    EXPECT_FALSE(brian.hasWindow(kPromptTitle));

    // A line typed in the call's chat crosses, under its writer's name, after the call's status lines.
    // Brian looks at his Video Chat tab (Window menu); Alice's came forward when she invited him.
    ASSERT_TRUE(succeeded(
        brian.trigger(QStringLiteral("showVideoChat:"), kBrian.mainWindow(), QStringLiteral("VideoChat"))));
    const auto transcript = [](ProgramDriver &program, const E2EMember &member) {
        return program.read(member.mainWindow(), QStringLiteral("chatTextView"), QStringLiteral("plainText"))
            .value("value")
            .toString();
    };
    ASSERT_TRUE(succeeded(alice.setText(kAlice.mainWindow(), QStringLiteral("chatEntryView"),
                                        QStringLiteral("Hello <b>Brian</b>"))));
    ASSERT_TRUE(succeeded(alice.pressReturn(kAlice.mainWindow(), QStringLiteral("chatEntryView"))));
    EXPECT_TRUE(brian.waitFor([&] {
        return transcript(brian, kBrian).contains("Alice: Hello <b>Brian</b>");
    })) << transcript(brian, kBrian).toStdString();
    EXPECT_TRUE(transcript(brian, kBrian).contains("VideoChat started"));
    EXPECT_TRUE(transcript(alice, kAlice).contains("Alice: Hello <b>Brian</b>"));
    EXPECT_EQ(alice.read(kAlice.mainWindow(), QStringLiteral("chatEntryView")).value("value"), QString());
    ASSERT_TRUE(succeeded(
        brian.setText(kBrian.mainWindow(), QStringLiteral("chatEntryView"), QStringLiteral("Hi Alice"))));
    ASSERT_TRUE(succeeded(brian.pressReturn(kBrian.mainWindow(), QStringLiteral("chatEntryView"))));
    EXPECT_TRUE(alice.waitFor([&] { return transcript(alice, kAlice).contains("Brian: Hi Alice"); }))
        << transcript(alice, kAlice).toStdString();
    EXPECT_TRUE(alice.messageBoxes().isEmpty());

    // At the window's first size the call pane shows more than three lines of its transcript, and no label
    // of the window is cut short (the frame rate under the self view included).
    for (const char *line : {"one more line", "and another", "and the last"}) {
        ASSERT_TRUE(succeeded(
            alice.setText(kAlice.mainWindow(), QStringLiteral("chatEntryView"), QString::fromLatin1(line))));
        ASSERT_TRUE(succeeded(alice.pressReturn(kAlice.mainWindow(), QStringLiteral("chatEntryView"))));
    }
    ASSERT_TRUE(alice.waitFor([&] { return transcript(alice, kAlice).endsWith("Alice: and the last"); }));
    const QString shot = QDir(folder).filePath(QStringLiteral("CallPane-FirstSize.png"));
    const QJsonObject saved = alice.screenshot(kAlice.mainWindow(), shot);
    ASSERT_TRUE(succeeded(saved));
    // The window's first size: 860 wide, or wider where its panes need more room.
    EXPECT_GE(saved.value("width").toInt(), 860) << "the window's first size";
    const QJsonObject view =
        alice.read(kAlice.mainWindow(), QStringLiteral("chatTextView"), QStringLiteral("objectName"))
            .value("geometry")
            .toObject();
    // Inside the view's frame, left of a scroll bar.
    const QRect text(view.value("x").toInt() + 4, view.value("y").toInt() + 3,
                     view.value("width").toInt() - 28, view.value("height").toInt() - 6);
    EXPECT_GE(textcontrast::linesDrawn(QImage(shot), text), 4) << shot.toStdString();
    const QJsonObject clipped = alice.send({{"cmd", "clippedLabels"}, {"window", kAlice.mainWindow()}});
    ASSERT_TRUE(succeeded(clipped));
    EXPECT_EQ(clipped.value("labels").toArray(), QJsonArray())
        << QJsonDocument(clipped.value("labels").toArray()).toJson().toStdString();
}

namespace {
// Counts the pixels of strong red, green and blue inside the rectangle of a picture.
bool showsTheTestPatternIn(const QImage &picture, const QRect &area) {
    int red = 0, green = 0, blue = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QColor c = picture.pixelColor(x, y);
            red += c.red() > 160 && c.green() < 90 && c.blue() < 90;
            green += c.green() > 160 && c.red() < 90 && c.blue() < 90;
            blue += c.blue() > 160 && c.red() < 90 && c.green() < 90;
        }
    return red > 100 && green > 100 && blue > 100;
}

QRect geometryOf(ProgramDriver &program, const QString &window, const QString &widget) {
    const QJsonObject g =
        program.read(window, widget, QStringLiteral("objectName")).value("geometry").toObject();
    return {g.value("x").toInt(), g.value("y").toInt(), g.value("width").toInt(), g.value("height").toInt()};
}
} // namespace

// The Video Chat pane as the members see it: the caller's name and camera in the callee's first slot,
// the clock running, and the host's kick button ending the guest's part in the call.
TEST_F(TwoMembers, ThePaneShowsTheOtherMembersNameAndVideoAndTheHostRemovesTheGuest) {
    ASSERT_NO_FATAL_FAILURE(startBothOnline({}, {{QStringLiteral("autoAcceptCalls brian"), true}}));
    ProgramDriver &alice = *alice_;
    ProgramDriver &brian = *brian_;
    const QString aliceWindow = kAlice.mainWindow();
    const QString brianWindow = kBrian.mainWindow();
    EXPECT_FALSE(alice.read(aliceWindow, QStringLiteral("endCallButton")).value("enabled").toBool());

    ASSERT_TRUE(succeeded(alice.select(aliceWindow, kPalsOutline, kBrian.displayName)));
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("sendVideoChatInvitation:"), aliceWindow,
                                        QStringLiteral("Invite to VideoChat"))));
    EXPECT_TRUE(brian.waitFor([&] {
        return brian.read(brianWindow, QStringLiteral("profileNameField1")).value("value") ==
               kAlice.displayName;
    })) << "Brian's first slot shows the caller";
    EXPECT_EQ(brian.read(brianWindow, QStringLiteral("panelsTabView"), QStringLiteral("currentIndex"))
                  .value("value")
                  .toInt(),
              2)
        << "the call brought Brian's Video Chat tab forward";
    EXPECT_TRUE(brian.read(brianWindow, QStringLiteral("endCallButton")).value("enabled").toBool());
    EXPECT_FALSE(brian.read(brianWindow, QStringLiteral("kickOutButton1"), QStringLiteral("visible"))
                     .value("value")
                     .toBool())
        << "a guest removes nobody";
    EXPECT_TRUE(alice.waitFor([&] {
        return alice.read(aliceWindow, QStringLiteral("profileNameField1")).value("value") ==
               kBrian.displayName;
    }));
    EXPECT_TRUE(brian.waitFor([&] { return remoteVideo(brian, 0).pictures >= 10; }, 30000))
        << brian.output().toStdString();
    EXPECT_TRUE(brian.waitFor([&] {
        return brian.read(brianWindow, QStringLiteral("elapsedTimeField"))
            .value("value")
            .toString()
            .startsWith("00:00:");
    })) << "the call clock runs";

    // The pane's picture shows Alice's camera in the remote view.
    const QString path =
        QDir(qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots")))
            .filePath(QStringLiteral("VideoChatPane-brian.png"));
    QDir().mkpath(QFileInfo(path).path());
    const QRect video = geometryOf(brian, brianWindow, QStringLiteral("remoteVideoView"));
    ASSERT_TRUE(video.width() > 100 && video.height() > 60) << video.width() << "x" << video.height();
    bool seen = false;
    EXPECT_TRUE(brian.waitFor(
        [&] {
            const QJsonObject shot = brian.screenshot(brianWindow, path);
            seen = succeeded(shot) &&
                   showsTheTestPatternIn(QImage(path).convertToFormat(QImage::Format_RGB32), video);
            return seen;
        },
        20000))
        << "the remote view never showed the test pattern";

    // Alice, the host, removes Brian with her slot's kick button: both calls end.
    ASSERT_TRUE(succeeded(alice.click(aliceWindow, QStringLiteral("kickOutButton1"))));
    EXPECT_TRUE(alice.waitFor([&] { return callMembers(alice).isEmpty(); }));
    EXPECT_TRUE(brian.waitFor([&] { return callMembers(brian).isEmpty(); }));
    EXPECT_TRUE(brian.waitFor([&] {
        return brian.read(brianWindow, QStringLiteral("profileNameField1"))
            .value("value")
            .toString()
            .isEmpty();
    }));
    EXPECT_FALSE(alice.read(aliceWindow, QStringLiteral("endCallButton")).value("enabled").toBool());
}

// The Edit menu's transcript commands act on the call's transcript while the Video Chat tab shows: Save
// Transcript writes what the members said, Clear Transcript empties it.
TEST_F(TwoMembers, TheEditMenuSavesAndClearsTheCallsTranscript) {
    ASSERT_NO_FATAL_FAILURE(startBothOnline({}, {{QStringLiteral("autoAcceptCalls brian"), true}}));
    ProgramDriver &alice = *alice_;
    ProgramDriver &brian = *brian_;
    const QString aliceWindow = kAlice.mainWindow();
    ASSERT_TRUE(succeeded(alice.select(aliceWindow, kPalsOutline, kBrian.displayName)));
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("sendVideoChatInvitation:"), aliceWindow,
                                        QStringLiteral("Invite to VideoChat"))));
    ASSERT_TRUE(brian.waitFor([&] { return callMembers(brian) == QStringList{kAlice.displayName}; }, 20000))
        << brian.output().toStdString();
    const auto transcriptOf = [](ProgramDriver &program, const E2EMember &member) {
        return program.read(member.mainWindow(), QStringLiteral("chatTextView"), QStringLiteral("plainText"))
            .value("value")
            .toString();
    };
    const auto transcript = [&] { return transcriptOf(alice, kAlice); };
    // Brian's link to Alice is up once his call has started.
    ASSERT_TRUE(
        brian.waitFor([&] { return transcriptOf(brian, kBrian).contains("VideoChat started"); }, 20000))
        << transcriptOf(brian, kBrian).toStdString();
    ASSERT_TRUE(succeeded(brian.setText(kBrian.mainWindow(), QStringLiteral("chatEntryView"),
                                        QStringLiteral("Keep my words"))));
    ASSERT_TRUE(succeeded(brian.pressReturn(kBrian.mainWindow(), QStringLiteral("chatEntryView"))));
    ASSERT_TRUE(alice.waitFor([&] { return transcript().contains("Brian: Keep my words"); }, 30000))
        << transcript().toStdString() << "\n-- Brian's transcript:\n"
        << transcriptOf(brian, kBrian).toStdString() << "\n-- Brian:\n"
        << brian.output().toStdString() << "\n-- Alice:\n"
        << alice.output().toStdString();

    ASSERT_TRUE(
        succeeded(alice.trigger(QStringLiteral("showVideoChat:"), aliceWindow, QStringLiteral("VideoChat"))));
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("Call.odt"));
    QJsonObject reply = alice.send(
        {{"cmd", "menu"}, {"window", aliceWindow}, {"menu", "Edit"}, {"item", "Save Transcript As…"}});
    ASSERT_TRUE(succeeded(reply)) << reply.value("error").toString().toStdString();
    reply = alice.send({{"cmd", "chooseFile"}, {"path", saved}});
    ASSERT_TRUE(succeeded(reply)) << reply.value("error").toString().toStdString();
    ASSERT_TRUE(alice.waitFor([&] { return QFile::exists(saved); })) << alice.output().toStdString();
    QProcess text;
    text.start(QStringLiteral("odt2txt"), {saved});
    ASSERT_TRUE(text.waitForFinished(kEventWaitMs));
    const QString written = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(written.contains(QStringLiteral("Brian: Keep my words"))) << written.toStdString();

    reply = alice.send(
        {{"cmd", "menu"}, {"window", aliceWindow}, {"menu", "Edit"}, {"item", "Clear Transcript"}});
    ASSERT_TRUE(succeeded(reply)) << reply.value("error").toString().toStdString();
    EXPECT_TRUE(alice.waitFor([&] { return transcript().isEmpty(); })) << transcript().toStdString();
}
