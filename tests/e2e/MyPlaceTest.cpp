// MyPlace rooms in the real program against the stand-in service and its chat server: Brian's room asks
// for a password, and its window cannot be closed from the Window menu; Alice goes there from Brian's
// profile, types the password in the room's sheet, and the two exchange a line in the room; Brian's toolbar
// acts on Alice once he clicked her among the members. Moving between places with the real pointer, each
// place lists exactly who is in it, also when the chat server answers a leaving late.
#include "support/DriverChecks.h"
#include "support/EventWait.h"
#include "support/MemberSession.h"
#include "support/PlainIRCClient.h"
#include "support/RealInputMembers.h"
#include "support/StandInProcess.h"
#include "support/WebScripts.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
const QString kRoom = QStringLiteral("MyPlaceWindow");

QString transcript(ProgramDriver &program) {
    return program.read(kRoom, QStringLiteral("chatTextView"), QStringLiteral("plainText"))
        .value(QLatin1String("value"))
        .toString();
}

bool shows(ProgramDriver &program, const QString &name) {
    for (const QJsonValue &window : program.windows())
        if (window.toObject().value(QLatin1String("objectName")).toString() == name) return true;
    return false;
}

// Leaves no password of an earlier run in the test keyring for the place.
void forgetPassword(const QString &account) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("clear"), QStringLiteral("service"), QStringLiteral("MyPlace"),
                QStringLiteral("account"), account});
    tool.waitForFinished(kEventWaitMs);
}

} // namespace

TEST(MyPlace, AVisitorEntersAPasswordProtectedPlaceAndTalksWithItsOwner) {
    StandInProcess standIn({kAlice.onService(), kBrian.onService()});
    ASSERT_TRUE(standIn.start()) << standIn.diagnostics().toStdString();
    ASSERT_TRUE(standIn.control({{"cmd", "editMyPlace"},
                                 {"login", kBrian.login},
                                 {"name", "Brian's Den"},
                                 {"welcome", "Welcome to the den"},
                                 {"password", "sesame"}}));
    forgetPassword(QString::number(kBrian.userID));
    auto aliceSession = MemberSession::started(kAlice, standIn);
    auto brianSession = MemberSession::started(kBrian, standIn);
    ASSERT_TRUE(aliceSession->logInTypingThePassword());
    ASSERT_TRUE(brianSession->logInTypingThePassword());
    ProgramDriver &alice = aliceSession->program();
    ProgramDriver &brian = brianSession->program();

    // Brian goes to his own place from the Window menu and the room's pull-down: no password for him.
    ASSERT_TRUE(succeeded(brian.trigger(QStringLiteral("showMyPlace:"), kBrian.mainWindow())));
    ASSERT_TRUE(brian.waitFor([&] { return shows(brian, kRoom); }));
    ASSERT_TRUE(succeeded(brian.trigger(QStringLiteral("gotoMyMyPlace:"), kRoom)));
    ASSERT_TRUE(
        brian.waitFor([&] { return transcript(brian).contains("You have joined Brian's Den"); }, 20000))
        << transcript(brian).toStdString() << brian.output().toStdString();
    // The room stays while the session lasts: its window offers no Close Window.
    const QJsonObject close =
        brian.send({{"cmd", "menu"}, {"window", kRoom}, {"menu", "Window"}, {"item", "Close Window"}});
    EXPECT_EQ(close.value("error").toString().toStdString(), "Close Window is disabled");
    EXPECT_TRUE(shows(brian, kRoom));

    // Alice: Brian's profile, its MyPlace button, the password sheet.
    ASSERT_TRUE(alice.waitFor(
        [&] {
            return succeeded(
                alice.select(kAlice.mainWindow(), QStringLiteral("palsListView"), kBrian.displayName));
        },
        20000));
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showFullProfile:"), kAlice.mainWindow())));
    ASSERT_TRUE(alice.waitFor(
        [&] {
            return succeeded(
                alice.click(QStringLiteral("ProfileWindow"), QStringLiteral("gotoMyPlaceButton")));
        },
        20000))
        << alice.output().toStdString();
    ASSERT_TRUE(alice.waitFor([&] { return shows(alice, QStringLiteral("passwordSheet")); }, 20000))
        << alice.output().toStdString();
    // A wrong password brings the sheet back, emptied.
    ASSERT_TRUE(
        succeeded(alice.setText(QStringLiteral("passwordSheet"), QStringLiteral("passwordField"), "open")));
    ASSERT_TRUE(
        succeeded(alice.click(QStringLiteral("passwordSheet"), QStringLiteral("acceptPasswordButton"))));
    EXPECT_TRUE(standIn.waitForLog([](const QJsonObject &line) {
        return line.value("script") == "authenticateMyPlace" && line.value("returnCode") == 112;
    }));
    ASSERT_TRUE(alice.waitFor([&] { return shows(alice, QStringLiteral("passwordSheet")); }, 20000));
    EXPECT_TRUE(alice.read(QStringLiteral("passwordSheet"), QStringLiteral("passwordField"))
                    .value(QLatin1String("value"))
                    .toString()
                    .isEmpty());
    ASSERT_TRUE(
        succeeded(alice.setText(QStringLiteral("passwordSheet"), QStringLiteral("passwordField"), "sesame")));
    ASSERT_TRUE(
        succeeded(alice.click(QStringLiteral("passwordSheet"), QStringLiteral("acceptPasswordButton"))));
    ASSERT_TRUE(
        alice.waitFor([&] { return transcript(alice).contains("You have joined Brian's Den"); }, 20000))
        << transcript(alice).toStdString() << alice.output().toStdString();
    EXPECT_TRUE(transcript(alice).contains("Welcome to the den"));
    EXPECT_EQ(alice.read(kRoom, QStringLiteral("ownerNameField")).value(QLatin1String("value")).toString(),
              kBrian.displayName);

    // A line each way.
    ASSERT_TRUE(
        succeeded(alice.setText(kRoom, QStringLiteral("chatEntryView"), QStringLiteral("hello Brian"))));
    ASSERT_TRUE(succeeded(alice.pressReturn(kRoom, QStringLiteral("chatEntryView"))));
    EXPECT_TRUE(brian.waitFor([&] { return transcript(brian).contains("hello Brian"); }, 20000))
        << transcript(brian).toStdString();
    ASSERT_TRUE(
        succeeded(brian.setText(kRoom, QStringLiteral("chatEntryView"), QStringLiteral("welcome Alice"))));
    ASSERT_TRUE(succeeded(brian.pressReturn(kRoom, QStringLiteral("chatEntryView"))));
    EXPECT_TRUE(alice.waitFor([&] { return transcript(alice).contains("welcome Alice"); }, 20000))
        << transcript(alice).toStdString();
    EXPECT_TRUE(alice.waitFor([&] {
        return alice.read(kRoom, QStringLiteral("userCountTextField")).value(QLatin1String("value")) ==
               "2 Users";
    }));

    const QString shot = screenshotPath(QStringLiteral("MyPlaceRoom.png"));
    ASSERT_TRUE(succeeded(alice.screenshot(kRoom, shot)));
    const QJsonObject g = alice.read(kRoom, QStringLiteral("ownerNameField")).value("geometry").toObject();
    const QImage name = QImage(shot).copy(g.value("x").toInt(), g.value("y").toInt(),
                                          g.value("width").toInt(), g.value("height").toInt());
    int dark = 0;
    for (int y = 0; y < name.height(); ++y)
        for (int x = 0; x < name.width(); ++x)
            if (name.pixelColor(x, y).lightness() < 100) ++dark;
    EXPECT_GT(dark, 10); // the owner's name shows on the card

    // Brian clicks Alice among the room's members, then the toolbar's buttons: each acts on her.
    QJsonObject picked;
    ASSERT_TRUE(brian.waitFor([&] {
        picked = brian.select(kRoom, QStringLiteral("tableView"), kAlice.displayName);
        return succeeded(picked);
    })) << picked.value("error").toString().toStdString()
        << QJsonDocument(brian.rows(kRoom, QStringLiteral("tableView"))).toJson().toStdString();
    const struct {
        const char *button;
        QString opens;
    } commands[] = {{"sendMessageButton", QStringLiteral("Quick Message - %1").arg(kAlice.displayName)},
                    {"viewProfileButton", QStringLiteral("Profile - %1").arg(kAlice.displayName)}};
    for (const auto &command : commands) {
        SCOPED_TRACE(command.button);
        ASSERT_TRUE(
            brian.waitFor([&] { return succeeded(brian.click(kRoom, QLatin1String(command.button))); }));
        EXPECT_TRUE(brian.waitFor([&] { return brian.hasWindow(command.opens); }))
            << brian.output().toStdString();
    }
    EXPECT_TRUE(alice.quit());
    EXPECT_TRUE(brian.quit());
}

namespace {

// Alice on the display with the window manager; Brian, her pal, in his place on a plain connection.
class MovingBetweenPlaces : public RealInputMembers {
protected:
    static inline const QString kPlace = QStringLiteral("MyPlace");

    void brianWaitsInHisPlace() {
        const auto login = webscripts::call(standIn->webHost(), QStringLiteral("authenticateUser"),
                                            webscripts::loginFields(kBrian.login, kBrian.password));
        const auto access =
            webscripts::call(standIn->webHost(), QStringLiteral("authenticateMyPlace"),
                             {{QStringLiteral("uidSessionID"), login.value(QStringLiteral("uidSessionID"))},
                              {QStringLiteral("lngUserID"), login.value(QStringLiteral("lngUserID"))},
                              {QStringLiteral("lngMyPlaceID"), QString::number(kBrian.userID)}});
        ASSERT_EQ(access.value(QStringLiteral("intReturnCode")), "0");
        ASSERT_TRUE(brian.enter(standIn->chatPort(), access, kBrian.userID, kBrian.displayName,
                                QString::number(kBrian.userID)));
    }

    QStringList members() {
        QStringList names;
        // The name column's text: the first ones show pictures.
        for (const QJsonValue &row : driven->rows(kPlace, QStringLiteral("tableView")))
            names << row.toObject().value("columns").toArray().last().toString();
        names.sort();
        return names;
    }
    QString transcript() {
        return driven->read(kPlace, QStringLiteral("chatTextView"), QStringLiteral("plainText"))
            .value("value")
            .toString();
    }
    // The visit-th place entered is entered, and lists exactly these members.
    testing::AssertionResult entered(int visit, const QStringList &expected) {
        const QString count =
            expected.size() == 1 ? QStringLiteral("1 User") : QStringLiteral("%1 Users").arg(expected.size());
        driven->waitFor(
            [&] {
                return transcript().count(QStringLiteral("You have joined")) == visit &&
                       members() == expected && text(QStringLiteral("userCountTextField"), kPlace) == count;
            },
            20000);
        if (members() == expected && text(QStringLiteral("userCountTextField"), kPlace) == count)
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "listed: " << members().join(QStringLiteral(", ")).toStdString() << " ("
               << text(QStringLiteral("userCountTextField"), kPlace).toStdString() << ")\n"
               << transcript().toStdString() << "\nthe program said:\n"
               << driven->output().right(3000).toStdString() << "\nthe chat server's leavings:\n"
               << leavings().toStdString();
    }
    // What the stand-in's chat server did with the leavings it was asked to hold, in order.
    QString leavings() const {
        QStringList lines;
        for (const QJsonObject &entry : standIn->log())
            if (entry.value("server") == "chat" && entry.value("event").toString().contains("leaving"))
                lines << QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact));
        return lines.join(u'\n');
    }
    testing::AssertionResult chooseRecent(const QString &item) {
        if (auto activated = input->activate(kPlace); !activated) return activated;
        if (auto clicked = input->click(kPlace, QStringLiteral("recentMyPlacesButton")); !clicked)
            return clicked;
        return input->clickMenuItem(item);
    }

    PlainIRCClient brian;
};

} // namespace

// Alice visits Brian's place, goes to her own, back to his and to hers again, each time through the room's
// Recent MyPlaces with the pointer, while the chat server answers each leaving only once she asks for the
// next room: the place left keeps none of its members in the next.
TEST_F(MovingBetweenPlaces, EachPlaceListsExactlyItsMembersWhenTheLeavingIsAnsweredLate) {
    startMembers({kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})}, {&kAlice});
    ASSERT_TRUE(standIn->control({{"cmd", "editMyPlace"}, {"login", kBrian.login}, {"name", "Brian's Den"}}));
    ASSERT_NO_FATAL_FAILURE(brianWaitsInHisPlace());

    // The first visit, from Brian's profile.
    ASSERT_TRUE(driven->waitFor([&] { return hasRow(kOutline, kBrian.displayName); }, 20000));
    ASSERT_TRUE(input->clickRow(main, kOutline, kBrian.displayName));
    ASSERT_TRUE(input->chooseFromMenu(main, QStringLiteral("Pals"), QStringLiteral("View Profile")));
    ASSERT_TRUE(driven->waitFor(
        [&] { return enabled(QStringLiteral("gotoMyPlaceButton"), profileWindow(kBrian)); }, 20000));
    // Clicked where the window manager has put the new window, once it has.
    ASSERT_TRUE(input->waitUntilActive(profileWindow(kBrian)));
    ASSERT_TRUE(input->click(profileWindow(kBrian), QStringLiteral("gotoMyPlaceButton")));
    ASSERT_TRUE(entered(1, {kAlice.displayName, kBrian.displayName}));

    ASSERT_TRUE(standIn->control({{"cmd", "chat"}, {"holdLeavings", kAlice.login}}));
    ASSERT_TRUE(chooseRecent(QStringLiteral("Goto my MyPlace")));
    EXPECT_TRUE(entered(2, {kAlice.displayName}));
    ASSERT_TRUE(chooseRecent(QStringLiteral("Brian's Den")));
    EXPECT_TRUE(entered(3, {kAlice.displayName, kBrian.displayName}));
    ASSERT_TRUE(chooseRecent(QStringLiteral("Goto my MyPlace")));
    EXPECT_TRUE(entered(4, {kAlice.displayName}));
    EXPECT_EQ(transcript().count(QStringLiteral("You have left")), 3) << transcript().toStdString();
    EXPECT_TRUE(driven->quit());
}
