// Video mail to someone picked from the member's desktop address book, in the real program against the
// stand-in service and the desktop's address-book service of the test session.
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"
#include "support/books/AddressBookContacts.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QRect>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const QString kComposer = QStringLiteral("VMailWindow");
const QString kSheet = QStringLiteral("peoplePickerSheet");

// Both a session bus address and the evolution-data-server source registry must be present for the
// desktop address book to answer; if either is missing, the test skips instead of failing.
bool addressBookServiceInstalled() {
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
           QFile::exists(QStringLiteral("/usr/libexec/evolution-source-registry"));
}

TEST(VideoMailAddressBook, AMemberPicksAContactAndTheMailGoesToTheirAddress) {
    if (!addressBookServiceInstalled())
        GTEST_SKIP() << "no session bus or no evolution-data-server (run under scripts/test)";
    // A contact of this run's own: the session's book is shared by the programs the suite starts.
    const QString name = QStringLiteral("Carol Picker-%1").arg(QCoreApplication::applicationPid());
    const QString address = QStringLiteral("carol.%1@example.org").arg(QCoreApplication::applicationPid());
    QString error;
    // The vCard carries two addresses, but the later checks expect only the first one to reach the
    // composer's field.
    ASSERT_TRUE(addressbookcontacts::add(
        {addressbookcontacts::vcard(name, {address, QStringLiteral("carol.other@example.org")})}, &error))
        << error.toStdString();

    StandInProcess standIn(QList<StandInProcess::Member>{kAlice.onService({})});
    ASSERT_TRUE(standIn.start(false)) << standIn.diagnostics().toStdString();
    const auto session = MemberSession::started(kAlice, standIn);
    ASSERT_TRUE(session->logInUntilTheServiceHasIt(standIn, QStringLiteral("login"), "presence"));
    ProgramDriver &alice = session->program();
    QJsonObject reply = alice.send(
        {{"cmd", "menu"}, {"window", kAlice.mainWindow()}, {"menu", "Pals"}, {"item", "Send Video Mail"}});
    ASSERT_TRUE(succeeded(reply)) << reply.value("error").toString().toStdString();
    ASSERT_TRUE(alice.waitFor([&] { return alice.hasWindow(QStringLiteral("Video Mail")); }));
    // The first-time sheet can appear a moment after the composer window, so the click is retried
    // until it succeeds.
    ASSERT_TRUE(alice.waitFor([&] {
        return succeeded(alice.click(QStringLiteral("firstTimeSheet"), QStringLiteral("confirmButton")));
    }));

    // The button works once the book has answered.
    ASSERT_TRUE(alice.waitFor(
        [&] { return alice.read(kComposer, QStringLiteral("emailAddressButton")).value("enabled").toBool(); },
        30000))
        << alice.output().toStdString();
    // A typed address goes in first, so the later check proves the picked address is appended
    // after it rather than replacing it.
    ASSERT_TRUE(succeeded(alice.setText(kComposer, QStringLiteral("emailAddressTokenField"),
                                        QStringLiteral("typed@example.org"))));
    ASSERT_TRUE(succeeded(alice.click(kComposer, QStringLiteral("emailAddressButton"))));
    ASSERT_TRUE(alice.waitFor([&] { return alice.hasWindow(QStringLiteral("Address Book")); }));
    QStringList names;
    // Each row's text is gathered, both for the check and to list every name in the failure
    // message.
    for (const QJsonValue &row : alice.rows(kSheet, QStringLiteral("peoplePicker")))
        names << row.toObject().value("text").toString();
    EXPECT_TRUE(names.contains(name)) << names.join(QStringLiteral(", ")).toStdString();

    const QString picture = screenshotPath(QStringLiteral("vmail-address-book.png"));
    ASSERT_TRUE(succeeded(alice.screenshot(kSheet, picture)));
    const QImage shot(picture);
    ASSERT_FALSE(shot.isNull());
    // The rows' text is drawn: dark pixels in the list, below its header.
    const QJsonObject list = alice.read(kSheet, QStringLiteral("peoplePicker"), QStringLiteral("objectName"))
                                 .value("geometry")
                                 .toObject();
    // The top 30 pixels of the list are left out as its header. For a list at y 40 and 200 high,
    // the counted area runs from y 70 and is 170 high.
    const QRect rows(list.value("x").toInt(), list.value("y").toInt() + 30, list.value("width").toInt(),
                     list.value("height").toInt() - 30);
    // Checked first so that every pixel read below lies inside the image.
    ASSERT_TRUE(shot.rect().contains(rows)) << "the list is on the sheet";
    int dark = 0;
    for (int y = rows.top(); y <= rows.bottom(); ++y)
        for (int x = rows.left(); x <= rows.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 100) ++dark;
    // More than 50 pixels with a grey level under 100 show that the names read above were also
    // drawn on screen.
    EXPECT_GT(dark, 50);

    ASSERT_TRUE(succeeded(alice.select(kSheet, QStringLiteral("peoplePicker"), name)));
    ASSERT_TRUE(succeeded(alice.click(kSheet, QStringLiteral("selectEmailAddressesButton"))));
    EXPECT_TRUE(alice.waitFor([&] { return !alice.hasWindow(QStringLiteral("Address Book")); }));
    // The field separates the addresses with a space, so trimming only removes any space at the
    // ends.
    EXPECT_EQ(
        alice.read(kComposer, QStringLiteral("emailAddressTokenField")).value("value").toString().trimmed(),
        QStringLiteral("typed@example.org ") + address);
    // After a pick, focus moves on to the subject field.
    EXPECT_TRUE(alice.read(kComposer, QStringLiteral("subjectTextField")).value("focused").toBool());
    ASSERT_TRUE(succeeded(alice.setText(kComposer, QStringLiteral("subjectTextField"),
                                        QStringLiteral("Picked from the book"))));
    ASSERT_TRUE(succeeded(alice.click(kComposer, QStringLiteral("sendButton"))));
    EXPECT_TRUE(standIn.waitForLog([&](const QJsonObject &line) {
        return line.value("event") == "vmail" &&
               line.value("to") == QStringLiteral("typed@example.org, ") + address;
    })) << standIn.logText().toStdString();
    // The composer closes once the mail is sent.
    EXPECT_TRUE(alice.waitFor([&] { return !alice.hasWindow(QStringLiteral("Video Mail")); }));
}

} // namespace
