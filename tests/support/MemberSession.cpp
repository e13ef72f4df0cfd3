#include "support/MemberSession.h"
#include "support/DriverChecks.h"

#include "platform/KeyChain.h"
#include "support/KeyChainWaits.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <optional>

namespace {
const QString kKeyringService = QStringLiteral("Orvo VideoChat");
const QString kPasswordField = QStringLiteral("passwordField");
constexpr int kKeyringPollMs = 200;

// Stores the password as another program does; false when the tool failed or ran out of time.
bool storeWithTool(const E2EMember &member, const QDeadlineTimer &deadline) {
    // The store tool reads the secret from standard input, so the password is written there and
    // the channel is closed to end it.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=Orvo VideoChat"), QStringLiteral("service"),
                kKeyringService, QStringLiteral("account"), member.login});
    // Each wait uses what is left of one shared deadline, so starting and finishing together stay
    // within it.
    if (!tool.waitForStarted(int(deadline.remainingTime()))) return false;
    tool.write(member.password.toUtf8());
    tool.closeWriteChannel();
    const bool ended = tool.waitForFinished(int(deadline.remainingTime()));
    if (!ended) {
        // A tool still running at the deadline is killed and waited on briefly, so it does not
        // linger after the test.
        tool.kill();
        tool.waitForFinished(1000);
    }
    return ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace

const QString MemberSession::kLoginWindow = QStringLiteral("Orvo VideoChat Login");

std::unique_ptr<MemberSession> MemberSession::started(const E2EMember &member,
                                                      const StandInProcess &standIn) {
    auto session = std::make_unique<MemberSession>(member, optionsFor(member, standIn));
    // EXPECT rather than ASSERT: the failure is recorded, but the session is still returned to the
    // caller.
    EXPECT_TRUE(session->start());
    return session;
}

testing::AssertionResult MemberSession::logInUntilTheServiceHasIt(const StandInProcess &standIn,
                                                                  const QString &event, const char *server) {
    const testing::AssertionResult loggedIn = logInTypingThePassword();
    if (!loggedIn) return loggedIn;
    // Waits up to 20 seconds for a log line with the given event and this member's userID.
    const bool logged = standIn.waitForLog(
        [&](const QJsonObject &line) {
            return line.value("event") == event && line.value("userID") == member_.userID;
        },
        20000);
    if (logged) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the " << server << " server never had " << member_.login.toStdString() << "\n"
           << standIn.logText().toStdString();
}

ProgramDriver::Options MemberSession::optionsFor(const E2EMember &member, const StandInProcess &standIn) {
    ProgramDriver::Options options;
    options.name = member.login;
    options.localAddress = member.address;
    options.webHost = standIn.webHost();
    options.presencePort = standIn.presencePort();
    // Seeds the program's stored settings, including this member's login as lastLoginID.
    options.defaults = {{QStringLiteral("firstTimeSetup"), true},
                        {QStringLiteral("lastLoginID"), member.login}};
    return options;
}

testing::AssertionResult MemberSession::savePassword(const E2EMember &member) {
    const auto keyChain = KeyChain::defaultKeyChain();
    // Without a session bus, the keyring cannot be reached to check that the password arrived.
    if (!keyChain) return testing::AssertionFailure() << "no session bus to reach the test keyring on";
    const QDeadlineTimer deadline(kKeyringWaitMs);
    if (!storeWithTool(member, deadline))
        return testing::AssertionFailure()
               << "no keyring to keep " << member.login.toStdString() << "'s password in";
    // The tool has its answer; the program's own lookups must see the item too before it starts.
    QString seen;
    // Polls the program's own keyring lookup until it returns the saved password or the shared
    // deadline runs out.
    while (!deadline.hasExpired()) {
        const std::optional<QString> answer = keychainwaits::lookup(*keyChain, kKeyringService, member.login);
        if (answer == member.password) return testing::AssertionSuccess();
        // An empty answer is reported as nothing and any other mismatch as another password, so
        // the password itself is never printed.
        if (answer) seen = answer->isEmpty() ? QStringLiteral("nothing") : QStringLiteral("another password");
        QTest::qWait(kKeyringPollMs);
    }
    return testing::AssertionFailure()
           << "the keyring did not give back " << member.login.toStdString() << "'s saved password within "
           << kKeyringWaitMs << " ms (last answer: " << (seen.isEmpty() ? "none" : seen.toStdString()) << ")";
}

MemberSession::MemberSession(E2EMember member, ProgramDriver::Options options)
    : member_(std::move(member))
    , program_(std::move(options)) {}

testing::AssertionResult MemberSession::start() {
    if (program_.start()) return testing::AssertionSuccess();
    return failed(QStringLiteral("the program did not start"));
}

testing::AssertionResult MemberSession::logInTypingThePassword() {
    // The password field taking the focus is the sign that the login window is ready to be typed
    // into.
    const bool ready = program_.waitFor(
        [&] { return program_.read(kLoginWindow, kPasswordField).value(QLatin1String("focused")).toBool(); },
        kLoginStepMs);
    if (!ready) return failed(QStringLiteral("the login window's password field never took the focus"));
    if (!succeeded(program_.setText(kLoginWindow, kPasswordField, member_.password)))
        return failed(QStringLiteral("the password could not be typed"));
    return pressLogInAndWaitForTheMainWindow();
}

testing::AssertionResult MemberSession::logInWithTheSavedPassword() {
    // The window is waited for first, so a missing window can be told apart from a password that
    // never loads.
    if (!program_.waitFor([&] { return program_.hasWindow(kLoginWindow); }, kLoginStepMs))
        return failed(QStringLiteral("no login window"));
    const bool shown = program_.waitFor(
        [&] {
            return program_.read(kLoginWindow, kPasswordField).value(QLatin1String("value")) ==
                   member_.password;
        },
        kKeyringWaitMs); // the program's own keyring lookup, as slow as the keyring
    if (!shown) return failed(QStringLiteral("the saved password never showed"));
    const QJsonValue name =
        program_.read(kLoginWindow, QStringLiteral("loginNameCombo")).value(QLatin1String("value"));
    // The saved password is not enough on its own; the name field must also show this member's
    // login.
    if (name != member_.login)
        return failed(QStringLiteral("the login window shows the name \"%1\"").arg(name.toString()));
    return pressLogInAndWaitForTheMainWindow();
}

testing::AssertionResult MemberSession::pressLogInAndWaitForTheMainWindow() {
    const QJsonObject clicked = program_.click(kLoginWindow, QStringLiteral("loginButton"));
    // The driver's own error text is added to the failure message.
    if (!succeeded(clicked))
        return failed(QStringLiteral("Log In could not be pressed: %1")
                          .arg(clicked.value(QLatin1String("error")).toString()));
    if (!program_.waitFor([&] { return program_.hasWindow(member_.mainWindow()); }, kLoginStepMs))
        return failed(QStringLiteral("the main window never showed"));
    return testing::AssertionSuccess();
}

testing::AssertionResult MemberSession::failed(const QString &step) const {
    // The program's output is appended, so the failure shows what the program printed.
    return testing::AssertionFailure() << member_.login.toStdString() << ": " << step.toStdString() << "\n"
                                       << program_.output().toStdString();
}
