// Member pictures in the community pane's views: hostile pictures (a few hundred bytes claiming an outsize
// picture, large pictures of noise, damaged ones) cost the program little and are decoded once per picture
// however often the views draw them; pictures show whole, and the cards' texts read on a light and a dark
// list.
#include "community/windows/CommunityController.h"

#include "community/windows/DetailedDirectoryCell.h"
#include "community/windows/GalleryDirectoryCell.h"
#include "community/windows/GalleryDirectoryDataItem.h"
#include "community/windows/MemberPicture.h"
#include "community/windows/MiniProfileController.h"
#include "community/windows/ProfileUtilities.h"
#include "platform/HTTPClient.h"
#include "platform/NotificationCenter.h"
#include "platform/PictureReader.h"
#include "platform/UserDefaults.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/ProfileNotifications.h"
#include "protocols/QBSNotifications.h"
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "support/HostilePictures.h"
#include "support/ManualClock.h"
#include "support/ProcessMemory.h"
#include "support/TextContrast.h"
#include "ui/SystemFonts.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace hostilepictures;

namespace {

QImage plain(QSize size, Qt::GlobalColor colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// The pane over a profile cache that holds every member's profile, fresh, so that nothing is asked of
// the service.
class MemberPictureViews : public ::testing::Test {
protected:
    void SetUp() override {
        session.setUserName("alice");
        session.setUserID(1);
        community = std::make_unique<CommunityController>(CommunityController::Host{
            [](qint32, const QString &, QWidget *) {}, [] {}, [] {}, clock.timers()});
        view = community->view();
        view->resize(1400, 1000);
        view->show();
        community->setWindow(view);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        // With a list, even an empty one, the style can change.
        session.setDirectoryUsers(std::make_shared<RecordList>());
    }
    void TearDown() override { community.reset(); }

    // Members from firstID on, each with this picture as both of its pictures, in the cache and listed.
    void listMembers(qint32 firstID, int count, const QByteArray &picture) {
        auto users = std::make_shared<RecordList>();
        for (qint32 id = firstID; id < firstID + count; ++id) {
            const QString name = QStringLiteral("Member %1").arg(id);
            profiles.addProfile({{profilekeys::userID, id},
                                 {profilekeys::enabled, true},
                                 {profilekeys::reviewed, true},
                                 {profilekeys::approved, true},
                                 {profilekeys::picCacheID, QStringLiteral("p%1").arg(id)},
                                 {profilekeys::largeImage, picture},
                                 {profilekeys::smallImage, picture},
                                 {profilekeys::displayName, name},
                                 {profilekeys::age, 3},
                                 {profilekeys::gender, 1}},
                                true, true, true);
            users->append({{"userID", id}, {"name", name}, {"state", int('a')}, {"stateSort", 2}});
        }
        session.setDirectoryUsers(users);
        NotificationCenter::defaultCenter().post(QLatin1String(kReloadDirectoryUsersNotification));
    }
    void showStyle(const char *button) {
        view->findChild<QPushButton *>(QLatin1String(button))->click();
        QApplication::processEvents();
    }
    QListView *gallery() const { return view->findChild<QListView *>(QStringLiteral("galleryViewBrowser")); }
    // Draws the pane and asks the gallery for every member's picture, as a scroll through it would.
    void drawEverything() {
        (void)view->grab();
        QAbstractItemModel *model = gallery()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            (void)model->data(model->index(row, 0), Qt::DecorationRole);
    }
    static void announce(qint32 userID) {
        NotificationCenter::defaultCenter().post(QLatin1String(kProfileNotification), nullptr,
                                                 {{profilenotificationkeys::userID, userID}});
    }

    LoginSession session;
    QTemporaryDir folder;
    ProfileCache profiles{folder.path()};
    ASPScriptsController scripts{
        {.session = session, .http = *HTTPClient::sharedInstance(), .profiles = &profiles}};
    // The pane's waits run when the test moves this clock.
    ManualClock clock;
    std::unique_ptr<CommunityController> community;
    QWidget *view = nullptr;
};

} // namespace

TEST_F(MemberPictureViews, HostilePicturesCostLittleAndAreDecodedOncePerPicture) {
    const QByteArray damaged = jpegOf(noise({160, 120}, 7));
    const struct {
        const char *name;
        QByteArray picture;
        bool showsLarge, showsSmall; // where a large and where a small member picture is expected
    } cases[] = {
        {"a header-only JPEG claiming 4096 x 4096", jpegClaiming({4096, 4096}), false, false},
        {"a header-only JPEG claiming 2048 x 2048", jpegClaiming({2048, 2048}), false, false},
        {"a header-only JPEG claiming 320 x 240", jpegClaiming({320, 240}), true, false},
        {"a picture of noise of 320 x 240", jpegOf(noise({320, 240}, 3), 100), true, false},
        {"a damaged picture of 160 x 120", damaged.left(damaged.size() / 2), true, true},
        {"no picture at all", QByteArray("not a picture"), false, false},
    };
    constexpr int kMembers = 12;
    const QPixmap holder = GalleryDirectoryDataItem::imageNamed(QStringLiteral("profile_holder"));
    qint32 firstID = 5000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        firstID += 100;
        // The list draws no pictures.
        showStyle("listStyleButton");
        const qint64 heapBefore = processmemory::heapInUseBytes();
        const quint64 readBefore = PictureReader::picturesRead();

        // The gallery: every member's large picture, once, however often it is drawn or arrives again.
        listMembers(firstID, kMembers, c.picture);
        showStyle("galleryStyleButton");
        drawEverything();
        EXPECT_EQ(PictureReader::picturesRead() - readBefore, quint64(kMembers));
        for (qint32 id = firstID; id < firstID + kMembers; ++id)
            announce(id);
        clock.advance(std::chrono::milliseconds(CommunityController::kFetchDelayMs)); // the coalesced redraw
        drawEverything();
        EXPECT_EQ(PictureReader::picturesRead() - readBefore, quint64(kMembers));
        const QPixmap first = gallery()->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>();
        EXPECT_EQ(first.cacheKey() != holder.cacheKey(), c.showsLarge);
        EXPECT_LE(first.width(), MemberPicture::kLargeSize.width());

        // The cards: the small pictures of the page, once, however often the page is drawn.
        const quint64 cardsBefore = PictureReader::picturesRead();
        showStyle("detailedStyleButton");
        for (int i = 0; i < 3; ++i)
            (void)view->grab();
        EXPECT_EQ(PictureReader::picturesRead() - cardsBefore, 5u);

        // The card of one member: once, whichever profiles arrive after.
        MiniProfileController &card = community->miniProfile();
        const quint64 cardBefore = PictureReader::picturesRead();
        card.setupForUser(firstID + 1, QStringLiteral("Member"), QString(), 2000, QString(), false, false);
        for (qint32 id = firstID; id < firstID + 4; ++id)
            announce(id);
        EXPECT_EQ(PictureReader::picturesRead() - cardBefore, 1u);
        const auto *notice =
            card.view()->findChild<QPushButton *>(QStringLiteral("miniProfileMessageLinkButton"));
        EXPECT_EQ(notice->isVisibleTo(card.view()), !c.showsSmall) << notice->text().toStdString();

        // What the pane holds on to is nothing like what the pictures claim (12 of 64 MB each).
        if (processmemory::available()) {
            EXPECT_LT(processmemory::heapInUseBytes() - heapBefore, qint64(24) << 20);
        }
        // And it answers: it draws.
        EXPECT_FALSE(view->grab().isNull());
    }
}

// A member's picture in the gallery: every pixel of it, and the name on a line of its own beneath.
TEST_F(MemberPictureViews, TheGalleryShowsThePictureWholeWithTheNameBeneath) {
    QImage picture = plain(MemberPicture::kLargeSize, Qt::blue);
    {
        QPainter paint(&picture);
        paint.setPen(QPen(Qt::red, 6));
        paint.drawRect(picture.rect().adjusted(3, 3, -3, -3));
    }
    showStyle("galleryStyleButton");
    listMembers(7001, 1, jpegOf(picture, 100));
    QApplication::processEvents();
    const QImage shot = gallery()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(folder.filePath(QStringLiteral("gallery.png")));

    const auto isRed = [](QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; };
    QRect red;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (isRed(shot.pixelColor(x, y))) red |= QRect(x, y, 1, 1);
    ASSERT_FALSE(red.isEmpty()) << "no picture drawn";
    EXPECT_EQ(red.size(), MemberPicture::kLargeSize);
    // Nothing is drawn over the picture: inside it every pixel is the frame's red or the middle's blue.
    int grey = 0;
    for (int y = red.top(); y <= red.bottom(); ++y)
        for (int x = red.left(); x <= red.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            grey += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) < 40;
        }
    EXPECT_LT(grey, 5) << "text or background drawn over the picture";
    // The name is drawn below it.
    const QColor base = gallery()->palette().color(QPalette::Base);
    const QRect below(red.left(), red.bottom() + 1, red.width(), gallery()->fontMetrics().height() + 8);
    EXPECT_GE(textcontrast::strongest(shot, below, base), 4.5);
}

// The cards' texts in the list's own colours: they read on a light list and on a dark one.
TEST_F(MemberPictureViews, TheCardsTextsReadOnALightAndADarkList) {
    DetailedDirectoryCell cell({[](qint32) {
                                    return std::optional<QVariantMap>({{profilekeys::userID, 9},
                                                                       {profilekeys::age, 3},
                                                                       {profilekeys::gender, 1}});
                                },
                                [](qint32) { return std::optional<QVariantMap>(); }});
    const QVariantMap record{{"userID", 9}, {"name", "Nora"}, {"location", "Harbour"}, {"state", int('a')}};
    const QString ageGender = ProfileUtilities::stringForAge(3, 1);
    ASSERT_FALSE(ageGender.isEmpty());
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    const struct {
        const char *name;
        QPalette palette;
    } palettes[] = {{"light", QApplication::palette()}, {"dark", dark}};
    for (const auto &p : palettes) {
        SCOPED_TRACE(p.name);
        const QRect frame(0, 0, 600, DetailedDirectoryCell::kRowHeight);
        QImage shot(frame.size(), QImage::Format_RGB32);
        const QColor base = p.palette.color(QPalette::Base);
        shot.fill(base);
        {
            QPainter painter(&shot);
            cell.drawWithFrame(painter, frame, record, false, p.palette);
        }
        shot.save(folder.filePath(QStringLiteral("card-%1.png").arg(QLatin1String(p.name))));
        const DetailedDirectoryCell::Layout at = DetailedDirectoryCell::layout(
            frame, QFontMetrics(systemfonts::smallSystemFont()),
            QFontMetrics(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize())),
            {"Nora", ageGender, "Harbour", QString()});
        for (const QRect &text : {at.name, at.ageGender, at.location})
            EXPECT_GE(textcontrast::strongest(shot, text, base), 4.5);
    }
}

// The cards give their texts the room they need, up to the rating at the right, also in a larger font.
TEST(DetailedDirectoryCell, TextsGetTheRoomTheyNeedBesideTheRating) {
    QFont small = systemfonts::smallSystemFont();
    small.setPointSizeF(small.pointSizeF() + 1);
    QFont bold = small;
    bold.setBold(true);
    const QFontMetrics smallMetrics(small), boldMetrics(bold);
    const DetailedDirectoryCell::Texts texts{"Annabelle Whitfield-Ramsey", "Male, 30-39 years old",
                                             "United Kingdom - Yorkshire", "Looking for chess partners"};
    for (const int width : {380, 480, 600}) {
        SCOPED_TRACE(width);
        const QRect frame(0, 40, width, 75);
        const DetailedDirectoryCell::Layout at =
            DetailedDirectoryCell::layout(frame, smallMetrics, boldMetrics, texts);
        EXPECT_GE(at.ageGender.width(), smallMetrics.horizontalAdvance(texts.ageGender));
        EXPECT_GE(at.location.width(), smallMetrics.horizontalAdvance(texts.location));
        // Clear of the rating's picture and number, and of each other.
        EXPECT_LT(at.ageGender.right(), at.rating.x());
        EXPECT_LT(at.location.right(), at.rating.x());
        EXPECT_LT(at.ageGender.right(), at.overallRating.left());
        EXPECT_FALSE(at.name.intersects(at.comment));
        EXPECT_FALSE(at.ageGender.intersects(at.location));
        // Every line is as tall as its font, and the card holds them all.
        EXPECT_GE(at.lineHeight, smallMetrics.height());
        EXPECT_GE(frame.y() + at.height, at.interests.bottom());
    }
    // Where the card is wide enough the name shows whole beside the comment.
    const DetailedDirectoryCell::Layout wide =
        DetailedDirectoryCell::layout(QRect(0, 0, 760, 75), smallMetrics, boldMetrics, texts);
    EXPECT_GE(wide.name.width(), boldMetrics.horizontalAdvance(texts.name));
}
