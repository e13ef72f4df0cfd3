// Lists longer than the program reads of them, as a member with a crowded account meets them on the
// stand-in service, under her own pointer (XTEST clicks on a display with a window manager): a search of
// her interest that more members share than a search lists, a pal's profile of more interests than are read
// with his picture after them, and more quick messages waiting than a list of them is read to. Each shows
// what was read, and nothing after a list is lost.
#include "protocols/ReplyFieldBounds.h"
#include "support/RealInputMembers.h"

#include <QImage>
#include <QSet>
#include <QTemporaryDir>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;

class LongLists : public RealInputMembers {
protected:
    // The web requests of a script the service had, oldest first.
    QList<QJsonObject> requestsOf(const QString &script) const {
        QList<QJsonObject> found;
        for (const QJsonObject &line : standIn->log())
            if (line.value("script") == script) found << line;
        return found;
    }
};

// Her own interest, clicked in the Community tab: more members share it than a search lists. The tab lists
// as many as were read and says how many, where the whole search was once refused and read as nobody.
TEST_F(LongLists, ASearchSharedByMoreMembersThanAreListedShowsThoseListed) {
    static constexpr qsizetype kMost = ReplyFieldBounds::kMostInterestMatches;
    ASSERT_NO_FATAL_FAILURE(
        startMembers({kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})}, {&kAlice},
                     [](StandInProcess &service) {
                         // Alice and Brian name it too (the service's own profiles).
                         ASSERT_TRUE(service.control(
                             {{"cmd", "crowdInterest"}, {"interest", "Music"}, {"members", kMost + 3}}));
                     }));
    ASSERT_TRUE(input->clickTab(main, QStringLiteral("Community")));
    const QString link = QStringLiteral("orvo://ShowInterest?Music");
    QRect where;
    ASSERT_TRUE(driven->waitFor([&] {
        where = input->locate({{"window", main}, {"view", "interestsWebView"}, {"link", link}});
        return !where.isEmpty();
    })) << "her interests show no link to Music: "
        << driven->read(main, QStringLiteral("interestsWebView"), QStringLiteral("plainText"))
               .value("value")
               .toString()
               .toStdString();
    ASSERT_TRUE(input->clickAt(where.center()));
    EXPECT_TRUE(driven->waitFor([&] { return text(QStringLiteral("statusTextField")) == "Interest: Music"; }))
        << text(QStringLiteral("statusTextField")).toStdString();
    const QString listed = QStringLiteral("%1 Users").arg(kMost);
    EXPECT_TRUE(driven->waitFor([&] { return text(QStringLiteral("onlineTextField")) == listed; }, 20000))
        << text(QStringLiteral("onlineTextField")).toStdString() << "\n"
        << driven->output().right(2000).toStdString();
    ASSERT_TRUE(input->click(main, QStringLiteral("listStyleButton")));
    const QJsonArray rows = driven->rows(main, QStringLiteral("directoryTableView"));
    EXPECT_EQ(rows.size(), kMost);
    QSet<QString> names;
    for (const QJsonValue &row : rows)
        names.insert(row.toObject().value("text").toString());
    EXPECT_TRUE(names.contains(kBrian.displayName));
    EXPECT_TRUE(names.contains(QStringLiteral("Music fan %1").arg(kMost - 2)));
    EXPECT_FALSE(names.contains(QStringLiteral("Music fan %1").arg(kMost - 1)));
    EXPECT_TRUE(driven->quit());
}

// Brian's profile names more interests than are read, and the service sends his picture after them: his
// profile window, opened from the Pals menu, shows his picture and his first interests.
TEST_F(LongLists, AProfileOfMoreInterestsThanAreReadShowsThePictureAfterThem) {
    static constexpr qsizetype kInterests = ReplyFieldBounds::kMostMemberInterests + 5;
    ASSERT_NO_FATAL_FAILURE(
        startMembers({kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})}, {&kAlice},
                     [](StandInProcess &service) {
                         QJsonArray interests;
                         for (qsizetype i = 1; i <= kInterests; ++i)
                             interests.append(QStringLiteral("Topic %1").arg(i));
                         ASSERT_TRUE(service.control(
                             {{"cmd", "editProfile"}, {"login", kBrian.login}, {"interests", interests}}));
                     }));
    ASSERT_TRUE(driven->waitFor([&] { return hasRow(kOutline, kBrian.displayName); }));
    ASSERT_TRUE(input->clickRow(main, kOutline, kBrian.displayName));
    ASSERT_TRUE(input->chooseFromMenu(main, QStringLiteral("Pals"), QStringLiteral("View Profile")));
    const QString window = profileWindow(kBrian);
    const auto interests = [&] {
        return driven->read(window, QStringLiteral("interestsView"), QStringLiteral("plainText"))
            .value("value")
            .toString();
    };
    ASSERT_TRUE(driven->waitFor([&] {
        return driven->hasWindow(window) && interests().contains(QLatin1String("Topic 100"));
    })) << interests().left(300).toStdString()
        << "\n"
        << driven->output().right(2000).toStdString();
    EXPECT_FALSE(interests().contains(QLatin1String("Topic 101")))
        << "a profile shows its first 100 interests";
    // His picture, not the notice of none.
    EXPECT_TRUE(driven->waitFor([&] {
        return !driven->read(window, QStringLiteral("messageLinkButton"), QStringLiteral("visible"))
                    .value("value")
                    .toBool();
    })) << text(QStringLiteral("messageLinkButton"), window).toStdString();
    QTemporaryDir scratch;
    const QString shot = scratch.filePath(QStringLiteral("profile.png"));
    ASSERT_TRUE(succeeded(
        driven->send({{"cmd", "screenshot"}, {"window", window}, {"widget", "imageView"}, {"path", shot}})));
    QSet<QRgb> colours;
    const QImage picture = QImage(shot).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 50) << "the picture's place shows " << colours.size() << " colours";
    EXPECT_TRUE(driven->quit());
}

// More quick messages wait for her than a list of them is read to: the program fetches those listed, then
// the rest, and her inbox holds each of them once.
TEST_F(LongLists, MoreMessagesWaitingThanAListIsReadToAllArriveOnce) {
    static constexpr qsizetype kWaiting = ReplyFieldBounds::kMostWaitingMessages + 5;
    ASSERT_NO_FATAL_FAILURE(startMembers({kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})},
                                         {&kAlice}, [](StandInProcess &service) {
                                             ASSERT_TRUE(service.control({{"cmd", "holdMessages"},
                                                                          {"from", kBrian.login},
                                                                          {"to", kAlice.login},
                                                                          {"count", kWaiting}}));
                                         }));
    ASSERT_TRUE(input->clickTab(main, QStringLiteral("Quick Messages")));
    const QString inbox = QStringLiteral("inboxTable");
    qsizetype shown = 0;
    EXPECT_TRUE(driven->waitFor(
        [&] {
            shown = driven->rows(main, inbox).size();
            return shown == kWaiting;
        },
        120000))
        << shown << " of " << kWaiting << " messages in the inbox";
    QHash<QString, int> fetched;
    for (const QJsonObject &request : requestsOf(QStringLiteral("retrieveQM")))
        ++fetched[request.value("fields").toObject().value("lngQMID").toString()];
    EXPECT_EQ(fetched.size(), kWaiting);
    for (auto it = fetched.cbegin(); it != fetched.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << "message " << it.key().toStdString() << " was fetched " << it.value()
                                 << " times";
    EXPECT_EQ(requestsOf(QStringLiteral("removeQM")).size(), kWaiting);
    EXPECT_GE(requestsOf(QStringLiteral("retrieveQMList")).size(), 2);
    EXPECT_TRUE(driven->quit());
}

} // namespace
