#pragma once

#include "support/E2EMember.h"
#include "support/ProgramDriver.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

// One member's copy of the real program in an end-to-end test, against the stand-in service, and the
// two ways a member logs in from its login window. Every step is bounded and says what failed.
class MemberSession {
public:
    static const QString kLoginWindow;
    // How long the keyring may take to give back a password just stored (a loaded or checked build is
    // slow to answer), and how long a login's steps may take.
    static constexpr int kKeyringWaitMs = 30000;
    static constexpr int kLoginStepMs = 20000;

    // The usual program of the member: its own loopback address, the stand-in's web and presence
    // servers, no first-run assistant, and the member's name as the last login.
    static ProgramDriver::Options optionsFor(const E2EMember &member, const StandInProcess &standIn);

    // Keeps the member's password in the test keyring as another program would have (secret-tool),
    // and waits until the keyring gives it back through the path the program reads it by.
    static testing::AssertionResult savePassword(const E2EMember &member);

    MemberSession(E2EMember member, ProgramDriver::Options options);
    // The member's usual program, started; the test fails (not fatally) when it does not answer.
    static std::unique_ptr<MemberSession> started(const E2EMember &member, const StandInProcess &standIn);

    // Starts the program and waits until it answers its driver.
    testing::AssertionResult start();
    // With no saved password: waits for the login window's password field, types the password and
    // presses Log In; succeeds once the main window shows.
    testing::AssertionResult logInTypingThePassword();
    // As a returning member with a saved password: the login window shows the last login name and the
    // saved password, and the member presses Log In; succeeds once the main window shows.
    testing::AssertionResult logInWithTheSavedPassword();
    // Logs in typing the password, then waits until the stand-in logs event for the member: "login"
    // when the presence server has it, "directoryLogin" when the directory server has. server names
    // the server in a failure.
    testing::AssertionResult logInUntilTheServiceHasIt(const StandInProcess &standIn, const QString &event,
                                                       const char *server);

    ProgramDriver &program() { return program_; }
    const E2EMember &member() const { return member_; }

private:
    testing::AssertionResult pressLogInAndWaitForTheMainWindow();
    testing::AssertionResult failed(const QString &step) const;

    E2EMember member_;
    ProgramDriver program_;
};
