// A member edits the preferences in the real program against the stand-in service: the service learns the
// new display name, a member taken off the refuse list is dropped there, and a new base port moves the
// peer listener.
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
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
// Whether something listens on the TCP port, as ss sees it.
bool listening(quint16 port) {
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-ltnH"), QStringLiteral("sport = :%1").arg(port)});
    if (!ss.waitForFinished(10000)) return false;
    return !ss.readAllStandardOutput().trimmed().isEmpty();
}
} // namespace

TEST_F(Preferences, ANewBasePortMovesThePeerListener) {
    const quint16 before = program->basePort();
    ASSERT_TRUE(listening(before + 1));
    // A port next to the program's free one, whose neighbour is free as well.
    quint16 after = 0;
    for (quint16 candidate = before + 10; candidate < before + 200 && !after; candidate += 2)
        if (!listening(candidate + 1)) after = candidate;
    ASSERT_NE(after, 0);

    ASSERT_NO_FATAL_FAILURE(openPreferences());
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("Networking"))));
    ASSERT_TRUE(
        succeeded(program->setText(kWindow, QStringLiteral("basePortField"), QStringLiteral("65535"))));
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("saveButton"))));
    // Refused, in the window: it stays open and says why.
    ASSERT_TRUE(program->waitFor([&] { return !program->messageBoxes().isEmpty(); }));
    EXPECT_EQ(program->messageBoxes().first().toObject().value("text"), "Invalid Base Port");
    ASSERT_TRUE(succeeded(program->answer(QStringLiteral("OK"))));

    ASSERT_TRUE(
        succeeded(program->setText(kWindow, QStringLiteral("basePortField"), QString::number(after))));
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("saveButton"))));
    EXPECT_TRUE(program->waitFor([&] { return listening(after + 1) && !listening(before + 1); }))
        << program->output().toStdString();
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
