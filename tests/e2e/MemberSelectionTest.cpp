// A member's own card and the selections of the member lists, in the real program against the stand-in
// service: the own card in the Community tab shows the member's picture once the profile with it arrived
// and the new location after an edit; a member picked in the list or on the cards enables the toolbar's
// member buttons; in Setup Pals, a pal the member hides from stays ticked and selected, also when the pal
// leaves.
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;

class MemberSelection : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})});
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
        aliceSession = MemberSession::started(kAlice, *standIn);
        brianSession = MemberSession::started(kBrian, *standIn);
        ASSERT_TRUE(
            aliceSession->logInUntilTheServiceHasIt(*standIn, QStringLiteral("directoryLogin"), "directory"));
        ASSERT_TRUE(
            brianSession->logInUntilTheServiceHasIt(*standIn, QStringLiteral("directoryLogin"), "directory"));
        alice = &aliceSession->program();
    }

    QJsonObject widget(const QString &window, const char *name, const char *property = "text") {
        return alice->read(window, QLatin1String(name), QLatin1String(property));
    }
    // The row of a list with that text, or an empty object.
    QJsonObject row(const QString &window, const QString &view, const QString &text) {
        for (const QJsonValue &value : alice->rows(window, view))
            if (value.toObject().value("text") == text) return value.toObject();
        return {};
    }
    // The pixels of a widget in a picture of its window that have a colour (the stand-in's member pictures
    // have; the white of an empty card and the grey placeholder have none).
    int colouredIn(const QString &window, const char *name, const char *shot) {
        const QString path = screenshotPath(QLatin1String(shot));
        if (!succeeded(alice->screenshot(window, path))) return 0;
        const QJsonObject g = widget(window, name).value("geometry").toObject();
        const QImage picture = QImage(path).copy(g.value("x").toInt(), g.value("y").toInt(),
                                                 g.value("width").toInt(), g.value("height").toInt());
        int coloured = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                coloured +=
                    std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40;
            }
        return coloured;
    }

    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> aliceSession, brianSession;
    ProgramDriver *alice = nullptr;
};

} // namespace

TEST_F(MemberSelection, TheOwnCardShowsThePictureAndTheEditsAndAListSelectionEnablesTheToolbar) {
    const QString main = kAlice.mainWindow();
    ASSERT_TRUE(succeeded(alice->trigger(QStringLiteral("showCommunity:"), main)));
    EXPECT_EQ(widget(main, "miniProfileNameTextField").value("value").toString(), kAlice.displayName);
    // The gallery fetches every member's profile, her own too: her card then shows her picture.
    EXPECT_TRUE(alice->waitFor(
        [&] {
            return !widget(main, "miniProfileMessageLinkButton", "visible").value("value").toBool() &&
                   colouredIn(main, "miniProfileImageView", "OwnCard.png") > 400;
        },
        20000))
        << widget(main, "miniProfileMessageLinkButton").value("value").toString().toStdString()
        << alice->output().toStdString();

    ASSERT_TRUE(
        standIn->control({{"cmd", "editProfile"}, {"login", kAlice.login}, {"location", "Lighthouse"}}));
    EXPECT_TRUE(alice->waitFor(
        [&] { return widget(main, "miniProfileLocationTextField").value("value") == "Lighthouse"; }, 20000))
        << widget(main, "miniProfileLocationTextField").value("value").toString().toStdString();

    // A member picked in the list, then on the cards: the toolbar's member buttons are on.
    const char *buttons[] = {"sendMessageButton", "viewProfileButton", "inviteVideoChatButton"};
    const struct {
        const char *style;
        const char *view;
    } styles[] = {{"listStyleButton", "directoryTableView"},
                  {"detailedStyleButton", "detailedDirectoryTableView"}};
    for (const auto &style : styles) {
        SCOPED_TRACE(style.view);
        const QString view = QLatin1String(style.view);
        ASSERT_TRUE(alice->waitFor(
            [&] {
                alice->click(main, QLatin1String(style.style));
                return !row(main, view, kBrian.displayName).isEmpty();
            },
            20000));
        ASSERT_TRUE(succeeded(alice->select(main, view, kBrian.displayName)));
        for (const char *button : buttons)
            EXPECT_TRUE(alice->waitFor([&] { return widget(main, button).value("enabled").toBool(); }))
                << button;
    }
    EXPECT_TRUE(alice->quit());
}

TEST_F(MemberSelection, APalHiddenFromStaysTickedAndSelectedAlsoWhenThePalLeaves) {
    const QString main = kAlice.mainWindow();
    const QString setup = QStringLiteral("Setup Pals");
    const QString list = QStringLiteral("setupListView");
    ASSERT_TRUE(succeeded(alice->trigger(QStringLiteral("setupPals:"), main)));
    ASSERT_TRUE(alice->waitFor([&] { return !row(setup, list, kBrian.displayName).isEmpty(); }, 20000));
    ASSERT_TRUE(succeeded(alice->select(setup, list, kBrian.displayName)));
    ASSERT_TRUE(alice->waitFor([&] { return widget(setup, "hideFromPalButton").value("enabled").toBool(); }));
    ASSERT_TRUE(succeeded(alice->click(setup, QStringLiteral("hideFromPalButton"))));
    ASSERT_TRUE(standIn->waitForLog([](const QJsonObject &line) {
        const QJsonObject fields = line.value("fields").toObject();
        return line.value("script") == "updatePal" && line.value("returnCode") == 0 &&
               fields.value("lngPalUserID") == "1002" && fields.value("blnHideFromPal") == "1";
    })) << standIn->logText().toStdString();
    const auto tickedAndSelected = [&] {
        const QJsonObject box = widget(setup, "hideFromPalButton", "checked");
        return box.value("value").toBool() && box.value("enabled").toBool() &&
               row(setup, list, kBrian.displayName).value("selected").toBool();
    };
    EXPECT_TRUE(tickedAndSelected());
    // The picture of Brian came; then Brian leaves, and the list changes under the selection.
    EXPECT_TRUE(
        alice->waitFor([&] { return colouredIn(setup, "imageView", "SetupPalsPicture.png") > 400; }, 20000));
    EXPECT_TRUE(brianSession->program().quit());
    ASSERT_TRUE(standIn->waitForLog([&](const QJsonObject &line) {
        return line.value("event") == "logoff" && line.value("userID") == kBrian.userID;
    })) << standIn->logText().toStdString();
    // Alice's program has it when her pals outline shows him offline.
    const QRegularExpression offline(QStringLiteral("Offline[^|]*\\|Brian"));
    EXPECT_TRUE(alice->waitFor([&] {
        QStringList texts;
        for (const QJsonValue &value : alice->rows(main, QStringLiteral("palsListView")))
            texts << value.toObject().value("text").toString();
        return texts.join(u'|').contains(offline);
    }));
    QTest::qWait(500);
    EXPECT_TRUE(tickedAndSelected());
    EXPECT_GT(colouredIn(setup, "imageView", "SetupPalsPicture.png"), 400);
    EXPECT_TRUE(alice->quit());
}
