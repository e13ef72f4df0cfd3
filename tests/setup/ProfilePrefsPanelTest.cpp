// The Profile pane over the session's own profile record: the location's country and state, the length
// checks in their order, what counts as a change (and so goes to the service), and the pictures a new
// picture is stored as, read back by djpeg.
#include "setup/ProfilePrefsPanel.h"

#include "community/windows/ProfileLocation.h"
#include "community/windows/ProfileUtilities.h"
#include "media/windows/StillVideoView.h"
#include "platform/JPEGLimitEncoder.h"
#include "platform/NotificationCenter.h"
#include "protocols/ProfileNotifications.h"
#include "session/ProfileKeys.h"
#include "setup/PaneFixture.h"
#include "ui/TokenField.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

namespace keys = profilekeys;

// Same size and seed give the same picture. Every pixel is random and poorly compressible, with
// the top byte set to 0xff as Format_RGB32 requires.
QImage noise(QSize size, quint32 seed) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

// What djpeg reads of a JPEG: "width x height", or the reason it failed.
QString djpegSize(const QByteArray &jpeg) {
    // djpeg reads the JPEG from standard input and writes a PNM image. Any exit failure or a wait
    // beyond 60 seconds counts as a failure.
    QProcess tool;
    tool.start(QStringLiteral("djpeg"), {QStringLiteral("-pnm")});
    tool.write(jpeg);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return QStringLiteral("djpeg failed");
    // "P6\n<width> <height>\n255\n..."
    const QList<QByteArray> header = tool.readAllStandardOutput().split('\n');
    // The second header line holds "width height". For example, "160 120" becomes "160 x 120", and
    // output with fewer than two lines gives an empty string.
    return header.size() > 1 ? QString::fromLatin1(header[1]).replace(QLatin1Char(' '), QStringLiteral(" x "))
                             : QString();
}

class ProfilePane : public PaneFixture {
protected:
    // Every profile test starts logged in, with one shared record. The session and the test point
    // at the same map, so the test sees what the pane writes and can edit the record under a pane
    // already open.
    void SetUp() override {
        logIn();
        // User ID 1001 is the one the notification test treats as the member's own. "Canada -
        // Ontario" should split into the country pop-up and the state field.
        profile = std::make_shared<QVariantMap>(QVariantMap{{keys::userID, 1001},
                                                            {keys::enabled, true},
                                                            {"showRating", true},
                                                            {keys::age, 3},
                                                            {keys::gender, 1},
                                                            {keys::status, 0},
                                                            {keys::ethnicity, 0},
                                                            {keys::connectionType, 2},
                                                            {keys::location, "Canada - Ontario"},
                                                            {keys::hyperlink, "http://example.org"},
                                                            {keys::profileComment, "Hello there"},
                                                            {keys::interests, QStringList{"Chess", "Music"}},
                                                            {keys::reviewed, true},
                                                            {keys::approved, false}});
        session.setProfile(profile);
    }
    // Alerts left as top-level message boxes are deleted, so one test's alert cannot turn up in
    // another test's search.
    void TearDown() override {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(widget)) delete widget;
    }
    // Each upload request appends whether it carries a picture. Help requests record their key.
    std::unique_ptr<ProfilePrefsPanel> makePane() {
        auto pane = std::make_unique<ProfilePrefsPanel>(ProfilePrefsPanel::Collaborators{
            services(), nullptr, nullptr, [this](bool withImage) { uploads << withImage; },
            [this](const QString &key) { pages << key; }});
        pane->setupPreferenceData();
        return pane;
    }
    // Takes the last message box, so after several validations the newest alert decides.
    static QString alertTitle(ProfilePrefsPanel &pane) {
        const QList<QMessageBox *> boxes = pane.paneView()->findChildren<QMessageBox *>();
        return boxes.isEmpty() ? QString() : boxes.last()->windowTitle();
    }

    RecordPtr profile;
    QList<bool> uploads;
    QStringList pages;
};

} // namespace

// split cuts at the first " - " only when the text before it is a listed country. An unknown
// country gives item 0 with the whole text as the state, and a country alone gives an empty state.
TEST(ProfileLocationText, JoinsAndSplitsCountryAndState) {
    // Item 0 is the placeholder, so its index also stands for "no country".
    const QStringList countries{"No Entry", "Canada", "France"};
    const struct {
        QString location;
        ProfileLocation::Parts parts;
    } reads[] = {
        {"Canada - Ontario", {1, "Ontario"}},
        {"Atlantis - North", {0, "Atlantis - North"}},
        {"France", {2, ""}},
        {"No Entry", {0, ""}},
        {"Canada - Ontario - East", {1, "Ontario - East"}},
        {"Canada - a:b", {1, "a:b"}},
    };
    for (const auto &r : reads)
        EXPECT_EQ(ProfileLocation::split(r.location, countries), r.parts) << r.location.toStdString();
    // text joins country and state with " - ". With no state it gives the country alone, and for
    // item 0 it gives the state alone.
    EXPECT_EQ(ProfileLocation::text(1, "Canada", "Ontario", "No Entry"), "Canada - Ontario");
    EXPECT_EQ(ProfileLocation::text(1, "Canada", "", "No Entry"), "Canada");
    EXPECT_EQ(ProfileLocation::text(0, "No Entry", "Atlantis", "No Entry"), "Atlantis");
    // Item 0 with no state falls back to the placeholder text. When the placeholder is empty, the
    // result is empty too.
    EXPECT_EQ(ProfileLocation::text(0, "No Entry", "", "No Entry"), "No Entry");
    EXPECT_EQ(ProfileLocation::text(0, "No Entry", "", ""), "");
}

TEST_F(ProfilePane, FillsTheControlsAndReadsTheLocationBack) {
    auto pane = makePane();
    EXPECT_EQ(control<QComboBox>(*pane, "countryPopUp")->currentText(), "Canada");
    EXPECT_EQ(control<QLineEdit>(*pane, "stateField")->text(), "Ontario");
    EXPECT_EQ(control<QComboBox>(*pane, "agePopUp")->currentIndex(), 3);
    EXPECT_EQ(control<TokenField>(*pane, "interestsField")->tokens(), (QStringList{"Chess", "Music"}));
    // reviewed true shows the checkmark and approved false shows the X mark, which the marks
    // expose through their accessible names.
    EXPECT_EQ(control<QLabel>(*pane, "reviewedMark")->accessibleName(), "Checkmark");
    EXPECT_EQ(control<QLabel>(*pane, "approvedMark")->accessibleName(), "Xmark");
    EXPECT_FALSE(pane->pictureWell()->hasChanged());

    // No country and no state: the location is "No Entry", which reads back as item 0 with no state.
    control<QComboBox>(*pane, "countryPopUp")->setCurrentIndex(0);
    control<QLineEdit>(*pane, "stateField")->clear();
    ASSERT_TRUE(pane->validatePreferenceData());
    pane->savePreferenceData();
    EXPECT_EQ(profile->value(keys::location), "No Entry");
    auto again = makePane();
    EXPECT_EQ(control<QComboBox>(*again, "countryPopUp")->currentIndex(), 0);
    EXPECT_TRUE(control<QLineEdit>(*again, "stateField")->text().isEmpty());

    // An unknown country keeps the whole text in the state field, and saves it as it was.
    profile->insert(keys::location, "Atlantis - North: Deep");
    auto unknown = makePane();
    EXPECT_EQ(control<QComboBox>(*unknown, "countryPopUp")->currentIndex(), 0);
    EXPECT_EQ(control<QLineEdit>(*unknown, "stateField")->text(), "Atlantis - North: Deep");
    uploads.clear();
    unknown->savePreferenceData();
    EXPECT_EQ(profile->value(keys::location), "Atlantis - North: Deep");
    EXPECT_TRUE(uploads.isEmpty());
}

// The limits are 1024 for the homepage, 2000 for the comment and 75 for the state. Each row breaks
// the earlier limits too, so the alert title shows that the checks run homepage, then comment,
// then location.
TEST_F(ProfilePane, LengthLimitsInTheirOrder) {
    const struct {
        int homepage, comment, state;
        QString alert; // empty: valid
    } cases[] = {
        {1024, 2000, 75, {}},
        {1025, 2001, 76, "Invalid hyperlink"},
        {1024, 2001, 76, "Invalid profile comment"},
        {1024, 2000, 76, "Invalid location"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.homepage << " " << c.comment << " " << c.state);
        auto pane = makePane();
        auto *homepage = control<QLineEdit>(*pane, "homepageField");
        homepage->setValidator(nullptr); // the field's own limit would refuse the long text as typed
        homepage->setText(QString(c.homepage, QLatin1Char('h')));
        control<QTextEdit>(*pane, "commentView")->setPlainText(QString(c.comment, QLatin1Char('c')));
        // With the placeholder country the location is just the state text, so its length alone is
        // measured.
        control<QComboBox>(*pane, "countryPopUp")->setCurrentIndex(0);
        control<QLineEdit>(*pane, "stateField")->setText(QString(c.state, QLatin1Char('s')));
        EXPECT_EQ(pane->validatePreferenceData(), c.alert.isEmpty());
        EXPECT_EQ(alertTitle(*pane), c.alert);
    }
    // The field itself holds the homepage to its limit as it is typed.
    auto pane = makePane();
    auto *homepage = control<QLineEdit>(*pane, "homepageField");
    int position = 0;
    QString longer(1025, QLatin1Char('h'));
    // Checked on the field's own validator, so this limit works while typing, apart from the
    // save-time check.
    EXPECT_EQ(homepage->validator()->validate(longer, position), QValidator::Invalid);
}

TEST_F(ProfilePane, OnlyChangesGoToTheService) {
    {
        auto pane = makePane();
        pane->savePreferenceData();
        EXPECT_TRUE(uploads.isEmpty()) << "nothing changed";
    }
    {
        auto pane = makePane();
        // A reordered interest list counts as a change. It is uploaded without a picture and saved
        // in the new order.
        control<TokenField>(*pane, "interestsField")->setPlainText("Music, Chess");
        pane->savePreferenceData();
        EXPECT_EQ(uploads, QList<bool>{false});
        EXPECT_EQ(profile->value(keys::interests).toStringList(), (QStringList{"Music", "Chess"}));
    }
    uploads.clear();
    {
        auto pane = makePane();
        // Turning off a profile flag is also a change sent without a picture.
        control<QCheckBox>(*pane, "showRatingCheckbox")->setChecked(false);
        pane->savePreferenceData();
        EXPECT_EQ(uploads, QList<bool>{false});
        EXPECT_FALSE(profile->value("showRating").toBool());
    }
    uploads.clear();
    {
        // A new picture goes along, and the service has yet to review it.
        QTemporaryDir folder;
        const QString path = folder.filePath("big.png");
        ASSERT_TRUE(noise(QSize(640, 480), 7).save(path));
        auto pane = makePane();
        // A missing file fails to import and leaves the picture well unchanged, so a save after it
        // would send nothing new.
        EXPECT_FALSE(pane->importPictureFile(folder.filePath("missing.png")));
        EXPECT_FALSE(pane->pictureWell()->hasChanged());
        ASSERT_TRUE(pane->importPictureFile(path));
        pane->savePreferenceData();
        // A new picture is uploaded with the record. Both the reviewed and approved flags are
        // cleared until the service looks at it.
        EXPECT_EQ(uploads, QList<bool>{true});
        EXPECT_FALSE(profile->value(keys::reviewed).toBool());
        EXPECT_FALSE(profile->value(keys::approved).toBool());
        const QByteArray large = profile->value(keys::largeImage).toByteArray();
        const QByteArray small = profile->value(keys::smallImage).toByteArray();
        EXPECT_LE(large.size(), ProfilePrefsPanel::kMaxLargeBytes);
        EXPECT_LE(small.size(), ProfilePrefsPanel::kMaxSmallBytes);
        // The 640 by 480 source is stored at 160 by 120 and 80 by 60, keeping its 4:3 shape, each
        // within its byte limit.
        EXPECT_EQ(djpegSize(large), "160 x 120");
        EXPECT_EQ(djpegSize(small), "80 x 60");
    }
}

// Only a notification carrying the member's own user ID refreshes the marks from the shared
// record.
TEST_F(ProfilePane, TheServicesReviewOfTheOwnPictureShowsAsItComes) {
    auto pane = makePane();
    profile->insert(keys::approved, true);
    profile->remove(keys::reviewed);
    // Another member's news changes nothing; the own profile's sets both marks, an absent flag as false.
    NotificationCenter::defaultCenter().post(QLatin1String(kProfileNotification), nullptr,
                                             {{profilenotificationkeys::userID, 2002}});
    EXPECT_EQ(control<QLabel>(*pane, "approvedMark")->accessibleName(), "Xmark");
    NotificationCenter::defaultCenter().post(QLatin1String(kProfileNotification), nullptr,
                                             {{profilenotificationkeys::userID, 1001}});
    EXPECT_EQ(control<QLabel>(*pane, "approvedMark")->accessibleName(), "Checkmark");
    EXPECT_EQ(control<QLabel>(*pane, "reviewedMark")->accessibleName(), "Xmark");
}

// Without a session the controls are inert, validation passes and a save uploads nothing.
TEST_F(ProfilePane, InertWithoutASession) {
    session.setLoginState(LoginSession::NoSession);
    auto pane = makePane();
    EXPECT_FALSE(control<QComboBox>(*pane, "agePopUp")->isEnabled());
    EXPECT_TRUE(control<QTextEdit>(*pane, "commentView")->isReadOnly());
    EXPECT_TRUE(pane->validatePreferenceData());
    pane->savePreferenceData();
    EXPECT_TRUE(uploads.isEmpty());
}

TEST(JPEGLimit, WalksDownFromNinetyToTen) {
    // The encoder tries qualities from 90 down to 10 in steps of 10 and returns the first whose
    // bytes fit the limit.
    EXPECT_EQ(JPEGLimitEncoder::qualities(), (QList<int>{90, 80, 70, 60, 50, 40, 30, 20, 10}));
    // A flat picture fits at once; noise needs lower qualities, and the one above did not fit.
    QImage flat(160, 120, QImage::Format_RGB32);
    flat.fill(Qt::darkCyan);
    // The flat picture fits under 23999 bytes at the first quality, 90.
    const auto easy = JPEGLimitEncoder::encode(flat, QSize(160, 120), 23999);
    ASSERT_TRUE(easy);
    EXPECT_EQ(easy->quality, 90);
    const QImage hard = noise(QSize(160, 120), 3);
    const auto atNinety = JPEGLimitEncoder::encode(hard, QSize(160, 120), 1 << 20);
    ASSERT_TRUE(atNinety);
    EXPECT_EQ(atNinety->quality, 90);
    // The limit is one byte below the size at quality 90, so 90 just misses and 80 is the first to
    // fit. That is why its output is smaller.
    const auto walked = JPEGLimitEncoder::encode(hard, QSize(160, 120), atNinety->bytes.size() - 1);
    ASSERT_TRUE(walked);
    EXPECT_EQ(walked->quality, 80);
    EXPECT_LT(walked->bytes.size(), atNinety->bytes.size());
    // The picture encoded at the lower quality still decodes at full size. No quality gets the
    // noise under 100 bytes, so the encoder returns nothing.
    EXPECT_EQ(djpegSize(walked->bytes), "160 x 120");
    // Nothing fits: none.
    EXPECT_FALSE(JPEGLimitEncoder::encode(hard, QSize(160, 120), 100));
}
