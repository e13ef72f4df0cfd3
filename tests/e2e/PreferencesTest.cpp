// A member edits the preferences in the real program against the stand-in service: the service learns the
// new display name, a member taken off the refuse list is dropped there, and one refused from a call
// prompt while the window is open stays refused; a new base port moves the peer listener, and one whose
// next port another program holds is refused in the window.
#include "support/EventWait.h"
#include "support/FreePortPair.h"
#include "support/MemberSession.h"
#include "support/SoundDevices.h"
#include "support/StandInProcess.h"
#include "support/TestPorts.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const QString kWindow = QStringLiteral("ModalPreferencesWindow");

bool succeeded(const QJsonObject &reply) {
    return reply.value(QLatin1String("ok")).toBool();
}

class Preferences : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<StandInProcess>(
            QList<StandInProcess::Member>{kAlice.onService({e2emembers::brian.login}),
                                          e2emembers::brian.onService(), e2emembers::carol.onService()});
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
        ASSERT_TRUE(
            standIn->control({{"cmd", "refuse"},
                              {"login", kAlice.login},
                              {"refused", QJsonArray{e2emembers::brian.login, e2emembers::carol.login}}}));
        session = std::make_unique<MemberSession>(kAlice, MemberSession::optionsFor(kAlice, *standIn));
        program = &session->program();
        ASSERT_TRUE(session->start());
        ASSERT_TRUE(session->logInTypingThePassword());
        ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(kAlice.mainWindow()); }, 20000))
            << program->output().toStdString();
    }

    // Its title is the pane shown; the window is found by name.
    bool preferencesShown() {
        const QJsonArray windows = program->windows();
        return std::any_of(windows.begin(), windows.end(), [](const QJsonValue &window) {
            return window.toObject().value("objectName") == kWindow;
        });
    }
    void openPreferences() {
        ASSERT_TRUE(
            succeeded(program->trigger(QStringLiteral("showPreferencesWindow:"), kAlice.mainWindow())));
        ASSERT_TRUE(program->waitFor([&] { return preferencesShown(); }));
    }

    int scriptCount(const char *script) const {
        int count = 0;
        for (const QJsonObject &line : standIn->log())
            if (line.value("script") == QLatin1String(script)) ++count;
        return count;
    }

    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> session;
    ProgramDriver *program = nullptr;
};

} // namespace

TEST_F(Preferences, TheServiceLearnsANewDisplayName) {
    ASSERT_NO_FATAL_FAILURE(openPreferences());
    EXPECT_EQ(program->read(kWindow, QStringLiteral("loginNameField")).value("value"), "alice");
    const QString screenshots = qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QDir::tempPath());
    const QString picture = screenshots + QStringLiteral("/preferences-general.png");
    ASSERT_TRUE(succeeded(program->screenshot(kWindow, picture)));
    EXPECT_FALSE(QImage(picture).isNull());

    ASSERT_TRUE(
        succeeded(program->setText(kWindow, QStringLiteral("displayNameField"), QStringLiteral("Alicia"))));
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("saveButton"))));
    EXPECT_TRUE(standIn->waitForLog([](const QJsonObject &line) {
        return line.value("script") == "updateUserSettings" && line.value("returnCode") == 0 &&
               line.value("fields").toObject().value("strDisplayName") == "Alicia";
    })) << standIn->logText().toStdString();
    EXPECT_TRUE(program->waitFor([&] { return !preferencesShown(); }));
    EXPECT_EQ(scriptCount("removeRefuse"), 0);
    EXPECT_TRUE(program->quit());
}

TEST_F(Preferences, ARemovedRefusalIsDroppedOnTheService) {
    ASSERT_NO_FATAL_FAILURE(openPreferences());
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("Refuse List"))));
    const auto names = [&] {
        QStringList shown;
        for (const QJsonValue &row : program->rows(kWindow, QStringLiteral("refuseTable")))
            shown << row.toObject().value("text").toString();
        return shown;
    };
    ASSERT_EQ(names(), (QStringList{"Brian", "Carol"}));
    ASSERT_TRUE(succeeded(program->select(kWindow, QStringLiteral("refuseTable"), QStringLiteral("Brian"))));
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("removeButton"))));
    EXPECT_EQ(names(), QStringList{"Carol"});
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("saveButton"))));
    EXPECT_TRUE(standIn->waitForLog([](const QJsonObject &line) {
        return line.value("script") == "removeRefuse" && line.value("returnCode") == 0 &&
               line.value("fields").toObject().value("lngRefuseUserID") == "1002";
    })) << standIn->logText().toStdString();
    // The account settings go up after every save; then no second removal has followed.
    EXPECT_TRUE(standIn->waitForLog(
        [](const QJsonObject &line) { return line.value("script") == "updateUserSettings"; }));
    EXPECT_EQ(scriptCount("removeRefuse"), 1);

    // The next window shows the list as it now is.
    ASSERT_NO_FATAL_FAILURE(openPreferences());
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("Refuse List"))));
    EXPECT_EQ(names(), QStringList{"Carol"});
    EXPECT_TRUE(program->quit());
}

namespace {
// Whether something listens on the TCP port at the address, as ss sees it.
bool listening(const QString &address, quint16 port) {
    QProcess ss;
    ss.start(QStringLiteral("ss"),
             {QStringLiteral("-ltnH"), QStringLiteral("src %1:%2").arg(address).arg(port)});
    if (!ss.waitForFinished(kEventWaitMs)) return false;
    return !ss.readAllStandardOutput().trimmed().isEmpty();
}

// Whether the presence server has heard a login of the member's with this base port.
bool presenceHeardBasePort(const StandInProcess &standIn, quint16 basePort, int waitMs) {
    return standIn.waitForLog(
        [basePort](const QJsonObject &line) {
            const QJsonObject fields = line.value("fields").toObject();
            return line.value("command") == "LGN" &&
                   fields.value("lngAccountID") == QString::number(kAlice.userID) &&
                   fields.value("lngBasePort") == QString::number(basePort);
        },
        waitMs);
}
} // namespace

// The base port moves the peer listener to the port above it; one whose next port another program holds
// is refused in the window, and the listener and what the presence server knows stay as they were.
TEST_F(Preferences, ANewBasePortMovesThePeerListener) {
    const QString &at = kAlice.address;
    const quint16 before = program->basePort();
    ASSERT_TRUE(listening(at, before + 1));
    // The next port is the test's own until it lets go, on every address. It is one the system hands to
    // no connection, so none of this program's or another test's takes it before the listener moves there.
    QTcpServer holder;
    for (int attempt = 0; attempt < testports::kAttempts && !holder.isListening(); ++attempt)
        holder.listen(QHostAddress::AnyIPv4, testports::candidate());
    ASSERT_TRUE(holder.isListening());
    const quint16 after = holder.serverPort() - 1;

    ASSERT_NO_FATAL_FAILURE(openPreferences());
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("Networking"))));
    const auto saveAndTakeAlert = [&](const QString &port) {
        EXPECT_TRUE(succeeded(program->setText(kWindow, QStringLiteral("basePortField"), port)));
        EXPECT_TRUE(succeeded(program->click(kWindow, QStringLiteral("saveButton"))));
        // Refused, in the window: it stays open and says why.
        if (!program->waitFor([&] { return !program->messageBoxes().isEmpty(); })) return QString();
        const QString title = program->messageBoxes().first().toObject().value("text").toString();
        EXPECT_TRUE(succeeded(program->answer(QStringLiteral("OK"))));
        EXPECT_TRUE(preferencesShown());
        return title;
    };
    EXPECT_EQ(saveAndTakeAlert(QStringLiteral("65535")), "Invalid Base Port");
    EXPECT_EQ(saveAndTakeAlert(QString::number(after)), "Base Port In Use");
    EXPECT_TRUE(listening(at, before + 1));
    EXPECT_FALSE(presenceHeardBasePort(*standIn, after, 0));

    holder.close();
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("saveButton"))));
    EXPECT_TRUE(program->waitFor([&] { return !preferencesShown(); }));
    EXPECT_TRUE(program->waitFor([&] { return listening(at, after + 1) && !listening(at, before + 1); }))
        << program->output().toStdString();
    EXPECT_TRUE(presenceHeardBasePort(*standIn, after, 20000)) << standIn->logText().toStdString();
    EXPECT_TRUE(program->messageBoxes().isEmpty());
    EXPECT_TRUE(program->quit());
}

// With Check Spelling While Typing on, a misspelt word in the Messaging pane's subject field is underlined
// in red, and a word spelt right is not.
TEST_F(Preferences, TheSubjectFieldUnderlinesAMisspeltWord) {
    ASSERT_TRUE(
        succeeded(program->trigger(QStringLiteral("toggleContinuousSpellChecking:"), kAlice.mainWindow())));
    ASSERT_NO_FATAL_FAILURE(openPreferences());
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("Messaging"))));
    const QString screenshots = qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QDir::tempPath());
    const auto redInSubject = [&](const QString &text, const QString &name) {
        EXPECT_TRUE(succeeded(program->setText(kWindow, QStringLiteral("subjectField"), text)));
        const QString picture = screenshots + QStringLiteral("/") + name;
        EXPECT_TRUE(succeeded(program->screenshot(kWindow, picture)));
        const QJsonObject g =
            program->read(kWindow, QStringLiteral("subjectField")).value("geometry").toObject();
        const QImage field = QImage(picture).copy(g.value("x").toInt(), g.value("y").toInt(),
                                                  g.value("width").toInt(), g.value("height").toInt());
        int red = 0;
        for (int y = 0; y < field.height(); ++y)
            for (int x = 0; x < field.width(); ++x) {
                const QColor c = field.pixelColor(x, y);
                red += c.red() > 180 && c.green() < 110 && c.blue() < 110;
            }
        return red;
    };
    EXPECT_GT(redInSubject(QStringLiteral("Awey frum home"), QStringLiteral("subject-misspelt.png")), 5);
    EXPECT_EQ(redInSubject(QStringLiteral("Away from home"), QStringLiteral("subject-spelt-right.png")), 0);
}

namespace {

// Alice's program and a caller's, Brian's, both logged in and pals, neither refused.
class PreferencesWhileCalled : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({e2emembers::brian.login}), e2emembers::brian.onService({kAlice.login})});
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
        const quint16 voicePort = freePortPair(); // one for both, as the inviter hands it over
        ASSERT_NE(voicePort, 0);
        alice = start(kAlice, voicePort, {{QStringLiteral("autoAcceptCalls alice"), false}});
        brian = start(e2emembers::brian, voicePort, {});
        ASSERT_TRUE(alice && brian);
        // Alice shows online in Brian's pals.
        ASSERT_TRUE(brian->waitFor(
            [&] {
                for (const QJsonValue &row : brian->rows(e2emembers::brian.mainWindow(), "palsListView"))
                    if (row.toObject().value("text") == kAlice.displayName &&
                        row.toObject().value("description") == "Online")
                        return true;
                return false;
            },
            20000))
            << brian->output().toStdString();
    }

    ProgramDriver *start(const E2EMember &member, quint16 voicePort, const QVariantMap &defaults) {
        EXPECT_TRUE(MemberSession::savePassword(member));
        auto sound = std::make_unique<SoundDevices>(member.login, 440);
        if (!sound->isReady()) {
            ADD_FAILURE() << "the test sound server cannot make devices";
            return nullptr;
        }
        ProgramDriver::Options options = MemberSession::optionsFor(member, *standIn);
        options.voicePort = voicePort;
        options.defaults.insert(defaults);
        options.defaults.insert(QStringLiteral("audioInputDevice"), sound->microphone());
        options.defaults.insert(QStringLiteral("audioOutputDevice"), sound->speaker());
        sounds.push_back(std::move(sound));
        sessions.push_back(std::make_unique<MemberSession>(member, options));
        MemberSession &session = *sessions.back();
        const testing::AssertionResult started = session.start();
        const testing::AssertionResult loggedIn = started ? session.logInWithTheSavedPassword() : started;
        if (!loggedIn) {
            ADD_FAILURE() << member.login.toStdString() << ": " << loggedIn.message();
            return nullptr;
        }
        return &session.program();
    }

    QStringList refused() {
        QStringList shown;
        for (const QJsonValue &row : alice->rows(kWindow, QStringLiteral("refuseTable")))
            shown << row.toObject().value("text").toString();
        return shown;
    }
    void openRefuseList() {
        ASSERT_TRUE(succeeded(alice->trigger(QStringLiteral("showPreferencesWindow:"), kAlice.mainWindow())));
        ASSERT_TRUE(alice->waitFor([&] { return shown(); }));
        ASSERT_TRUE(succeeded(alice->click(kWindow, QStringLiteral("Refuse List"))));
    }
    bool shown() { return succeeded(alice->read(kWindow, QStringLiteral("saveButton"))); }

    std::unique_ptr<StandInProcess> standIn;
    std::vector<std::unique_ptr<SoundDevices>> sounds;
    std::vector<std::unique_ptr<MemberSession>> sessions;
    ProgramDriver *alice = nullptr;
    ProgramDriver *brian = nullptr;
};

} // namespace

// Alice refuses Brian from his call's prompt while her Preferences window is open; saving the window, in
// which she changed nothing, leaves him refused on the service and in the window opened next.
TEST_F(PreferencesWhileCalled, ARefusalFromTheCallPromptSurvivesSavingTheOpenWindow) {
    ASSERT_NO_FATAL_FAILURE(openRefuseList());
    EXPECT_EQ(refused(), QStringList());

    const QString prompt = QStringLiteral("VideoChatInvitation");
    ASSERT_TRUE(succeeded(
        brian->select(e2emembers::brian.mainWindow(), QStringLiteral("palsListView"), kAlice.displayName)));
    ASSERT_TRUE(
        succeeded(brian->trigger(QStringLiteral("sendVideoChatInvitation:"), e2emembers::brian.mainWindow(),
                                 QStringLiteral("Invite to VideoChat"))));
    ASSERT_TRUE(
        alice->waitFor([&] { return alice->hasWindow(QStringLiteral("VideoChat Invitation")); }, 20000))
        << alice->output().toStdString();
    ASSERT_TRUE(succeeded(alice->click(prompt, QStringLiteral("refuseButton"))));
    const QString sheet = QStringLiteral("refuseUserSheet");
    ASSERT_TRUE(
        alice->waitFor([&] { return succeeded(alice->read(sheet, QStringLiteral("acceptButton"))); }));
    ASSERT_TRUE(succeeded(alice->click(sheet, QStringLiteral("acceptButton"))));
    ASSERT_TRUE(standIn->waitForLog([](const QJsonObject &line) {
        return line.value("script") == "addRefuse" && line.value("returnCode") == 0 &&
               line.value("fields").toObject().value("lngRefuseUserID") == "1002";
    })) << standIn->logText().toStdString();
    if (alice->hasWindow(QStringLiteral("VideoChat Invitation"))) {
        EXPECT_TRUE(succeeded(alice->click(prompt, QStringLiteral("declineButton"))));
    }

    ASSERT_TRUE(succeeded(alice->click(kWindow, QStringLiteral("saveButton"))));
    // The account settings go up after every save, after any removal the save sends.
    ASSERT_TRUE(standIn->waitForLog(
        [](const QJsonObject &line) { return line.value("script") == "updateUserSettings"; }));
    for (const QJsonObject &line : standIn->log())
        EXPECT_NE(line.value("script"), "removeRefuse") << standIn->logText().toStdString();

    ASSERT_TRUE(alice->waitFor([&] { return !shown(); }));
    ASSERT_NO_FATAL_FAILURE(openRefuseList());
    EXPECT_EQ(refused(), QStringList{e2emembers::brian.displayName});
    EXPECT_TRUE(alice->quit());
}
