/*
 * Test fixtures for the chat client. EventLog records the userInfo map of every chat-room
 * notification posted while it lives. FixedCamera reports a camera as the test sets it.
 * SessionFixture fills a login session in SetUp and disposes the IRC controller in TearDown.
 * Because members are built before SetUp runs, the fixture's log already hears any events posted
 * during setup.
 */
#pragma once

#include "community/IRCController.h"
#include "community/IRCEvent.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"

#include <QDebug>
#include <QList>
#include <QTest>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <string>

// Renders the map as QDebug prints it, as a std::string that gtest can stream into an assertion
// message.
inline std::string describe(const QVariantMap &event) {
    QString text;
    QDebug(&text) << event;
    return text.toStdString();
}

// Collects every chat-room event posted while it lives.
class EventLog : public QObject {
public:
    EventLog() {
        NotificationCenter::defaultCenter().addObserver(
            this, QString::fromLatin1(kIRCEventNotification), nullptr,
            [this](const Notification &n) { events.append(n.userInfo); });
    }
    // qWaitFor keeps processing events until at least count events have arrived, and returns false
    // if timeoutMs passes first.
    bool waitForCount(qsizetype count, int timeoutMs = 30000) {
        return QTest::qWaitFor([this, count] { return events.size() >= count; }, timeoutMs);
    }
    // An event without a type entry reads as 0 through toInt.
    QList<int> types() const {
        QList<int> out;
        for (const QVariantMap &event : events)
            out.append(event.value(irceventkeys::type).toInt());
        return out;
    }
    QList<QVariantMap> events;
};

// A camera that is there or not, as the test sets it.
class FixedCamera final : public CameraPresence {
public:
    bool present = false;
    bool hasCamera() const override { return present; }
};

// A session of member 42, "Ann Lee" from Paris, at 203.0.113.5 with base port 2000, without a camera.
class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("basePort"), 2000}});
        session.setUserName(QStringLiteral("ann"));
        session.setUserID(42);
        session.setDisplayName(QStringLiteral("Ann Lee"));
        session.setRealIPAddress(QStringLiteral("203.0.113.5"));
        session.setProfile(std::make_shared<QVariantMap>(QVariantMap{{QStringLiteral("location"), "Paris"}}));
        session.setLoginState(LoginSession::Running);
    }
    // Runs after each test, before the fixture's members such as log are destroyed.
    void TearDown() override { IRCController::dispose(); }

    LoginSession session;
    FixedCamera camera;
    EventLog log;
};
