// Two members, each in a program of their own on a loopback address of their own, meet through the
// stand-in service: they log in and see each other, follow each other's online state, call each other
// with voice both ways (directly, or through a relay node of the service), and see each other leave.
// Everything goes through the programs' own windows and actions, by the test driver.
#include "support/FreePortPair.h"
#include "support/ProgramDriver.h"
#include "support/SoundDevices.h"
#include "support/StandInProcess.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kLoginWindow = QStringLiteral("Orvo VideoChat Login");
const QString kPalsOutline = QStringLiteral("palsListView");

struct Member {
    QString login;
    QString password;
    qint32 userID;
    QString displayName;
    QString address;
    int tone; // what its microphone plays
};
const Member kAlice{QStringLiteral("alice"), QStringLiteral("alice-secret"), 1001,
                    QStringLiteral("Alice"), QStringLiteral("127.0.0.2"),    440};
const Member kBrian{QStringLiteral("brian"), QStringLiteral("brian-secret"), 1002,
                    QStringLiteral("Brian"), QStringLiteral("127.0.0.3"),    660};

QString mainWindowOf(const Member &member) {
    return QStringLiteral("Orvo VideoChat - %1").arg(member.login);
}

bool succeeded(const QJsonObject &reply) {
    return reply.value(QLatin1String("ok")).toBool();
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
QString palRow(ProgramDriver &program, const Member &owner, const Member &pal) {
    QString group;
    for (const QJsonValue &value : program.rows(mainWindowOf(owner), kPalsOutline)) {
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

// Keeps the member's password in the test keyring, as another program would have.
bool savePassword(const Member &member) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=Orvo VideoChat"), QStringLiteral("service"),
                QStringLiteral("Orvo VideoChat"), QStringLiteral("account"), member.login});
    if (!tool.waitForStarted(5000)) return false;
    tool.write(member.password.toUtf8());
    tool.closeWriteChannel();
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

class TwoMembers : public ::testing::Test {
protected:
    void SetUp() override {
        standIn_ = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            {kAlice.login, kAlice.password, kAlice.userID, kAlice.displayName, {kBrian.login}},
            {kBrian.login, kBrian.password, kBrian.userID, kBrian.displayName, {kAlice.login}}});
        ASSERT_TRUE(standIn_->start(false)) << standIn_->diagnostics().toStdString(); // no chat server
        // One voice port for both: the inviter hands it to the invited, and either side listens on it.
        voicePort_ = freePortPair();
        ASSERT_NE(voicePort_, 0);
    }

    ProgramDriver &start(const Member &member, QVariantMap defaults = {}) {
        EXPECT_TRUE(savePassword(member)) << "no keyring to keep the password in";
        auto sound = std::make_unique<SoundDevices>(member.login, member.tone);
        EXPECT_TRUE(sound->isReady()) << "the test sound server cannot make devices";
        ProgramDriver::Options options;
        options.name = member.login;
        options.localAddress = member.address;
        options.voicePort = voicePort_;
        options.webHost = standIn_->webHost();
        options.presencePort = standIn_->presencePort();
        options.environment.insert(QStringLiteral("ORVO_CONFERENCE_HOST"), QStringLiteral("127.0.0.1"));
        options.environment.insert(QStringLiteral("ORVO_CONFERENCE_PORT"),
                                   QString::number(standIn_->conferencePort()));
        defaults.insert(QStringLiteral("firstTimeSetup"), true);
        defaults.insert(QStringLiteral("lastLoginID"), member.login);
        defaults.insert(QStringLiteral("audioInputDevice"), sound->microphone());
        defaults.insert(QStringLiteral("audioOutputDevice"), sound->speaker());
        options.defaults = defaults;
        sounds_.push_back(std::move(sound));
        programs_.push_back(std::make_unique<ProgramDriver>(options));
        ProgramDriver &program = *programs_.back();
        EXPECT_TRUE(program.start()) << program.output().toStdString();
        return program;
    }

    // Logs in from the login window as a returning member: the window shows the last login name and
    // the password saved in the keyring, and the member presses Log In.
    void logIn(ProgramDriver &program, const Member &member) {
        ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(kLoginWindow); }, 20000))
            << program.output().toStdString();
        ASSERT_TRUE(program.waitFor(
            [&] {
                return program.read(kLoginWindow, QStringLiteral("passwordField"))
                           .value(QLatin1String("value")) == member.password;
            },
            20000))
            << "the saved password never showed";
        EXPECT_EQ(program.read(kLoginWindow, QStringLiteral("loginNameCombo")).value(QLatin1String("value")),
                  member.login);
        ASSERT_TRUE(succeeded(program.click(kLoginWindow, QStringLiteral("loginButton"))));
        ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(mainWindowOf(member)); }, 20000))
            << program.output().toStdString() << standIn_->diagnostics().toStdString();
    }

    void callAndSeeVideo(bool brianHighQuality, const QString &kind);

    std::unique_ptr<StandInProcess> standIn_;
    quint16 voicePort_ = 0;
    std::vector<std::unique_ptr<SoundDevices>> sounds_;
    std::vector<std::unique_ptr<ProgramDriver>> programs_;
};

} // namespace

TEST_F(TwoMembers, SeeEachOtherOnlineFollowAStateChangeAndSeeALogOut) {
    ProgramDriver &alice = start(kAlice);
    ProgramDriver &brian = start(kBrian);
    ASSERT_NO_FATAL_FAILURE(logIn(alice, kAlice));
    ASSERT_NO_FATAL_FAILURE(logIn(brian, kBrian));

    EXPECT_TRUE(alice.waitFor([&] { return palRow(alice, kAlice, kBrian) == "Pals (1): Online"; }))
        << palRow(alice, kAlice, kBrian).toStdString();
    EXPECT_TRUE(brian.waitFor([&] { return palRow(brian, kBrian, kAlice) == "Pals (1): Online"; }))
        << palRow(brian, kBrian, kAlice).toStdString();
    // The presence server saw each program at its own address.
    EXPECT_TRUE(standIn_->waitForLog([](const QJsonObject &line) {
        return line.value("event") == "login" && line.value("address") == kBrian.address;
    }));

    // Alice goes away from the Pals menu's Online State items; Brian's outline follows.
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("changeOnlineState:"), mainWindowOf(kAlice), "Away")));
    EXPECT_TRUE(brian.waitFor([&] { return palRow(brian, kBrian, kAlice) == "Pals (1): Away"; }))
        << palRow(brian, kBrian, kAlice).toStdString();
    EXPECT_EQ(alice.read(mainWindowOf(kAlice), QStringLiteral("statePopUpButton")).value("value"), "Away");
    // Invisible from the window's state pop-up, she shows as offline.
    ASSERT_TRUE(
        succeeded(alice.select(mainWindowOf(kAlice), QStringLiteral("statePopUpButton"), "Invisible")));
    EXPECT_TRUE(brian.waitFor([&] { return palRow(brian, kBrian, kAlice) == "Offline (1): Offline"; }))
        << palRow(brian, kBrian, kAlice).toStdString();
    ASSERT_TRUE(succeeded(alice.select(mainWindowOf(kAlice), QStringLiteral("statePopUpButton"), "Online")));
    EXPECT_TRUE(brian.waitFor([&] { return palRow(brian, kBrian, kAlice) == "Pals (1): Online"; }));

    const QString folder =
        QDir(qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots")))
            .filePath(QStringLiteral("TwoMembersMainWindow.png"));
    QDir().mkpath(QFileInfo(folder).path());
    const QJsonObject shot = brian.screenshot(mainWindowOf(kBrian), folder);
    ASSERT_TRUE(succeeded(shot)) << shot.value("error").toString().toStdString();
    // Alice's row in Brian's picture carries the green light of a pal online.
    const QJsonObject outline = brian.read(mainWindowOf(kBrian), kPalsOutline, QStringLiteral("objectName"))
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
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("logOut:"), mainWindowOf(kAlice))));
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
    ProgramDriver &alice = start(kAlice);
    // Brian takes calls without being asked.
    ProgramDriver &brian = start(kBrian, {{QStringLiteral("autoAcceptCalls brian"), true}});
    ASSERT_NO_FATAL_FAILURE(logIn(alice, kAlice));
    ASSERT_NO_FATAL_FAILURE(logIn(brian, kBrian));
    ASSERT_TRUE(alice.waitFor([&] { return palRow(alice, kAlice, kBrian) == "Pals (1): Online"; }));

    SoundDevices &aliceSound = *sounds_[0];
    SoundDevices &brianSound = *sounds_[1];
    EXPECT_FALSE(brianSound.speakerPlays(kAlice.tone)) << "nothing plays before the call";
    // One talks at a time, as people do: the echo canceller holds back a voice while the far end talks.
    ASSERT_TRUE(brianSound.setMicrophoneMuted(true));

    // Alice picks Brian in her pals and invites him from the Pals menu.
    ASSERT_TRUE(succeeded(alice.select(mainWindowOf(kAlice), kPalsOutline, kBrian.displayName)));
    const QJsonObject invited = alice.trigger(QStringLiteral("sendVideoChatInvitation:"),
                                              mainWindowOf(kAlice), QStringLiteral("Invite to VideoChat"));
    ASSERT_TRUE(succeeded(invited)) << invited.value("error").toString().toStdString();
    EXPECT_TRUE(standIn_->waitForLog([](const QJsonObject &line) {
        return line.value("command") == "SRD" && line.value("userID").toInt() == kBrian.userID &&
               line.value("fields").toObject().value("strData").toString().startsWith("RIN;YES");
    })) << "Brian never accepted the invitation";
    EXPECT_EQ(
        alice.read(mainWindowOf(kAlice), QStringLiteral("panelsTabView"), QStringLiteral("currentIndex"))
            .value("value")
            .toInt(),
        2)
        << "Alice's main window shows the Video Chat tab";

    // Each hears the other's microphone: Brian's speaker plays Alice's tone, then Alice's plays Brian's.
    EXPECT_TRUE(ProgramDriver::waitFor([&] { return brianSound.speakerPlays(kAlice.tone); }, 20000))
        << brian.output().toStdString();
    ASSERT_TRUE(aliceSound.setMicrophoneMuted(true));
    ASSERT_TRUE(brianSound.setMicrophoneMuted(false));
    EXPECT_TRUE(ProgramDriver::waitFor([&] { return aliceSound.speakerPlays(kBrian.tone); }, 20000))
        << alice.output().toStdString();
    EXPECT_TRUE(alice.messageBoxes().isEmpty()) << "no refusal on Alice's side";
}

TEST_F(TwoMembers, ARelayedCallCarriesVoiceBothWaysAndTheHostRemovesTheGuest) {
    // Alice sits behind a firewall: her calls go through a relay node of the service.
    ProgramDriver &alice = start(kAlice, {{QStringLiteral("firewall"), true}});
    ProgramDriver &brian = start(kBrian, {{QStringLiteral("autoAcceptCalls brian"), true}});
    ASSERT_NO_FATAL_FAILURE(logIn(alice, kAlice));
    ASSERT_NO_FATAL_FAILURE(logIn(brian, kBrian));
    ASSERT_TRUE(alice.waitFor([&] { return palRow(alice, kAlice, kBrian) == "Pals (1): Online"; }));
    SoundDevices &aliceSound = *sounds_[0];
    SoundDevices &brianSound = *sounds_[1];
    ASSERT_TRUE(brianSound.setMicrophoneMuted(true));

    ASSERT_TRUE(succeeded(alice.select(mainWindowOf(kAlice), kPalsOutline, kBrian.displayName)));
    const QJsonObject invited = alice.trigger(QStringLiteral("sendVideoChatInvitation:"),
                                              mainWindowOf(kAlice), QStringLiteral("Invite to VideoChat"));
    ASSERT_TRUE(succeeded(invited)) << invited.value("error").toString().toStdString();
    // Alice's program got a node from the conference manager; both programs published themselves there.
    EXPECT_TRUE(standIn_->waitForLog(logged("conference", "node", kAlice.userID)));
    EXPECT_TRUE(standIn_->waitForLog(logged("node", "publish", kAlice.userID)));
    EXPECT_TRUE(standIn_->waitForLog(logged("node", "publish", kBrian.userID), 20000))
        << brian.output().toStdString();
    EXPECT_TRUE(standIn_->waitForLog(logged("node", "subscribe", kAlice.userID)));

    // Each hears the other, through the node.
    EXPECT_TRUE(ProgramDriver::waitFor([&] { return brianSound.speakerPlays(kAlice.tone); }, 20000))
        << brian.output().toStdString();
    ASSERT_TRUE(aliceSound.setMicrophoneMuted(true));
    ASSERT_TRUE(brianSound.setMicrophoneMuted(false));
    EXPECT_TRUE(ProgramDriver::waitFor([&] { return aliceSound.speakerPlays(kBrian.tone); }, 20000))
        << alice.output().toStdString();
    const QJsonArray aliceCall = alice.send({{"cmd", "call"}}).value("participants").toArray();
    ASSERT_EQ(aliceCall.size(), 1);
    EXPECT_EQ(aliceCall.at(0).toObject().value("name"), kBrian.displayName);
    EXPECT_TRUE(aliceCall.at(0).toObject().value("relayed").toBool());
    EXPECT_EQ(aliceCall.at(0).toObject().value("ipAddress"), "127.0.0.1") << "reached through the node";
    EXPECT_EQ(callMembers(brian), QStringList{kAlice.displayName});

    // Alice removes Brian; the node takes him out and tells both programs, so both calls end.
    const QJsonObject kicked = alice.send({{"cmd", "kickOut"}, {"userID", kBrian.userID}});
    ASSERT_TRUE(succeeded(kicked)) << kicked.value("error").toString().toStdString();
    EXPECT_TRUE(standIn_->waitForLog(logged("node", "kicked", kBrian.userID)));
    EXPECT_TRUE(alice.waitFor([&] { return callMembers(alice).isEmpty(); }));
    EXPECT_TRUE(brian.waitFor([&] { return callMembers(brian).isEmpty(); }));
    EXPECT_FALSE(aliceSound.speakerPlays(kBrian.tone)) << "the call is over";
    EXPECT_TRUE(alice.messageBoxes().isEmpty());
}

// Alice invites Brian, who takes the call at once; each program's first remote slot fills with the
// other's camera, as kind says.
void TwoMembers::callAndSeeVideo(bool brianHighQuality, const QString &kind) {
    ProgramDriver &alice = start(kAlice);
    ProgramDriver &brian = start(kBrian, {{QStringLiteral("autoAcceptCalls brian"), true},
                                          {QStringLiteral("highQualityVideo"), brianHighQuality}});
    ASSERT_NO_FATAL_FAILURE(logIn(alice, kAlice));
    ASSERT_NO_FATAL_FAILURE(logIn(brian, kBrian));
    ASSERT_TRUE(alice.waitFor([&] { return palRow(alice, kAlice, kBrian) == "Pals (1): Online"; }));
    EXPECT_EQ(remoteVideo(alice, 0).pictures, 0) << "no video before the call";

    ASSERT_TRUE(succeeded(alice.select(mainWindowOf(kAlice), kPalsOutline, kBrian.displayName)));
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("sendVideoChatInvitation:"), mainWindowOf(kAlice),
                                        QStringLiteral("Invite to VideoChat"))));
    for (ProgramDriver *program : {&alice, &brian}) {
        RemoteVideo video;
        EXPECT_TRUE(ProgramDriver::waitFor(
            [&] {
                video = remoteVideo(*program, 0);
                return video.pictures >= 10 && video.kind == kind;
            },
            30000))
            << program->options().name.toStdString() << " got " << video.pictures << " "
            << video.kind.toStdString() << " pictures\n"
            << program->output().toStdString();
        // JPEG pictures arrive upside down with red and blue exchanged; the pattern's colours stay.
        EXPECT_TRUE(showsTheTestPattern(video.picture)) << program->options().name.toStdString();
        const QString folder =
            qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots"));
        QDir().mkpath(folder);
        video.picture.save(QDir(folder).filePath(
            QStringLiteral("RemoteVideo-%1-%2.png").arg(kind, program->options().name)));
        EXPECT_EQ(remoteVideo(*program, 1).pictures, 0) << "one remote participant, one slot";
    }
}

TEST_F(TwoMembers, ACallCarriesMpeg4VideoBothWays) {
    callAndSeeVideo(true, QStringLiteral("MPEG-4"));
}

// Brian does not take high-quality video: his start-up message tells Alice, and the call runs on JPEG.
TEST_F(TwoMembers, ACallWithAMemberWithoutHighQualityVideoCarriesJpegBothWays) {
    callAndSeeVideo(false, QStringLiteral("JPEG"));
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
    ProgramDriver &alice = start(kAlice);
    ProgramDriver &brian = start(kBrian, {{QStringLiteral("autoAcceptCalls brian"), true}});
    ASSERT_NO_FATAL_FAILURE(logIn(alice, kAlice));
    ASSERT_NO_FATAL_FAILURE(logIn(brian, kBrian));
    ASSERT_TRUE(alice.waitFor([&] { return palRow(alice, kAlice, kBrian) == "Pals (1): Online"; }));
    const QString aliceWindow = mainWindowOf(kAlice);
    const QString brianWindow = mainWindowOf(kBrian);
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
