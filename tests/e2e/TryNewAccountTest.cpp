// A newcomer trying the program with scripts/try makes an account in one of its copies: the copy runs with
// the environment the try-out gives it (scripts/try-environment.sh), the assistant is filled in with the
// window system's own pointer and keyboard, and the new account, whichever home directory it chose, finds
// the stand-in's directory at its first login: the Community tab names the directory, lists the member and
// offers its chat.
#include "support/AssistantByHand.h"
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/RealInput.h"
#include "support/StandInProcess.h"
#include "support/WindowManagerDisplay.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kLoginWindow = QStringLiteral("Orvo VideoChat Login");
const QString &kAssistant = AssistantByHand::kWindow;
const QString kLogin = QStringLiteral("newbie");
const QString kPassword = QStringLiteral("newbie-pw");
const QString kName = QStringLiteral("New Bie");
// The stand-in's directory, as its home directory names it.
const QString kDirectory = QStringLiteral("Stand-in Lobby");

// The variables scripts/try gives a copy of the program at that address beside the stand-in, as it gives
// them; a note of what went wrong in error.
QMap<QString, QString> tryEnvironment(const StandInProcess &standIn, const QString &address, QString &error) {
    QTemporaryDir folder;
    QFile ready(folder.filePath(QStringLiteral("ready")));
    if (!folder.isValid() || !ready.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("no folder for the ready line");
        return {};
    }
    ready.write(QJsonDocument(standIn.ready()).toJson(QJsonDocument::Compact) + '\n');
    ready.close();
    QProcess script;
    script.setWorkingDirectory(QStringLiteral(ORVO_SOURCE_DIR));
    script.start(QStringLiteral("bash"),
                 {QStringLiteral("-c"),
                  QStringLiteral(". scripts/try-environment.sh && program_environment "
                                 "\"$0\" \"$1\" \"$2\""),
                  address, folder.filePath(QStringLiteral("copy")), ready.fileName()});
    if (!script.waitForFinished(kEventWaitMs) || script.exitCode() != 0) {
        error = QString::fromLocal8Bit(script.readAllStandardError());
        return {};
    }
    QMap<QString, QString> variables;
    for (const QString &line : QString::fromLocal8Bit(script.readAllStandardOutput()).split(u'\n'))
        if (const qsizetype equals = line.indexOf(u'='); equals > 0)
            variables.insert(line.left(equals), line.mid(equals + 1));
    return variables;
}

class TryNewAccount : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.start()) << display.diagnostics().toStdString();
        standIn = std::make_unique<StandInProcess>(
            QList<StandInProcess::Member>{e2emembers::alice.onService(), e2emembers::brian.onService()});
        ASSERT_TRUE(standIn->start()) << standIn->diagnostics().toStdString();
        QString error;
        const QMap<QString, QString> environment = tryEnvironment(*standIn, e2emembers::brian.address, error);
        ASSERT_FALSE(environment.isEmpty()) << error.toStdString();
        ProgramDriver::Options options;
        options.name = kLogin;
        options.defaults = {{QStringLiteral("firstTimeSetup"), true}};
        options.presencePort = standIn->presencePort(); // names its group on the local network
        // The service's addresses and the copy's own, as the try-out gives them; the folders stay the
        // driver's.
        for (auto it = environment.constBegin(); it != environment.constEnd(); ++it)
            if (it.key().startsWith(QLatin1String("ORVO_"))) options.environment.insert(it.key(), it.value());
        RealInput::placeOn(display, options);
        program = std::make_unique<ProgramDriver>(options);
        input = std::make_unique<RealInput>(display, *program);
        assistant = std::make_unique<AssistantByHand>(*program, *input);
    }

    QString valueOf(const QString &window, const char *widget) {
        return program->read(window, QLatin1String(widget)).value("value").toString();
    }

    WindowManagerDisplay display{QSize(1024, 768)};
    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<ProgramDriver> program;
    std::unique_ptr<RealInput> input;
    std::unique_ptr<AssistantByHand> assistant;
};

} // namespace

// The fifth home directory of the list: the second host, and another port than the first host's main one.
TEST_F(TryNewAccount, TheTryOutsNewAccountJoinsTheStandInsDirectory) {
    ASSERT_TRUE(program->start()) << program->output().toStdString();
    ASSERT_TRUE(input->waitUntilActive(kLoginWindow));
    ASSERT_TRUE(assistant->open(kLoginWindow));

    ASSERT_TRUE(assistant->typeInto("loginNameTextField", kLogin));
    ASSERT_TRUE(assistant->typeInto("passwordTextField", kPassword));
    ASSERT_TRUE(assistant->typeInto("confirmPasswordTextField", kPassword));
    ASSERT_TRUE(assistant->typeInto("emailAddressTextField", QStringLiteral("newbie@example.org")));
    ASSERT_TRUE(assistant->proceed("nextButton", "homeDirectoryButton5"));
    // A choice is taken by a click on its circle (the button is wider than what it shows).
    const QRect choice = input->locate({{"window", kAssistant}, {"widget", "homeDirectoryButton5"}});
    ASSERT_FALSE(choice.isEmpty());
    ASSERT_TRUE(input->clickAt({choice.left() + choice.height() / 2, choice.center().y()}));
    ASSERT_TRUE(program->waitFor([&] {
        return program->read(kAssistant, QStringLiteral("homeDirectoryButton5"), QStringLiteral("checked"))
            .value("value")
            .toBool();
    }));
    ASSERT_TRUE(assistant->proceed("nextButton", "displayNameTextField"));
    ASSERT_TRUE(assistant->typeInto("displayNameTextField", kName));
    ASSERT_TRUE(assistant->proceed("nextButton", "hyperlinkTextField"));
    ASSERT_TRUE(assistant->proceed("nextButton", "interestsTokenField"));
    ASSERT_TRUE(assistant->proceed("nextButton", "profileImageView"));
    ASSERT_TRUE(assistant->proceed("commitButton", "loginNameTextField2"));
    ASSERT_TRUE(input->click(kAssistant, QStringLiteral("finishButton")));

    // The login window again, with the new name: the password and Return log in.
    ASSERT_TRUE(input->waitUntilActive(kLoginWindow));
    ASSERT_TRUE(program->waitFor([&] {
        return program->read(kLoginWindow, QStringLiteral("passwordField")).value("focused").toBool();
    }));
    // Over whatever the field holds, as the keyring the suite shares may give it a password.
    ASSERT_TRUE(input->key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(input->type(kPassword));
    ASSERT_TRUE(input->key(QStringLiteral("Return")));
    const QString main = QStringLiteral("Orvo VideoChat - ") + kLogin;
    ASSERT_TRUE(input->waitUntilActive(main)) << program->output().toStdString();

    // The Community tab: the directory, the member in it and its chat.
    ASSERT_TRUE(input->clickTab(main, QStringLiteral("Community")));
    EXPECT_TRUE(program->waitFor([&] { return valueOf(main, "statusTextField") == kDirectory; }, 20000))
        << valueOf(main, "statusTextField").toStdString() << "\n"
        << standIn->logText().right(3000).toStdString();
    EXPECT_TRUE(program->waitFor([&] {
        for (const QJsonValue &row : program->rows(main, QStringLiteral("directoryTableView")))
            if (row.toObject().value("text") == kName) return true;
        for (const QJsonValue &row : program->rows(main, QStringLiteral("galleryViewBrowser")))
            if (row.toObject().value("text") == kName) return true;
        return false;
    })) << "the directory does not list the new member";
    EXPECT_TRUE(program->waitFor([&] {
        return program->read(main, QStringLiteral("joinChatButton")).value("enabled").toBool();
    })) << "Join Chat stays off";
    EXPECT_TRUE(program->quit());
}
