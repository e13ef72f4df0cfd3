// The full-profile window offscreen over the profile cache of the test's own folder: what it asks the
// service for, how it fills itself from the text and picture records, its clock and state icon, and the
// profile it saves and prints, read back by odt2txt and pdftotext.
#include "community/windows/ProfileWindowController.h"

#include "platform/NotificationCenter.h"
#include "protocols/DTSNotifications.h"
#include "protocols/ProfileNotifications.h"
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "ui/DocumentPrinter.h"
#include "ui/SaveSheet.h"
#include "ui/WrappingTextView.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <optional>

namespace {

namespace keys = profilekeys;

// The signed-in member; windows for this ID show the own profile.
constexpr qint32 kOwnID = 1001;
constexpr qint32 kMemberID = 2002;

// One recorded host.retrieve call: whether the large picture and the text were asked for, and the
// cache IDs sent with them, empty when none.
struct Request {
    qint32 userID = 0;
    bool largePic = false;
    bool textData = false;
    QString largePicCacheID;
    QString textCacheID;
    bool operator==(const Request &) const = default;
};

// A 160 by 120 JPEG of one color, used as the large picture in records.
QByteArray jpeg(QColor color) {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// A full text record: state 'f', a UTC bias of 300 minutes, place 77, and one interest starting
// with '-' that the window leaves out.
QVariantMap textRecord(qint32 userID) {
    return {{keys::userID, userID},
            {keys::enabled, true},
            {keys::displayName, "Bea Tester"},
            {keys::location, "Canada - Ontario"},
            {keys::profileComment, "Sailing :) see www.example.org <b>not bold</b>"},
            {keys::hyperlink, "bea.example.net"},
            {keys::age, 3},
            {keys::gender, 2},
            {keys::userState, int('f')},
            {keys::userTimeUTCBias, 300},
            {keys::myPlaceID, 77},
            {keys::interests, QStringList{"Scuba Diving", "-hidden", "Chess"}},
            {keys::positiveRating, 1234},
            {keys::overallRating, 5678},
            {keys::ratingLevel, 12},
            {keys::dateUserCreated, QDateTime(QDate(2004, 3, 9), QTime(12, 0), Qt::UTC)}};
}

// A picture record with the given review flags and a red JPEG.
QVariantMap pictureRecord(qint32 userID, bool reviewed, bool approved) {
    return {{keys::userID, userID},
            {keys::enabled, true},
            {keys::reviewed, reviewed},
            {keys::approved, approved},
            {keys::largeImage, jpeg(Qt::red)}};
}

class ProfileWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.setUserName("own");
        session.setUserID(kOwnID);
        // The cache folder is emptied and a new cache opened on it, so each test starts with no
        // cached profiles.
        QDir(ProfileCache::getProfileCacheDirectory()).removeRecursively();
        startProgramCache();
    }
    void TearDown() override {
        // Windows are disposed before the cache they read from is destroyed.
        ProfileWindowController::dispose();
        profiles.reset();
    }
    // The program's cache, reading what the cache folder holds now.
    void startProgramCache() {
        // Reset first, so only one cache is alive on the folder when the new one reads it.
        profiles.reset();
        profiles.emplace(ProfileCache::getProfileCacheDirectory());
    }

    ProfileWindowController *open(qint32 userID) {
        ProfileWindowController::Host host;
        host.showInterest = [this](const QString &interest) { interests << interest; };
        host.enterMyPlace = [this](qint64 id) { places << id; };
        host.retrieve = [this](qint32 id, bool large, bool text, const QString &largeID,
                               const QString &textID) {
            requests.append({id, large, text, largeID, textID});
        };
        // The clock is the fixture's now, so tests move time by assigning to it.
        host.now = [this] { return now; };
        return ProfileWindowController::open(host,
                                             {userID, "Bea", "10.0.0.9", 2000, "10.0.0.9", false, false});
    }
    template <class T> static T *child(ProfileWindowController *window, const char *name) {
        T *found = window->window()->findChild<T *>(QLatin1String(name));
        if (!found) ADD_FAILURE() << "no " << name;
        return found;
    }
    // A label's text, or a text view's shown as one.
    static QString text(ProfileWindowController *window, const char *name) {
        const QWidget *field = child<QWidget>(window, name);
        // Reads the widget's "text" property; a missing widget gives an empty string.
        return field ? field->property("text").toString() : QString();
    }
    static bool shown(ProfileWindowController *window, const char *name) {
        QWidget *widget = child<QWidget>(window, name);
        // Uses isHidden, not isVisible, so the answer holds while the window itself is not shown
        // offscreen.
        return widget && !widget->isHidden();
    }

    LoginSession session;
    std::optional<ProfileCache> profiles;
    QStringList interests;
    QList<qint64> places;
    QList<Request> requests;
    // A fixed time of 17:05 UTC, which the clock test converts with a bias of 300 minutes.
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(17, 5, 0), Qt::UTC);
};

} // namespace

TEST_F(ProfileWindowTest, AsksForWhatTheCacheLacks) {
    // What earlier runs left: a profile of two days ago and one of an hour ago, each with its cache IDs.
    for (const auto &[userID, age] : {std::pair{3003, -2 * 86400}, std::pair{6006, -3600}}) {
        // A separate cache whose clock is set in the past writes each entry, so on disk one is two
        // days old and the other an hour old.
        const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(age);
        ProfileCache old(ProfileCache::getProfileCacheDirectory(), [then] { return then; });
        QVariantMap stale = textRecord(userID);
        stale.insert(keys::textCacheID, QStringLiteral("T%1").arg(userID));
        stale.insert(keys::picCacheID, QStringLiteral("P%1").arg(userID));
        stale.insert(keys::largeImage, jpeg(Qt::blue));
        old.addProfile(stale, true, false, true);
    }
    // The program's cache then reads those entries from the folder.
    startProgramCache();
    ProfileCache *cache = ProfileCache::sharedInstance();
    QVariantMap fresh = textRecord(4004);
    fresh.insert(keys::textCacheID, "T4");
    fresh.insert(keys::picCacheID, "P4");
    fresh.insert(keys::largeImage, jpeg(Qt::blue));
    cache->addProfile(fresh, true, false, true);
    QVariantMap noPictureID = textRecord(5005);
    noPictureID.insert(keys::largeImage, jpeg(Qt::blue));
    // Added without a picture cache ID.
    cache->addProfile(noPictureID, true, false, true);

    const struct {
        qint32 userID;
        Request expected;
    } cases[] = {
        {kMemberID, {kMemberID, true, true, {}, {}}}, // nothing cached
        {3003, {3003, true, true, "P3003", "T3003"}}, // both too old: their IDs go along
        {6006, {6006, true, true, {}, "T6006"}},      // the picture is kept but asked again
        {4004, {4004, false, false, {}, {}}},         // both fresh
        {5005, {5005, true, false, {}, {}}},          // a fresh picture without a cache ID
    };
    for (const auto &c : cases) {
        requests.clear();
        open(c.userID);
        // Opening asks the service exactly once, with the flags and IDs in the table.
        ASSERT_EQ(requests.size(), 1) << c.userID;
        EXPECT_EQ(requests.first(), c.expected) << c.userID;
    }
}

TEST_F(ProfileWindowTest, FillsFromTheRecordsAndFollowsTheCache) {
    ProfileWindowController *window = open(kMemberID);
    // Until the records arrive, the progress indicator shows and there is no place button.
    EXPECT_TRUE(shown(window, "progressIndicator"));
    EXPECT_FALSE(shown(window, "gotoMyPlaceButton"));
    EXPECT_EQ(window->window()->windowTitle(), "Profile - Bea");

    // The reply arrives in the cache; another member's record changes nothing.
    QVariantMap other = textRecord(9999);
    other.insert(keys::location, "Elsewhere");
    // The other member's record is added first; it must leave this window unchanged when the
    // notification for kMemberID arrives.
    ProfileCache::sharedInstance()->addProfile(other, false, false, true);
    ProfileCache::sharedInstance()->addProfile(textRecord(kMemberID), false, false, true);
    ProfileCache::sharedInstance()->addProfile(pictureRecord(kMemberID, true, true), true, false, false);
    // The notification names the member, and the window then reads the text and picture records
    // from the cache.
    NotificationCenter::defaultCenter().post(QLatin1String(kProfileNotification), nullptr,
                                             {{profilenotificationkeys::userID, kMemberID}});

    EXPECT_EQ(text(window, "nameTextField"), "Bea Tester");
    EXPECT_EQ(window->displayName(), "Bea Tester");
    EXPECT_EQ(text(window, "locationTextField"), "Canada - Ontario");
    // Ratings are written in the locale's number format.
    EXPECT_EQ(text(window, "positiveRatingTextField"), QLocale().toString(1234));
    EXPECT_EQ(text(window, "overallRatingTextField"), QLocale().toString(5678));
    EXPECT_FALSE(text(window, "memberSinceTextField").isEmpty());
    EXPECT_FALSE(shown(window, "progressIndicator"));
    EXPECT_FALSE(shown(window, "messageLinkButton"));
    const QColor middle = child<QLabel>(window, "imageView")->pixmap().toImage().pixelColor(80, 60);
    // The middle pixel is red, so the picture record was drawn.
    EXPECT_TRUE(middle.red() > 200 && middle.green() < 50) << middle.name().toStdString();
    // State 'f' shows the away icon, and presence checks start.
    EXPECT_EQ(child<QLabel>(window, "onlineStateImageView")->accessibleName(), "Pal-Away");
    EXPECT_TRUE(window->isPresenceTimerRunning());
    // The comment shows as typed: links live, markup not read.
    QTextEdit *comment = child<QTextEdit>(window, "commentTextView");
    EXPECT_TRUE(comment->toPlainText().contains("<b>not bold</b>"));
    EXPECT_TRUE(comment->toHtml().contains("http://www.example.org"));
    // Interests: the hidden one left out, a click searches.
    QTextEdit *interestsView = child<QTextEdit>(window, "interestsView");
    // Each interest becomes a ShowInterest link with the name as the query and spaces written as
    // +.
    EXPECT_TRUE(interestsView->toHtml().contains("orvo://ShowInterest?Scuba+Diving"));
    EXPECT_FALSE(interestsView->toPlainText().contains("hidden"));
    // Clicking the link calls host.showInterest with the decoded name.
    emit qobject_cast<QTextBrowser *>(interestsView)->anchorClicked(QUrl("orvo://ShowInterest?Scuba+Diving"));
    EXPECT_EQ(interests, QStringList{"Scuba Diving"});
    // The member's place.
    EXPECT_TRUE(shown(window, "gotoMyPlaceButton"));
    child<QPushButton>(window, "gotoMyPlaceButton")->click();
    EXPECT_EQ(places, QList<qint64>{77});

    // A presence answer for this member changes the icon; unknown letters show offline.
    NotificationCenter::defaultCenter().post(QLatin1String(kCheckUserNotification), nullptr,
                                             {{"userID", kMemberID}, {"state", 98}});
    EXPECT_EQ(child<QLabel>(window, "onlineStateImageView")->accessibleName(), "Pal-Offline");
}

TEST_F(ProfileWindowTest, PictureMessagesForOtherMembersButNotForOneself) {
    const struct {
        qint32 userID;
        bool reviewed, approved;
        QByteArray picture;
        QString message; // empty: the picture shows
    } cases[] = {
        {kMemberID, false, true, jpeg(Qt::red), "Picture Not Reviewed.\nClick Here for\nMore Info"},
        {kMemberID, true, false, jpeg(Qt::red), "Picture Not Approved.\nClick Here for\nMore Info"},
        {kMemberID, true, true, "not a picture", "No Picture Available.\nClick Here for\nMore Info"},
        {kMemberID, true, true, jpeg(Qt::red).left(300), "No Picture Available.\nClick Here for\nMore Info"},
        {kOwnID, false, false, jpeg(Qt::red), {}},
    };
    for (const auto &c : cases) {
        ProfileWindowController *window = open(c.userID);
        QVariantMap picture = pictureRecord(c.userID, c.reviewed, c.approved);
        picture.insert(keys::largeImage, c.picture);
        window->setupProfileImage(picture);
        QPushButton *link = child<QPushButton>(window, "messageLinkButton");
        // A hidden link counts as no message. The own profile shows its picture whatever its
        // review flags, and a cut JPEG counts as no picture, like text that is not a picture.
        EXPECT_EQ(link->isHidden() ? QString() : link->text(), c.message) << c.userID << c.reviewed;
        // The progress indicator goes away in every case.
        EXPECT_FALSE(shown(window, "progressIndicator"));
    }
}

TEST_F(ProfileWindowTest, OwnProfileHasNoPlaceButtonAndLiveRatings) {
    ProfileWindowController *window = open(kOwnID);
    window->setupProfile(textRecord(kOwnID));
    EXPECT_FALSE(shown(window, "gotoMyPlaceButton"));
    // The own profile has no place ID, whatever the record holds.
    EXPECT_FALSE(window->myPlaceID());
    QVariantMap rated = textRecord(kOwnID);
    rated.insert(keys::overallRating, 9);
    rated.insert(keys::positiveRating, 0);
    // A ratings change for the own member updates both fields at once.
    NotificationCenter::defaultCenter().post(QLatin1String(kRatingsHaveChangedNotification), nullptr, rated);
    EXPECT_EQ(text(window, "overallRatingTextField"), "9");
    EXPECT_EQ(text(window, "positiveRatingTextField"), "0");
}

TEST_F(ProfileWindowTest, DisabledProfileShowsOnlyItsRatingsAndLink) {
    ProfileWindowController *window = open(kMemberID);
    QVariantMap disabled = textRecord(kMemberID);
    disabled.insert(keys::enabled, false);
    window->setupProfile(disabled);
    // A disabled profile still shows its ratings and a message link, but its location, clock and
    // presence checks are left out.
    EXPECT_EQ(text(window, "overallRatingTextField"), QLocale().toString(5678));
    EXPECT_EQ(child<QPushButton>(window, "messageLinkButton")->text(),
              "Profile Not Enabled.\nClick Here for\nMore Info");
    EXPECT_TRUE(text(window, "locationTextField").isEmpty());
    EXPECT_FALSE(shown(window, "localTimeTextField"));
    EXPECT_FALSE(window->isClockRunning());
    EXPECT_FALSE(window->isPresenceTimerRunning());
}

TEST_F(ProfileWindowTest, LocalTimeFollowsTheBiasAndChangesOncePerMinute) {
    QProcess date;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // In TZ, "UTC+5" means five hours behind UTC, matching the bias of 300 minutes; LC_ALL=C fixes
    // the AM/PM and day names.
    environment.insert("TZ", "UTC+5");
    environment.insert("LC_ALL", "C");
    date.setProcessEnvironment(environment);
    date.start("date",
               {QStringLiteral("-d"), QStringLiteral("@%1").arg(now.toSecsSinceEpoch()), "+%I:%M %p %a"});
    ASSERT_TRUE(date.waitForFinished());
    const QString expected = QString::fromLatin1(date.readAllStandardOutput()).trimmed();
    // 17:05 UTC minus 300 minutes is 12:05 PM, and date and localTimeString must agree.
    EXPECT_EQ(expected, "12:05 PM Mon");
    EXPECT_EQ(ProfileWindowController::localTimeString(now, 300), expected);

    ProfileWindowController *window = open(kMemberID);
    QVariantMap profile = textRecord(kMemberID);
    window->setupProfile(profile);
    EXPECT_EQ(text(window, "localTimeTextField"), expected);
    EXPECT_TRUE(window->isClockRunning());
    now = now.addSecs(30);
    // timer() is called directly. After 30 s the minute has not turned, so the text stays; 30 s
    // more reach 17:06 UTC, shown as 12:06 PM.
    window->timer();
    EXPECT_EQ(text(window, "localTimeTextField"), expected);
    now = now.addSecs(30);
    window->timer();
    EXPECT_EQ(text(window, "localTimeTextField"), "12:06 PM Mon");

    // Without a bias no clock runs.
    ProfileWindowController *noBias = open(3003);
    profile.insert(keys::userID, 3003);
    profile.remove(keys::userTimeUTCBias);
    noBias->setupProfile(profile);
    // Without a bias the clock never starts, and its label stays hidden.
    EXPECT_FALSE(noBias->isClockRunning());
    EXPECT_FALSE(shown(noBias, "localTimeLabel"));
}

TEST_F(ProfileWindowTest, HomepageAndStateIconTables) {
    const struct {
        QString hyperlink, address;
    } homepages[] = {
        {"", "home"},
        {"bea.example.net", "http://bea.example.net"},
        {"https://bea.example.net/x", "https://bea.example.net/x"},
        {"HTTP://bea.example.net", "HTTP://bea.example.net"},
        {"javascript:alert(1)", "http://javascript:alert(1)"},
    };
    for (const auto &h : homepages) {
        const QString address = ProfileWindowController::homepageAddress(h.hyperlink);
        if (h.address == "home")
            EXPECT_TRUE(address.startsWith("http://") && address.endsWith("/")) << address.toStdString();
        else
            EXPECT_EQ(address, h.address);
    }
    // a and e show online, c and f away, d and g invisible, h and i do-not-disturb. b, other
    // letters and 0 show offline.
    const std::pair<char, const char *> states[] = {
        {'a', "Pal-Online"},    {'e', "Pal-Online"},    {'c', "Pal-Away"},         {'f', "Pal-Away"},
        {'d', "Pal-Invisible"}, {'g', "Pal-Invisible"}, {'h', "Pal-DoNotDisturb"}, {'i', "Pal-DoNotDisturb"},
        {'b', "Pal-Offline"},   {'z', "Pal-Offline"},   {0, "Pal-Offline"},
    };
    for (const auto &[code, image] : states)
        EXPECT_EQ(ProfileWindowController::stateImageName(code), image) << code;
}

TEST_F(ProfileWindowTest, SavedAndPrintedProfilesHoldItsTexts) {
    ProfileWindowController *window = open(kMemberID);
    window->setupProfile(textRecord(kMemberID));
    window->setupProfileImage(pictureRecord(kMemberID, true, true));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    const QString odt = folder.filePath("Bea.odt");
    // Saved as OpenDocument text and read back with odt2txt; the record's labels and texts must
    // appear in it.
    ASSERT_TRUE(window->saveProfileTo(odt));
    QProcess odt2txt;
    odt2txt.start("odt2txt", {odt});
    ASSERT_TRUE(odt2txt.waitForFinished());
    const QString saved = QString::fromUtf8(odt2txt.readAllStandardOutput());
    for (const char *expected : {"Bea Tester", "Location:", "Canada - Ontario", "Rating:", "Sailing"})
        EXPECT_TRUE(saved.contains(QLatin1String(expected))) << expected << "\n" << saved.toStdString();
    // A folder that is not there: nothing written, the member told.
    EXPECT_FALSE(window->saveProfileTo(folder.filePath("missing/Bea.odt")));
    EXPECT_FALSE(QFile::exists(folder.filePath("missing/Bea.odt")));

    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath("Bea.pdf"));
    // Printed to a PDF file and read back with pdftotext, where - sends the text to standard
    // output.
    ASSERT_TRUE(DocumentPrinter::print(*window->convertToAttributedString(), &printer));
    QProcess pdftotext;
    pdftotext.start("pdftotext", {folder.filePath("Bea.pdf"), "-"});
    ASSERT_TRUE(pdftotext.waitForFinished());
    const QString printed = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(printed.contains("Bea Tester")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("Canada - Ontario")) << printed.toStdString();
}

TEST_F(ProfileWindowTest, EachRequestOpensAWindowThatClosesOnItsOwn) {
    ProfileWindowController *first = open(kMemberID);
    // Each open makes its own window, even for the same member.
    ProfileWindowController *second = open(kMemberID);
    ASSERT_EQ(ProfileWindowController::windows().size(), 2u);
    // Closing a window removes it from windows(), leaving the second.
    first->window()->close();
    ASSERT_EQ(ProfileWindowController::windows().size(), 1u);
    EXPECT_EQ(ProfileWindowController::windows().front(), second);
    // The menus: only saving and printing.
    QAction save;
    save.setObjectName("saveDocumentAs:");
    QAction message;
    message.setObjectName("sendQuickMessage:");
    // validateMenuItem goes by the action's object name.
    EXPECT_TRUE(second->validateMenuItem(save));
    EXPECT_FALSE(second->validateMenuItem(message));
}

TEST_F(ProfileWindowTest, SavePanelOffersTheNameAsAFileInTheFolderShown) {
    ProfileWindowController *window = open(kMemberID);
    QVariantMap record = textRecord(kMemberID);
    // A display name with path parts and a line break.
    record.insert(keys::displayName, "../../.config/autostart/Bea\r\nTester");
    window->setupProfile(record);
    window->saveDocumentAs();
    auto *panel = window->window()->findChild<QFileDialog *>("saveProfileDialog");
    ASSERT_NE(panel, nullptr);
    const QStringList chosen = panel->selectedFiles();
    ASSERT_EQ(chosen.size(), 1);
    const QFileInfo file(chosen.first());
    // The slashes don't survive into the file name, the CR LF pair becomes one space, and .odt is
    // added, so the file stays in the folder shown.
    EXPECT_EQ(file.fileName(), "-..-.config-autostart-Bea Tester.odt");
    // In the member's documents folder, not wherever the program was started.
    EXPECT_EQ(file.absolutePath(), QDir(SaveSheet::folder()).absolutePath());
    panel->close();
}

TEST_F(ProfileWindowTest, CommentIsShownUpToTheServicesLimit) {
    // Each emoticon and address is marked in the shown text; a service sending far more than its own
    // limit would keep the window from answering for minutes.
    const QString unit = QStringLiteral(":) www.example.com ");
    // The unit repeated and cut at kMaxCommentCharacters, so exactly the limit.
    const QString full = unit.repeated(200).left(ProfileWindowController::kMaxCommentCharacters);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        QString comment, shown;
    } cases[] = {
        {full, full},
        {unit.repeated(50000), full},
        {QString(ProfileWindowController::kMaxCommentCharacters - 1, QLatin1Char('a')) + emoji,
         QString(ProfileWindowController::kMaxCommentCharacters - 1, QLatin1Char('a'))},
    };
    // A comment at the limit shows whole, and a far longer one shows the same first
    // kMaxCommentCharacters characters. With the emoji placed right at the limit, it is dropped
    // whole and only the a's show.
    for (const auto &c : cases) {
        ProfileWindowController *window = open(kMemberID);
        QVariantMap record = textRecord(kMemberID);
        record.insert(keys::profileComment, c.comment);
        window->setupProfile(record);
        auto *view = child<QTextEdit>(window, "commentTextView");
        ASSERT_NE(view, nullptr);
        // Each emoticon shows as an object replacement character; turning them back into :) lets
        // the shown text be compared with the one sent.
        const QString shown =
            view->toPlainText().replace(QChar::ObjectReplacementCharacter, QStringLiteral(":)"));
        EXPECT_EQ(shown, c.shown);
        // Each window is closed, so the next case opens a fresh one.
        window->window()->close();
    }
}

// At 13 points, a location of 80 characters shows whole in the window at the size it opens at (on a few
// lines if it must), and a longer one is cut with the whole in its tool tip; the member can select and copy
// it.
TEST_F(ProfileWindowTest, ALocationShowsWholeOrWithItsTipAndCanBeCopied) {
    const QFont usual = QApplication::font();
    QFont large = usual;
    large.setPointSizeF(13);
    // The whole application uses 13 points for this test and gets its font back at the end.
    QApplication::setFont(large);
    // 80 characters, the country first as the profile pane writes it.
    const QString ordinary =
        QStringLiteral("United Kingdom of Great Britain and Northern Ireland - Cumbria & Westmorland, UK");
    const struct {
        const char *what;
        QString location;
        bool cut;
    } cases[] = {
        {"an ordinary location", ordinary, false},
        {"one of 300 characters", QStringLiteral("Somewhere ").repeated(30), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProfileWindowController *window = open(kMemberID);
        QVariantMap record = textRecord(kMemberID);
        record.insert(keys::location, c.location);
        window->setupProfile(record);
        // As it opens on a screen of 1024 by 768 (where a window opens at most two thirds of the screen
        // wide), whatever the test's screen.
        QWidget *shown = window->window();
        // 1024 * 2 / 3 is 682 in integer arithmetic; the window takes its own size hint, up to
        // that.
        const int width = std::min(shown->sizeHint().width(), 1024 * 2 / 3);
        // The height comes from heightForWidth when the layout gives one above 0; otherwise it
        // stays as it is.
        shown->resize(width,
                      shown->heightForWidth(width) > 0 ? shown->heightForWidth(width) : shown->height());
        shown->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        auto *field = child<WrappingTextView>(window, "locationTextField");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->isCut(), c.cut) << field->width() << " px";
        // The field is never taller than kMostLines lines, with one pixel allowed for rounding.
        EXPECT_LE(field->height(), WrappingTextView::kMostLines * field->fontMetrics().lineSpacing() + 1);
        QTextDocument tip;
        tip.setHtml(field->toolTip());
        // Read as HTML, the tip holds the whole location once its zero-width spaces are dropped
        // when the text is cut, and is empty otherwise.
        EXPECT_EQ(tip.toPlainText().remove(QChar(0x200B)), c.cut ? c.location : QString());
        field->selectAll();
        field->copy();
        // Select all and copy give the whole location, cut or not.
        EXPECT_EQ(QApplication::clipboard()->text(), c.location);
        window->window()->close();
    }
    QApplication::setFont(usual);
}
