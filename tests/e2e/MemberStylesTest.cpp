// Two members log in through the stand-in service; one looks at the other in the Community tab's cards and
// gallery (the list has its own test), and a picture of each style is kept with the screenshots.
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;

// Collects the "text" field of each row the driver reports for the view, in the driver's order; a
// row without that field gives an empty string.
QStringList rowTexts(ProgramDriver &program, const QString &window, const QString &view) {
    QStringList texts;
    for (const QJsonValue &row : program.rows(window, view))
        texts << row.toObject().value("text").toString();
    return texts;
}

// The pixels of the view that differ clearly from its background (its most common colour).
int drawnPixels(const QImage &image) {
    // Counts each exact colour so the most frequent one can stand for the background; in a 100×50
    // view with 4,800 white pixels and 200 black ones, white is chosen.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    // On a tie, the colour met first in the hash's unordered iteration wins; an empty image leaves
    // the background at 0 and returns 0.
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    int drawn = 0;
    // A pixel counts as drawn when its grey level differs from the background's by more than 60;
    // against white (255), a grey of 180 differs by 75 and counts, while 200 differs by 55 and
    // does not.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 60;
    return drawn;
}

// Crops the saved screenshot to the view's geometry as the driver reports it; the crop lands on
// the view only if that geometry is in the screenshot's coordinates.
QImage viewIn(ProgramDriver &program, const QString &window, const QString &view, const QString &shot) {
    const QJsonObject g =
        program.read(window, view, QStringLiteral("objectName")).value("geometry").toObject();
    return QImage(shot).copy(g.value("x").toInt(), g.value("y").toInt(), g.value("width").toInt(),
                             g.value("height").toInt());
}

} // namespace

TEST(MemberStyles, TheCardsAndTheGalleryShowTheOtherMember) {
    StandInProcess standIn({kAlice.onService(), kBrian.onService()});
    ASSERT_TRUE(standIn.start(false)) << standIn.diagnostics().toStdString();
    auto aliceSession = MemberSession::started(kAlice, standIn);
    auto brianSession = MemberSession::started(kBrian, standIn);
    ASSERT_TRUE(
        aliceSession->logInUntilTheServiceHasIt(standIn, QStringLiteral("directoryLogin"), "directory"));
    ASSERT_TRUE(
        brianSession->logInUntilTheServiceHasIt(standIn, QStringLiteral("directoryLogin"), "directory"));
    ProgramDriver &alice = aliceSession->program();
    const QString main = kAlice.mainWindow();
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showCommunity:"), main)));

    // Each style pairs the button that selects it, the view that button shows and the file its
    // screenshot is kept in.
    const struct {
        const char *button;
        const char *view;
        const char *shot;
    } styles[] = {
        {"detailedStyleButton", "detailedDirectoryTableView", "CommunityCards.png"},
        {"galleryStyleButton", "galleryViewBrowser", "CommunityGallery.png"},
    };
    for (const auto &style : styles) {
        SCOPED_TRACE(style.view);
        const QString view = QLatin1String(style.view);
        // The style button is clicked again on every poll, for up to 20 seconds, until Brian's
        // display name appears in the joined row texts; on failure the rows and the program's
        // output are printed.
        EXPECT_TRUE(alice.waitFor(
            [&] {
                alice.click(main, QLatin1String(style.button));
                return rowTexts(alice, main, view).join(u' ').contains(kBrian.displayName);
            },
            20000))
            << rowTexts(alice, main, view).join(", ").toStdString() << "\n"
            << alice.output().toStdString();
        // Profiles and pictures come half a second after the list; the picture is taken again until they
        // are drawn.
        const QString shot = screenshotPath(QLatin1String(style.shot));
        int drawn = 0;
        // Uses waitFor's default timeout. A failed screenshot counts as 0 drawn pixels, and more
        // than 200 drawn pixels is taken to mean the profiles and pictures are drawn; the last
        // count is printed on failure.
        EXPECT_TRUE(alice.waitFor([&] {
            drawn =
                succeeded(alice.screenshot(main, shot)) ? drawnPixels(viewIn(alice, main, view, shot)) : 0;
            return drawn > 200;
        })) << drawn;
    }
    EXPECT_TRUE(alice.quit());
}

TEST(MemberStyles, TheMiniProfileFollowsTheListAndAnInterestLinkSearches) {
    StandInProcess standIn({kAlice.onService(), kBrian.onService()});
    ASSERT_TRUE(standIn.start(false)) << standIn.diagnostics().toStdString();
    auto aliceSession = MemberSession::started(kAlice, standIn);
    auto brianSession = MemberSession::started(kBrian, standIn);
    ASSERT_TRUE(
        aliceSession->logInUntilTheServiceHasIt(standIn, QStringLiteral("directoryLogin"), "directory"));
    ASSERT_TRUE(
        brianSession->logInUntilTheServiceHasIt(standIn, QStringLiteral("directoryLogin"), "directory"));
    ProgramDriver &alice = aliceSession->program();
    const QString main = kAlice.mainWindow();
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showCommunity:"), main)));
    // Reads a widget's "value" as a string, which is empty when the field is absent.
    const auto text = [&](const char *widget) {
        return alice.read(main, QLatin1String(widget)).value("value").toString();
    };

    // Brian picked in the list: his card beside it.
    ASSERT_TRUE(alice.waitFor(
        [&] {
            // Clicking the list style on every poll keeps the plain list shown while the directory
            // fills.
            alice.click(main, QStringLiteral("listStyleButton"));
            return rowTexts(alice, main, QStringLiteral("directoryTableView")).contains(kBrian.displayName);
        },
        20000));
    // Brian is selected by display name, and the card's name field is then polled until it names
    // him.
    ASSERT_TRUE(succeeded(alice.select(main, QStringLiteral("directoryTableView"), kBrian.displayName)));
    EXPECT_TRUE(alice.waitFor([&] { return text("miniProfileNameTextField") == kBrian.displayName; }))
        << text("miniProfileNameTextField").toStdString();

    // One of her own interests, clicked: the members who share it.
    const QJsonObject clicked = alice.send({{"cmd", "clickLink"},
                                            {"window", main},
                                            {"view", "interestsWebView"},
                                            {"link", "orvo://ShowInterest?Music"}});
    // If the driver could not click the link, its error text is printed.
    ASSERT_TRUE(succeeded(clicked)) << clicked.value("error").toString().toStdString();
    // The status field must first name the searched interest; only then is the list checked again
    // for Brian, who shares it.
    EXPECT_TRUE(alice.waitFor([&] { return text("statusTextField") == "Interest: Music"; }))
        << text("statusTextField").toStdString();
    EXPECT_TRUE(alice.waitFor([&] {
        return rowTexts(alice, main, QStringLiteral("directoryTableView")).contains(kBrian.displayName);
    })) << rowTexts(alice, main, QStringLiteral("directoryTableView")).join(", ").toStdString();
    // The result of quit is checked, so a program that does not exit fails the test.
    EXPECT_TRUE(alice.quit());
}
