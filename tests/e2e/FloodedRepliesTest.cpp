// A service gone wrong answers Alice's login with a reply of nearly the most bytes her program takes, all of
// the smallest entries: key-value lines, then the parts of a multipart entity. Her program refuses each on
// her login window as it shows a failed login, without holding its interface thread or keeping the memory
// the reply took; her login name and password stay, and she logs in once the service answers as it should.
#include "protocols/ReplyFieldBounds.h"
#include "support/DriverChecks.h"
#include "support/E2EMember.h"
#include "support/MemberSession.h"
#include "support/ProcessMemory.h"
#include "support/RealInput.h"
#include "support/StandInProcess.h"
#include "support/WindowManagerDisplay.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const QString &kLoginWindow = MemberSession::kLoginWindow;
const QSize kScreen(1024, 768);
constexpr qint64 kMiB = 1024 * 1024;
// Under the 64 MiB the program takes of a reply, so that it reads what came rather than failing the load.
constexpr qint64 kReplyBytes = 64 * kMiB - 1024;
// Where a fault lies: a reply read a field at a time held the thread for 5 to 31 s. A loaded machine can
// make a refusal of a tenth of a second take several times as long; the goal is MultipartReplyBench's.
constexpr double kLongestStallMs = 1000;
// The reply's own bytes, as they arrive and as the HTTP library hands them over, are some 130 MiB at
// most; a reply read a field at a time took 1.3 GB and kept up to 1.1 GB, and a heap left untrimmed kept
// some 31 MiB of the reply's copies.
constexpr qint64 kMostPeakGrowth = 256 * kMiB;
constexpr qint64 kMostKept = 16 * kMiB;

class FloodedReplies : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display_.start()) << display_.diagnostics().toStdString();
        standIn_ = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{kAlice.onService()});
        ASSERT_TRUE(standIn_->start()) << standIn_->diagnostics().toStdString();
        ProgramDriver::Options options = MemberSession::optionsFor(kAlice, *standIn_);
        RealInput::placeOn(display_, options);
        session_ = std::make_unique<MemberSession>(kAlice, options);
        ASSERT_TRUE(session_->start());
        input_ = std::make_unique<RealInput>(display_, session_->program());
    }

    ProgramDriver &program() { return session_->program(); }

    // The message box that says the login failed, as the program lists it; empty when none shows.
    QJsonObject failedLoginBox() {
        for (const QJsonValue &value : program().messageBoxes()) {
            const QJsonObject box = value.toObject();
            if (box.value("text").toString().contains(QLatin1String("Login failed")) ||
                box.value("informativeText").toString().contains(QLatin1String("too large")))
                return box;
        }
        return {};
    }

    // A press of Log In once the window takes one, as a member presses it again when it is greyed.
    testing::AssertionResult pressLogIn() {
        if (!program().waitFor([&] {
                return program().read(kLoginWindow, QStringLiteral("loginButton")).value("enabled").toBool();
            }))
            return testing::AssertionFailure() << "Log In stays greyed";
        return input_->click(kLoginWindow, QStringLiteral("loginButton"));
    }

    // How many logins the service has been asked for so far.
    qsizetype loginRequests() const {
        qsizetype count = 0;
        for (const QJsonObject &line : standIn_->log())
            count += line.value("script").toString().compare(QLatin1String("authenticateUser"),
                                                             Qt::CaseInsensitive) == 0;
        return count;
    }

    // Her password typed into the login window, over whatever it held, and read back whole.
    void typeHerPassword();
    // Her password typed, then each flood refused on her login window, measured as it goes.
    void refuseTheFloods();

    WindowManagerDisplay display_{kScreen};
    std::unique_ptr<StandInProcess> standIn_;
    std::unique_ptr<MemberSession> session_;
    std::unique_ptr<RealInput> input_;
};

void FloodedReplies::typeHerPassword() {
    ASSERT_TRUE(program().waitFor(
        [&] {
            return program().read(kLoginWindow, QStringLiteral("passwordField")).value("focused").toBool();
        },
        MemberSession::kLoginStepMs));
    ASSERT_TRUE(input_->waitUntilActive(kLoginWindow));
    // Over whatever the field holds: the keyring the suite shares may give it a password another walk saved.
    ASSERT_TRUE(input_->key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(input_->type(kAlice.password));
    // The floods are sent whatever the password, so a wrong one would first show at the last login.
    ASSERT_TRUE(program().waitFor([&] {
        return program().read(kLoginWindow, QStringLiteral("passwordField")).value("value") ==
               kAlice.password;
    })) << "the password field: "
        << QJsonDocument(program().read(kLoginWindow, QStringLiteral("passwordField")))
               .toJson(QJsonDocument::Compact)
               .toStdString()
        << "\n"
        << program().output().right(3000).toStdString();
}

void FloodedReplies::refuseTheFloods() {
    const qint64 pid = program().processId();
    ASSERT_NO_FATAL_FAILURE(typeHerPassword());

    for (const char *form : {"keyValue", "multipart"}) {
        SCOPED_TRACE(form);
        ASSERT_TRUE(standIn_->control(
            {{"cmd", "floodReply"}, {"script", "authenticateUser"}, {"form", form}, {"bytes", kReplyBytes}}));
        const qint64 before = processmemory::statusBytes("VmRSS", QString::number(pid));
        const qint64 heapBefore = processmemory::statusBytes("RssAnon", QString::number(pid));
        processmemory::resetPeakOf(pid);
        ASSERT_TRUE(program().resetLongestStall());
        ASSERT_TRUE(pressLogIn());

        ASSERT_TRUE(program().waitFor([&] { return !failedLoginBox().isEmpty(); }, 120000))
            << program().output().right(2000).toStdString();
        const double stallMs = program().longestStallMs();
        const qint64 peakGrowth = processmemory::peakResidentBytesOf(pid) - before;
        const QJsonObject box = failedLoginBox();
        EXPECT_TRUE(box.value("informativeText").toString().contains(QLatin1String("too large")) ||
                    box.value("text").toString().contains(QLatin1String("too large")))
            << QJsonDocument(box).toJson().left(1000).toStdString();
        ASSERT_TRUE(succeeded(program().answer(QStringLiteral("OK"))));
        ASSERT_TRUE(program().waitFor([&] { return failedLoginBox().isEmpty(); }));
        // The reply's memory is let go as the refusal ends. Only what the program took counts: the first
        // request and box map some 26 MiB of libraries and fonts, which are no part of the reply.
        qint64 kept = 0;
        program().waitFor(
            [&] {
                kept = processmemory::statusBytes("RssAnon", QString::number(pid)) - heapBefore;
                return kept < kMostKept;
            },
            10000);
        std::printf("%s: the interface thread's longest stall %.1f ms; the peak grew by %lld MiB, %lld MiB "
                    "stayed\n",
                    form, stallMs, peakGrowth / kMiB, kept / kMiB);
        EXPECT_GE(stallMs, 0);
        EXPECT_LT(stallMs, kLongestStallMs);
        if (processmemory::available()) {
            EXPECT_LT(peakGrowth, kMostPeakGrowth);
            EXPECT_LT(kept, kMostKept);
        }
    }
}

TEST_F(FloodedReplies, ALoginReplyOfTheSmallestEntriesIsRefusedWithoutHoldingTheWindowOrMemory) {
    ASSERT_NO_FATAL_FAILURE(refuseTheFloods());
    // Nothing of hers went: the window still holds her login name.
    EXPECT_EQ(program().read(kLoginWindow, QStringLiteral("loginNameCombo")).value("value").toString(),
              kAlice.login);
}

// Once the service answers as it should, her next press of Log In logs her in. The press is first seen to
// reach the service, so a press lost after a refusal and a login too slow fail apart.
TEST_F(FloodedReplies, TheServicesOwnReplyThenLogsHerIn) {
    ASSERT_NO_FATAL_FAILURE(refuseTheFloods());
    const qsizetype loginsBefore = loginRequests();
    QElapsedTimer sincePress;
    sincePress.start();
    ASSERT_TRUE(pressLogIn());
    ASSERT_TRUE(
        ProgramDriver::waitFor([&] { return loginRequests() > loginsBefore; }, MemberSession::kLoginStepMs))
        << "the press never reached the service\n"
        << standIn_->logText().right(2000).toStdString() << program().output().right(3000).toStdString();
    EXPECT_TRUE(program().waitFor([&] { return program().hasWindow(kAlice.mainWindow()); },
                                  MemberSession::kLoginStepMs))
        << "message boxes: "
        << QJsonDocument(program().messageBoxes()).toJson(QJsonDocument::Compact).toStdString() << "\n"
        << program().output().right(3000).toStdString();
    std::printf("logged in %lld ms after the press\n", sincePress.elapsed());
}

// Her account lists more pals than a login reads: she logs in with those read, and the window is not held
// while they come.
TEST_F(FloodedReplies, ALoginOfMorePalsThanAreReadLogsHerInWithThose) {
    constexpr qsizetype kMost = ReplyFieldBounds::kMostPals;
    ASSERT_TRUE(standIn_->control({{"cmd", "crowdPals"}, {"login", kAlice.login}, {"pals", kMost + 5}}));
    ASSERT_NO_FATAL_FAILURE(typeHerPassword());
    ASSERT_TRUE(program().resetLongestStall());
    ASSERT_TRUE(pressLogIn());
    ASSERT_TRUE(program().waitFor([&] { return program().hasWindow(kAlice.mainWindow()); },
                                  MemberSession::kLoginStepMs))
        << "message boxes: "
        << QJsonDocument(program().messageBoxes()).toJson(QJsonDocument::Compact).toStdString() << "\n"
        << program().output().right(3000).toStdString();
    QSet<QString> pals;
    ASSERT_TRUE(program().waitFor([&] {
        pals.clear();
        for (const QJsonValue &row : program().rows(kAlice.mainWindow(), QStringLiteral("palsListView")))
            if (const QString name = row.toObject().value("text").toString();
                name.startsWith(QLatin1String("Crowd ")))
                pals.insert(name);
        return pals.size() == kMost;
    })) << pals.size()
        << " pals in her outline";
    EXPECT_TRUE(pals.contains(QStringLiteral("Crowd %1").arg(kMost)));
    EXPECT_FALSE(pals.contains(QStringLiteral("Crowd %1").arg(kMost + 1)));
    const double stallMs = program().longestStallMs();
    std::printf("a login of %lld pals: the interface thread's longest stall %.1f ms\n", kMost + 5, stallMs);
    EXPECT_LT(stallMs, kLongestStallMs);
}

} // namespace
