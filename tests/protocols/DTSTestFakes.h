/*
 * SetUp builds a running LoginSession whose user ID, session ID and real IP match what loginLine
 * sends and what logIn's scripted reply returns. It then creates the DTSController against the
 * fake server's local port. Tests call logIn to run the scripted handshake, optionally queuing
 * more expected lines, and afterwards read the recorders' lists and the posted notifications.
 * TearDown disposes of the controller and removes the notification observer.
 */
#pragma once

// Recorders standing in for the subsystems the presence client calls, and a fixture that runs a
// logged-in member against the fake presence server.

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/COSCache.h"
#include "protocols/CallPrompt.h"
#include "protocols/CallServices.h"
#include "protocols/CommunityServices.h"
#include "protocols/DTSController.h"
#include "protocols/InviteCache.h"
#include "protocols/SessionServices.h"
#include "protocols/WebServiceServices.h"
#include "protocols/WindowServices.h"
#include "session/LoginSession.h"
#include "session/PalEventReporter.h"
#include "support/FakePresenceServer.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// Serves participants from list, and canAdd and admit let a test refuse a new participant. Every
// other call is appended as a value or a text for later checks.
struct RecordingCall : CallServices {
    QList<CallParticipantPtr> list;
    bool canAdd = true;
    bool admit = true;
    QStringList adminMessages;
    QList<qint64> removed;
    QStringList links;
    QList<quint16> hostVoicePorts;

    QList<CallParticipantPtr> participants() const override { return list; }
    bool canAddParticipant(const CallParticipantPtr &) const override { return canAdd; }
    // Appends only when admit is true and returns admit, so a refused participant never shows up
    // in participants().
    bool addParticipant(const CallParticipantPtr &p) override {
        if (admit) list.append(p);
        return admit;
    }
    void setupHostVoicePort(quint16 port, const CallParticipantPtr &) override {
        hostVoicePorts.append(port);
    }
    void removeParticipantByUserID(qint64 userID) override { removed.append(userID); }
    // Fails the test if an admin message arrives with any type other than 3.
    void processAdminMessage(const QString &text, int type) override {
        EXPECT_EQ(type, 3);
        adminMessages.append(text);
    }
    void openDataLink(const QString &host, quint16 basePort) override {
        links.append(QStringLiteral("data %1:%2").arg(host).arg(basePort));
    }
    void openConferenceNodeLink(const QString &host, quint16 port) override {
        links.append(QStringLiteral("node %1:%2").arg(host).arg(port));
    }
};

// shown counts showWindow calls, and busy is what isInvitationInProgress reports, so a test can
// simulate an invitation already under way.
struct RecordingPrompt : CallPrompt {
    CallParticipantPtr participant;
    int shown = 0;
    bool busy = false;
    void setParticipant(const CallParticipantPtr &p) override { participant = p; }
    void showWindow() override { ++shown; }
    bool isInvitationInProgress() const override { return busy; }
};

struct RecordingSession : SessionServices {
    QStringList sounds;
    int ended = 0;
    // Besides counting, this disposes of the DTSController, so code that runs after an endSession
    // does so with the controller already disposed; TearDown then calls dispose once more.
    void endSession() override {
        ++ended;
        DTSController::dispose();
    }
    void playSoundWithPrefsKey(const QString &key) override { sounds.append(key); }
};

struct RecordingWindows : WindowServices {
    QStringList alerts;
    void runAlertPanel(const QString &title, const QString &message) override {
        alerts.append(title + QStringLiteral(" | ") + message);
    }
};

struct RecordingWeb : WebServiceServices {
    int qmLists = 0;
    QStringList profileFetches;
    void retrieveQMList() override { ++qmLists; }
    // Each fetch is recorded as "userID flags [a|b|c]" with the three bools written as 0 or 1,
    // e.g. "7 101 [x|y|z]" for large and text without small.
    void retrieveProfileData(qint32 userID, bool large, bool small, bool text, const QString &a,
                             const QString &b, const QString &c) override {
        profileFetches.append(QStringLiteral("%1 %2%3%4 [%5|%6|%7]")
                                  .arg(userID)
                                  .arg(int(large))
                                  .arg(int(small))
                                  .arg(int(text))
                                  .arg(a, b, c));
    }
};

struct RecordingCommunity : CommunityServices {
    QStringList picCacheIDs;
    void setPicCacheID(const QString &id) override { picCacheIDs.append(id); }
};

// Each pal event becomes "<kind> <name>", e.g. "online bob", in call order.
struct RecordingPalEvents : PalEventReporter {
    QStringList events;
    void palCameOnline(const QString &name) override { events.append(QStringLiteral("online ") + name); }
    void palWentOffline(const QString &name) override { events.append(QStringLiteral("offline ") + name); }
    void palBecameAvailable(const QString &name) override {
        events.append(QStringLiteral("available ") + name);
    }
    void palWentAway(const QString &name) override { events.append(QStringLiteral("away ") + name); }
    void palIsDND(const QString &name) override { events.append(QStringLiteral("dnd ") + name); }
};

// A member "alice" (user ID 42) with a running session and every neighbour recorded.
class DTSControllerTest : public ::testing::Test {
protected:
    // Matches the lngAccountID:42 in loginLine.
    static constexpr qint32 kOwnID = 42;

    void SetUp() override {
        // The server must be listening before makeClient reads its port.
        ASSERT_TRUE(server.listen());
        // The registered base port 2000 is the one loginLine uses by default, so the client's
        // login line matches the script.
        UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("basePort"), 2000}});
        session = std::make_unique<LoginSession>();
        session->reset();
        session->setUserName(QStringLiteral("alice"));
        session->setUserID(kOwnID);
        // Sent percent-encoded as "%7bAB%2d12%7d" in loginLine's strSessionID.
        session->setSessionID(QStringLiteral("{AB-12}"));
        session->setDisplayName(QStringLiteral("Alice; A"));
        // Equals the strInternetIPAddress that the scripted login reply returns.
        session->setRealIPAddress(QStringLiteral("203.0.113.5"));
        session->setProfile(std::make_shared<QVariantMap>());
        session->setPalEventReporter(&palEvents);
        session->setLoginState(LoginSession::Running);
        // Auto-accept is registered as off before the client exists; tests that want it call
        // setAutoAccept(true).
        setAutoAccept(false);
        dts = makeClient();
        // A 50 ms reconnect delay lets tests that reconnect finish quickly.
        dts->setReconnectDelay(std::chrono::milliseconds(50));
    }

    void TearDown() override {
        // RecordingSession::endSession also calls this, so a test may already have triggered it.
        DTSController::dispose();
        // The recording lambda captures this, so it must stop receiving notifications before the
        // fixture is destroyed.
        NotificationCenter::defaultCenter().removeObserver(&observer);
    }

    // The client with this fixture's session and recorders, against the fake server.
    DTSController *makeClient() {
        // The session is passed by reference and the community, call and prompt recorders by
        // pointer; the host and port are those of the fake server.
        return new DTSController({.session = *session,
                                  .facade = facade,
                                  .webService = web,
                                  .windows = windows,
                                  .presenceCache = presenceCache,
                                  .invitations = invitations,
                                  .community = &community,
                                  .call = &call,
                                  .prompt = &prompt},
                                 QStringLiteral("127.0.0.1"), server.port());
    }

    // The session's userDefaultsKey builds the key from the "autoAcceptCalls %@" template, and
    // registerDefaults sets a default rather than a stored value.
    void setAutoAccept(bool on) {
        UserDefaults::standardUserDefaults().registerDefaults(
            {{session->userDefaultsKey("autoAcceptCalls %@"), on}});
    }

    PalUserPtr addPal(qint32 userID, const QString &name, const QString &ipAddress = QString()) {
        // The group "Friends" with ID 5 is created and added on the first call only. Every pal
        // goes into it, matching the group ID 5 passed to userWithUserID.
        if (!group) {
            group = PalGroup::groupWithGroupID(5, QStringLiteral("Friends"));
            session->addPalGroup(group);
        }
        PalUserPtr pal = PalUser::userWithUserID(userID, 5, name);
        pal->setIpAddress(ipAddress);
        session->addPal(pal, group);
        return pal;
    }

    // Builds the exact login message the server expects: base port, online status, LoginSession's
    // fingerprint string, the percent-encoded session ID and protocol version 2.
    static QByteArray loginLine(quint16 basePort = 2000, int state = 101) {
        return "LGN\r\nlngAccountID:42\r\nlngBasePort:" + QByteArray::number(basePort) +
               "\r\nintOnlineStatus:" + QByteArray::number(state) +
               "\r\nstrFingerprint:" + LoginSession::fingerprintString().toUtf8() +
               "\r\nstrSessionID:%7bAB%2d12%7d\r\nintProtocolVer:2\r\nstrLocalIP:127%2e0%2e0%2e1";
    }

    // Connects and logs in; what follows the login (pal check, server time) is the caller's script.
    void logIn(const QList<QByteArray> &afterLogin = {"GMT"}) {
        // The scripted reply carries return value 0, a DTS session ID and the session's real IP.
        server.expect(loginLine(), {"LGN\r\nintReturnValue:0\r\nstrDTSSessionID:D-1\r\nstrInternetIPAddress:"
                                    "203.0.113.5"});
        // Each further line is expected after the login, in the order given; by default only "GMT"
        // is expected.
        for (const QByteArray &line : afterLogin)
            server.expect(line);
        dts->connectToServer();
        // Waits until the server has seen every scripted line.
        ASSERT_TRUE(server.waitUntilDone());
    }

    // Names of the notifications posted from now on.
    void record(const QString &name) {
        // Each matching notification appends its name to posted and overwrites lastUserInfo, so
        // lastUserInfo holds only the latest one.
        NotificationCenter::defaultCenter().addObserver(&observer, name, nullptr,
                                                        [this](const Notification &n) {
                                                            posted.append(n.name);
                                                            lastUserInfo = n.userInfo;
                                                        });
    }

    // Declared first, so it is constructed before SetUp runs and destroyed after every other
    // member.
    FakePresenceServer server;
    std::unique_ptr<LoginSession> session;
    // TearDown ends this through DTSController::dispose rather than by deleting the pointer.
    DTSController *dts = nullptr;
    PalGroupPtr group;
    RecordingCall call;
    RecordingPrompt prompt;
    RecordingSession facade;
    RecordingWindows windows;
    RecordingWeb web;
    RecordingCommunity community;
    RecordingPalEvents palEvents;
    COSCache presenceCache;
    InviteCache invitations;
    QObject observer;
    QStringList posted;
    QVariantMap lastUserInfo;
};
