// The real program driven through its test-driver socket against the stand-in service: the socket is
// private, a refused login shows its alert on the login window, and a second login of the same member
// elsewhere logs the first one off with a message.
#include "support/ProgramDriver.h"
#include "support/DriverChecks.h"
#include "support/EventWait.h"
#include "support/StandInProcess.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Windows are found by these exact titles, so a title changed in the program has to be changed
// here too.
const QString kLoginWindow = QStringLiteral("Orvo VideoChat Login");
// The title carries the member's login, the same login standIn_ is given and start() passes as
// lastLoginID.
const QString kMainWindow = QStringLiteral("Orvo VideoChat - carol");
// Has to equal the password standIn_ registers for the member, or the logins meant to succeed are
// refused.
const QString kPassword = QStringLiteral("carol-secret");

// The texts of the open message boxes, one per entry.
QStringList boxTexts(ProgramDriver &program) {
    QStringList texts;
    // A box without a "text" entry adds an empty string, so the list keeps one entry per box and
    // its size counts the boxes.
    for (const QJsonValue &box : program.messageBoxes())
        texts << box.toObject().value(QLatin1String("text")).toString();
    return texts;
}

class DrivenProgram : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp ends the test before its body runs, so no program starts without
    // the service; the service's diagnostics explain why.
    void SetUp() override { ASSERT_TRUE(standIn_.start(false)) << standIn_.diagnostics().toStdString(); }

    std::unique_ptr<ProgramDriver> start(const QString &address) {
        ProgramDriver::Options options;
        options.name = QStringLiteral("carol at ") + address;
        options.localAddress = address;
        options.webHost = standIn_.webHost();
        options.presencePort = standIn_.presencePort();
        options.defaults = {{QStringLiteral("firstTimeSetup"), true},
                            {QStringLiteral("lastLoginID"), "carol"}};
        auto program = std::make_unique<ProgramDriver>(options);
        // EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
        // returning void; a failed start is recorded with the program's output and the driver is
        // still returned.
        EXPECT_TRUE(program->start()) << program->output().toStdString();
        return program;
    }

    // With no saved password, the login window fills in the last name and waits in the password field.
    static void logIn(ProgramDriver &program, const QString &password) {
        // Polling for focus, not just for the window, waits until the form has put the cursor
        // where the password goes.
        ASSERT_TRUE(program.waitFor([&] {
            return program.read(kLoginWindow, QStringLiteral("passwordField"))
                .value(QLatin1String("focused"))
                .toBool();
        })) << program.output().toStdString();
        // A failed ASSERT here only leaves this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(succeeded(program.setText(kLoginWindow, QStringLiteral("passwordField"), password)));
        ASSERT_TRUE(succeeded(program.click(kLoginWindow, QStringLiteral("loginButton"))));
    }

    StandInProcess standIn_{{{QStringLiteral("carol"), kPassword, 3001, QStringLiteral("Carol"), {}}}};
};

} // namespace

TEST_F(DrivenProgram, ARefusedLoginShowsItsAlertOnTheLoginWindow) {
    auto program = start(QStringLiteral("127.0.0.2"));
    struct stat info {};
    ASSERT_EQ(
        ::stat(QFile::encodeName(program->folder() + QStringLiteral("/driver.socket")).constData(), &info),
        0);
    // Masking with 0777 keeps only the permission bits; 0600 is read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the driver socket is its user's alone";
    // An unknown command comes back as a failed reply with an error text, and the connection stays
    // usable for the steps below.
    const QJsonObject unknown = program->send({{QStringLiteral("cmd"), QStringLiteral("fly")}});
    EXPECT_FALSE(succeeded(unknown));
    EXPECT_EQ(unknown.value("error"), "unknown command \"fly\"");

    ASSERT_NO_FATAL_FAILURE(logIn(*program, QStringLiteral("wrong")));
    ASSERT_TRUE(program->waitFor([&] { return !program->messageBoxes().isEmpty(); }));
    const QJsonObject box = program->messageBoxes().first().toObject();
    EXPECT_TRUE(box.value("text").toString().startsWith("Account authentication error"))
        << box.value("text").toString().toStdString();
    EXPECT_EQ(box.value("window"), kLoginWindow);
    EXPECT_EQ(box.value("buttons").toArray(), QJsonArray{QStringLiteral("OK")});

    // The picture of the login window holds the form's text: dark pixels on a light window.
    const QString path =
        QDir(qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots")))
            .filePath(QStringLiteral("RefusedLogin.png"));
    // The folder may not exist yet; mkpath makes any missing parents and succeeds if it is already
    // there.
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(succeeded(program->screenshot(kLoginWindow, path)));
    const QImage picture = QImage(path).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(picture.isNull());
    int dark = 0, light = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int gray = qGray(picture.pixel(x, y));
            dark += gray < 80;
            light += gray > 180;
        }
    }
    // More than 50 pixels below 80 shows text is drawn; more than half above 180 shows a light
    // window, e.g. a 400 by 300 picture needs over 60000 light pixels.
    EXPECT_GT(dark, 50);
    EXPECT_GT(light, picture.width() * picture.height() / 2);

    ASSERT_TRUE(succeeded(program->answer(QStringLiteral("OK"))));
    EXPECT_TRUE(program->waitFor([&] { return program->messageBoxes().isEmpty(); }));
    EXPECT_TRUE(program->hasWindow(kLoginWindow));
    // The service logs the script, its return code and the fields it got, with the password field
    // shown only as "***".
    EXPECT_TRUE(standIn_.waitForLog([](const QJsonObject &line) {
        return line.value("script") == "authenticateUser" && line.value("returnCode").toInt() == 102 &&
               line.value("fields").toObject().value("strLoginPassword") == "***";
    })) << "the refusal is logged, the password digest is not";
}

TEST_F(DrivenProgram, ALoginElsewhereLogsTheFirstProgramOffWithAMessage) {
    auto first = start(QStringLiteral("127.0.0.2"));
    ASSERT_NO_FATAL_FAILURE(logIn(*first, kPassword));
    // Twenty seconds for the login to reach the main window.
    ASSERT_TRUE(first->waitFor([&] { return first->hasWindow(kMainWindow); }, 20000))
        << first->output().toStdString();

    auto second = start(QStringLiteral("127.0.0.3"));
    ASSERT_NO_FATAL_FAILURE(logIn(*second, kPassword));
    ASSERT_TRUE(second->waitFor([&] { return second->hasWindow(kMainWindow); }, 20000));

    // Exactly one box must be open, and it must say the member logged in elsewhere; a failure
    // prints the box texts, the first program's output and the service log.
    EXPECT_TRUE(first->waitFor([&] {
        const QStringList texts = boxTexts(*first);
        return texts.size() == 1 && texts.first().contains("logged in from somewhere else");
    })) << boxTexts(*first).join('|').toStdString()
        << first->output().toStdString() << standIn_.logText().toStdString();
    EXPECT_TRUE(first->hasWindow(kLoginWindow));
    EXPECT_FALSE(first->hasWindow(kMainWindow));
    EXPECT_TRUE(second->hasWindow(kMainWindow)) << "the later login stays";
}

TEST(TestDriverSocket, APathAlreadyTakenIsLeftAloneAndTheProgramRunsWithoutADriver) {
    QTemporaryDir folder;
    QFile taken(folder.filePath(QStringLiteral("taken")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("keep me");
    taken.close();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVO_TEST_DRIVER"), taken.fileName());
    // The program quits by itself after starting, so waitForFinished returns instead of timing
    // out.
    environment.insert(QStringLiteral("ORVO_QUIT_AFTER_START"), QStringLiteral("1"));
    // The runtime and config folders point into the temporary folder, away from the user's own
    // folders.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path());
    environment.insert(QStringLiteral("ORVO_LOG_STDERR"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(ORVO_BINARY_DIR "/orvo"), {});
    ASSERT_TRUE(program.waitForFinished(kEventWaitMs));
    EXPECT_EQ(program.exitCode(), 0);
    // The log says the driver is not listening, while the exit code is still 0.
    EXPECT_TRUE(program.readAll().contains("not listening"));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "keep me");
}
