// The Community tab's grid of directory servers under the member's own pointer (XTEST presses and releases
// on a display with a window manager): the directory server lists two servers, one of them itself under
// another name. A server's link shows the highlight colour while the button is held over it and the link
// colour again once the pointer leaves it; a release over another server goes nowhere, and only a release
// over the server pressed moves the directory there: the member logs in to it, and the tab names it as
// the current server and the newest recent one.
#include "support/RealInputMembers.h"
#include "support/TextContrast.h"
#include "ui/LinkColors.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const QString kGrid = QStringLiteral("serversTableView");
// The stand-in's own directory server under another name, and a server where nothing listens.
const QString kMirror = QStringLiteral("Mirror Lobby");
const QString kFar = QStringLiteral("Far Lobby");
// The globe before a server's title.
constexpr int kGlobeWidth = 22;

class ServersGrid : public RealInputMembers {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startMembers({kAlice.onService()}, {&kAlice})); }

    qsizetype directoryLogins() const {
        qsizetype found = 0;
        for (const QJsonObject &line : standIn->log())
            found += line.value("event") == QLatin1String("directoryLogin") &&
                     line.value("userID") == kAlice.userID;
        return found;
    }

    // Where the server's title lies on the screen, right of its globe.
    QRect titleOf(const QString &server) {
        const QRect cell = input->locate({{"window", main}, {"view", kGrid}, {"row", server}});
        return cell.adjusted(kGlobeWidth, 0, 0, 0);
    }
    QPoint pointIn(const QString &server) {
        const QRect title = titleOf(server);
        return {title.left() + 10, title.center().y()};
    }

    // The colour the grid draws the server's title in now, from a picture of the grid; invalid when it
    // draws none. The picture is kept under the name.
    QColor inkOf(const QString &server, const QString &picture) {
        const QRect grid = input->locate({{"window", main}, {"widget", kGrid}});
        const QRect title = titleOf(server).translated(-grid.topLeft());
        const QString path = pictures.filePath(picture);
        if (!succeeded(
                driven->send({{"cmd", "screenshot"}, {"window", main}, {"widget", kGrid}, {"path", path}})))
            return {};
        const QImage shot = QImage(path).convertToFormat(QImage::Format_RGB32);
        base = textcontrast::commonest(shot, title);
        const QList<textcontrast::Ink> inks = textcontrast::inks(shot, title, base);
        return inks.isEmpty() ? QColor() : inks.first().color;
    }
    // Waits until the server's title shows in the colour that reads on the grid's background.
    testing::AssertionResult drawnIn(const QString &server, const QColor &colour, const QString &picture) {
        QColor ink;
        const auto near = [&] {
            const QColor expected = readablecolors::readableOn(colour, base);
            return ink.isValid() && std::abs(ink.red() - expected.red()) <= 3 &&
                   std::abs(ink.green() - expected.green()) <= 3 &&
                   std::abs(ink.blue() - expected.blue()) <= 3;
        };
        if (driven->waitFor([&] {
                ink = inkOf(server, picture);
                return near();
            }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << server.toStdString() << " is drawn in " << ink.name().toStdString() << ", not "
               << readablecolors::readableOn(colour, base).name().toStdString() << " ("
               << pictures.filePath(picture).toStdString() << ")";
    }

    QColor base;
    // Pictures kept with the screenshots when the suite keeps them.
    QTemporaryDir scratch;
    QDir pictures{qEnvironmentVariable("ORVO_SCREENSHOT_DIR", scratch.path())};
};

} // namespace

TEST_F(ServersGrid, APressHighlightsTheServerAndOnlyAReleaseOverItMovesThere) {
    ASSERT_TRUE(input->chooseFromMenu(main, QStringLiteral("Window"), QStringLiteral("Community")));
    QString home;
    ASSERT_TRUE(driven->waitFor([&] {
        home = text(QStringLiteral("statusTextField"));
        return !home.isEmpty() && home != QLatin1String("Offline");
    })) << "the directory never came online";
    const auto server = [](int port, const QString &description) {
        return QJsonObject{{"address", "127.0.0.1"}, {"port", port}, {"description", description}};
    };
    const int directoryPort = standIn->ready().value(QLatin1String("directory")).toInt();
    ASSERT_TRUE(standIn->control(
        {{"cmd", "directory"}, {"servers", QJsonArray{server(9, kFar), server(directoryPort, kMirror)}}}));
    ASSERT_TRUE(driven->waitFor([&] { return hasRow(kGrid, kMirror) && hasRow(kGrid, kFar); }));
    const qsizetype logins = directoryLogins();
    ASSERT_EQ(logins, 1);
    EXPECT_TRUE(drawnIn(kMirror, linkcolors::text(), QStringLiteral("servers-grid-at-rest.png")));

    // Pressed on the mirror, moved onto the other server, released there.
    ASSERT_TRUE(input->pressAt(pointIn(kMirror)));
    EXPECT_TRUE(drawnIn(kMirror, linkcolors::highlight(), QStringLiteral("servers-grid-pressed.png")));
    ASSERT_TRUE(input->moveTo(pointIn(kFar)));
    EXPECT_TRUE(drawnIn(kMirror, linkcolors::text(), QStringLiteral("servers-grid-moved-off.png")));
    EXPECT_TRUE(drawnIn(kFar, linkcolors::text(), QStringLiteral("servers-grid-moved-off.png")));
    ASSERT_TRUE(input->release());

    // Pressed and released on the mirror. The program shows the press once it has handled the release
    // before it, which moved the directory nowhere.
    ASSERT_TRUE(input->pressAt(pointIn(kMirror)));
    EXPECT_TRUE(drawnIn(kMirror, linkcolors::highlight(), QStringLiteral("servers-grid-pressed-again.png")));
    EXPECT_FALSE(enabled(QStringLiteral("backButton")));
    EXPECT_EQ(text(QStringLiteral("serversPopUpButton")).toStdString(), home.toStdString());
    EXPECT_EQ(text(QStringLiteral("statusTextField")).toStdString(), home.toStdString());
    ASSERT_TRUE(input->release());

    EXPECT_TRUE(driven->waitFor([&] { return directoryLogins() == logins + 1; }))
        << standIn->logText().toStdString();
    EXPECT_TRUE(driven->waitFor([&] { return text(QStringLiteral("statusTextField")) == kMirror; }))
        << text(QStringLiteral("statusTextField")).toStdString();
    EXPECT_EQ(text(QStringLiteral("serversPopUpButton")).toStdString(), kMirror.toStdString());
    EXPECT_TRUE(enabled(QStringLiteral("backButton")));
    EXPECT_TRUE(driven->quit());
}
