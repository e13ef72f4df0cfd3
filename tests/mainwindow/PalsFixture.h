#pragma once

#include "mainwindow/PalsDataSource.h"
#include "platform/HTTPClient.h"
#include "platform/UserDefaults.h"
#include "protocols/ASPScriptsController.h"
#include "session/LoginSession.h"
#include "support/FakeWebServer.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

// A running session of "tester" with two pal groups and a pal on the local network, and a fake web
// service that accepts every pal script.
//   Friends (10): Ann 101 online, Bob 102 away, Dora 104 offline
//   Work (20):    Carl 103 do not disturb, Monitor 950000 online
//   Network Pals: Lan (state 200)
class PalsFixture : public testing::Test {
protected:
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }

    void SetUp() override {
        ASSERT_TRUE(web.listen());
        qputenv("ORVO_WEB_HOST", web.hostAndPort().toUtf8());
        web.setResponder([](const FakeWebServer::Request &request) {
            const QByteArray script = request.path.mid(request.path.lastIndexOf('/') + 1);
            return FakeWebServer::Reply::keyValue(script, {"intReturnCode:0"});
        });
        session = std::make_unique<LoginSession>();
        session->reset();
        session->setUserName(QStringLiteral("tester"));
        session->setSessionID(QStringLiteral("S1"));
        session->setUserID(7);
        friends = PalGroup::groupWithGroupID(10, QStringLiteral("Friends"));
        work = PalGroup::groupWithGroupID(20, QStringLiteral("Work"));
        session->addPalGroup(work);
        session->addPalGroup(friends);
        ann = addPal(101, friends, "Ann", 'a');
        bob = addPal(102, friends, "Bob", 'f');
        dora = addPal(104, friends, "Dora", 'b');
        carl = addPal(103, work, "Carl", 'i');
        monitor = addPal(950000, work, "Monitor", 'e');
        lan = PalUser::userWithUserID(0, 1, QStringLiteral("Lan"));
        lan->setLoginName(QStringLiteral("lan@host"));
        lan->setOnlineState(200);
        session->addRendezvousPal(lan);
        session->setLoginState(LoginSession::Running);
        scripts = std::make_unique<ASPScriptsController>(
            ASPScriptsController::Collaborators{.session = *session, .http = *HTTPClient::sharedInstance()});
    }

    void TearDown() override {
        for (const QString &name :
             {QStringLiteral("Friends"), QStringLiteral("Work"), QStringLiteral("Offline"),
              QStringLiteral("Network Pals"), QStringLiteral("Family")})
            UserDefaults::standardUserDefaults().removeObject(
                QStringLiteral("hidePalGroup tester %1").arg(name));
        scripts.reset();
        session.reset();
        qunsetenv("ORVO_WEB_HOST");
    }

    PalUserPtr addPal(qint32 id, const PalGroupPtr &group, const char *name, int state) {
        PalUserPtr pal = PalUser::userWithUserID(id, group->groupID(), QString::fromLatin1(name));
        pal->setOnlineState(state);
        session->addPal(pal, group);
        return pal;
    }

    // An outline expands a group on the turn after the group's first display, and painting comes from
    // the event loop: wait until every group has been shown, then give the expansions their turn.
    static bool waitForGroupsShown() {
        const bool shown = QTest::qWaitFor(
            [] {
                for (const PalGroupPtr &group : PalsDataSource::rootGroups())
                    if (!group->hasBeenSeen()) return false;
                return true;
            },
            30000);
        QCoreApplication::processEvents();
        return shown;
    }

    // Waits until that many requests to the script came, whatever other scripts were asked meanwhile
    // (the main window's mini profile asks for the selected pal's profile after a short delay).
    bool waitForRequestsTo(const QByteArray &script, qsizetype count) const {
        return QTest::qWaitFor([&] { return requestsTo(script).size() >= count; }, 30000);
    }

    // The form fields of the requests posted to a script, in order of arrival.
    QList<QMap<QByteArray, QByteArray>> requestsTo(const QByteArray &script) const {
        QList<QMap<QByteArray, QByteArray>> found;
        for (const FakeWebServer::Request &request : web.requests()) {
            if (!request.path.endsWith("/" + script + ".asp")) continue;
            QMap<QByteArray, QByteArray> fields;
            for (const auto &[name, value] : request.formFields())
                fields.insert(name, value);
            found.append(fields);
        }
        return found;
    }

    FakeWebServer web;
    std::unique_ptr<LoginSession> session;
    // The program's web-service client for the session, as the windows find it.
    std::unique_ptr<ASPScriptsController> scripts;
    PalGroupPtr friends, work;
    PalUserPtr ann, bob, carl, dora, monitor, lan;
};
