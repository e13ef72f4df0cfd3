// The MyPlace room offscreen: entering a place with the room password from the test keyring (written by
// secret-tool), typed in the sheet or refused; the owner's card by the owner's state; the recent places;
// and what it shows of a place's name, link, picture and clip, broken ones included.
#include "community/windows/MyPlaceController.h"

#include "community/IRCEvent.h"
#include "community/windows/MyPlaceDataSource.h"
#include "media/AudioPlayer.h"
#include "media/GSMAudioCodec.h"
#include "media/ToneAnalysis.h"
#include "platform/ImageConversions.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/voicekit/ExternalAudioDeviceModule.h"
#include "platform/windows/ActionResponder.h"
#include "platform/windows/ActionRouter.h"
#include "protocols/DTSNotifications.h"
#include "session/LoginSession.h"
#include "support/KeyChainWaits.h"
#include "ui/EmoticonWindowController.h"
#include "ui/HyperlinkButton.h"
#include "ui/ReadableColors.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The signed-in member's ID, also the ID of the session's own place. So a place with this ID is
// the member's own (isMyMyPlace, the Goto my MyPlace entry).
constexpr qint32 kOwnID = 1001;
// The owner of every place built by place(). Once the member is let in, the room is named after
// this ID as text, "2002".
constexpr qint32 kOwnerID = 2002;

// True only when the session bus is reachable and the Secret Service name is registered on it.
// Without it the keyring test skips instead of failing.
bool secretServiceRunning() {
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

// Another program's item in the keyring, as secret-tool stores it.
bool toolStore(const QString &account, const QByteArray &password) {
    // secret-tool reads the secret from standard input, so the password is written and the channel
    // closed. The item carries service=MyPlace and account=<account>, the same pair
    // keychainwaits::lookup and remove are given.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=test"), QStringLiteral("service"),
                QStringLiteral("MyPlace"), QStringLiteral("account"), account});
    // Each wait allows 60 s. A tool that never starts, or exits nonzero, gives false, and the
    // caller's ASSERT stops the test.
    if (!tool.waitForStarted(60000)) return false;
    tool.write(password);
    tool.closeWriteChannel();
    return tool.waitForFinished(60000) && tool.exitCode() == 0;
}

// Encodes a 160 by 120 picture of one color as JPEG at quality 90, after passing it through
// imageconversions::flippedColorspace. The red-place test expects the room to show the first color
// again in the middle pixel.
QByteArray storedPicture(QColor color) {
    QImage image(160, 120, QImage::Format_RGB888);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imageconversions::flippedColorspace(image).save(&buffer, "JPEG", 90);
    return bytes;
}

// One recorded call of host.authenticate: the place ID and the password, which is absent when the
// room sent none. The defaulted == lets whole lists of calls be compared.
struct Authentication {
    qint64 id = 0;
    std::optional<QString> password;
    bool operator==(const Authentication &) const = default;
};

class MyPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid in the user name and in the account keeps one test process's session and keyring
        // item apart from another's running at the same time.
        session.setUserName(QStringLiteral("own%1").arg(QCoreApplication::applicationPid()));
        session.setUserID(kOwnID);
        session.setDisplayName("Own");
        session.setMyPlace(std::make_shared<QVariantMap>(QVariantMap{{"id", kOwnID}, {"name", "Own Place"}}));
        // The account lies in 700000..799999; pid 12345 gives "712345". The keyring test also uses
        // it as the place ID.
        account = QStringLiteral("%1").arg(700000 + QCoreApplication::applicationPid() % 100000);
    }
    void TearDown() override {
        // The room goes first, then the keyring item. The item is removed only when makeRoom(true)
        // set up a keyring, whether or not the test stored one.
        room.reset();
        if (keyChain) keychainwaits::remove(*keyChain, "MyPlace", account);
    }
    void makeRoom(bool withKeyChain) {
        // Each host callback only appends to the fixture's lists, so tests see what the room asked
        // for without a service. With withKeyChain false the host has no keyring, and a protected
        // place entered with no password shows the sheet.
        MyPlaceController::Host host;
        if (withKeyChain) {
            keyChain = KeyChain::defaultKeyChain();
            host.keyChain = keyChain;
        }
        host.authenticate = [this](qint64 id, const std::optional<QString> &password) {
            authentications.append({id, password});
        };
        host.retrieve = [this](qint64 id) { retrieved << id; };
        host.checkUser = [this](qint32 id) { checked << id; };
        host.playClip = [this](const QByteArray &clip) { clips << clip; };
        room = std::make_unique<MyPlaceController>(host);
        room->showWindow();
    }
    QVariantMap place(qint64 id, bool protectedByPassword) const {
        // A place owned by kOwnerID with no picture, clip, link or enabled flags; tests insert
        // those keys when they need them.
        return {{"id", id},
                {"name", "Bea's Cove"},
                {"ownerID", kOwnerID},
                {"ownerDisplayName", "Bea"},
                {"welcomeMessage", "Welcome aboard"},
                {"passwordEnabled", protectedByPassword}};
    }
    template <class T> T *child(const char *name) {
        // Looks the widget up by object name under the room's window. A missing one records a
        // failure, and null is returned.
        T *found = room->window()->findChild<T *>(QLatin1String(name));
        if (!found) ADD_FAILURE() << "no " << name;
        return found;
    }
    bool sheetShown() {
        // Waits up to 30 s for the sheet rather than checking once. The keyring answer comes after
        // the call that asked for it, as the first test's wait for authentications also shows.
        return QTest::qWaitFor([&] { return room->isPasswordSheetShown(); }, 30000);
    }

    LoginSession session;
    // Set only by makeRoom(true); TearDown uses it to remove the test's item.
    std::optional<KeyChain> keyChain;
    QString account;
    std::unique_ptr<MyPlaceController> room;
    // Filled by the host callbacks, in call order.
    QList<Authentication> authentications;
    QList<qint64> retrieved;
    QList<qint32> checked;
    QList<QByteArray> clips;
};

} // namespace

TEST_F(MyPlaceTest, EnteringAProtectedPlaceUsesTheKeyringOrAsks) {
    if (!secretServiceRunning()) GTEST_SKIP() << "no org.freedesktop.secrets on the session bus";
    makeRoom(true);
    ASSERT_TRUE(keyChain);
    // The place ID is the account number, so the item toolStore writes is the one the room looks
    // up for this place.
    const qint64 id = account.toLongLong();

    // A password in the keyring goes straight to the service.
    ASSERT_TRUE(toolStore(account, "sesame"));
    room->setMyPlace(place(id, true));
    room->enterMyPlace(std::nullopt);
    // The keyring answer arrives later, so the test polls before reading the first call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !authentications.isEmpty(); }, 30000));
    EXPECT_EQ(authentications.first(), (Authentication{id, QStringLiteral("sesame")}));
    EXPECT_FALSE(room->isPasswordSheetShown());

    // Refused (112): the sheet, emptied, the box ticked; the typed password is kept and sent.
    room->handleAuthentiationFailure();
    ASSERT_TRUE(sheetShown());
    // The field starts empty and the save box ticked, so accepting both sends the typed password
    // and writes it to the keyring.
    auto *field = child<QLineEdit>("passwordField");
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(child<QCheckBox>("savePasswordCheckbox")->isChecked());
    field->setText("open sesame");
    room->acceptPassword();
    EXPECT_FALSE(room->isPasswordSheetShown());
    EXPECT_EQ(authentications.last(), (Authentication{id, QStringLiteral("open sesame")}));
    // The keyring now holds the typed password in place of the one secret-tool stored.
    EXPECT_EQ(keychainwaits::lookup(*keyChain, "MyPlace", account), QStringLiteral("open sesame"));

    // Saving an empty password removes the item; with none kept the sheet opens.
    room->handleAuthentiationFailure();
    ASSERT_TRUE(sheetShown());
    // Accepting with the field left empty removes the item, so the lookup afterwards finds
    // nothing.
    room->acceptPassword();
    EXPECT_EQ(keychainwaits::lookup(*keyChain, "MyPlace", account), QString());
    authentications.clear();
    // With no item left, entering asks through the sheet and sends nothing until the member
    // answers. Cancelling sends nothing either.
    room->enterMyPlace(std::nullopt);
    ASSERT_TRUE(sheetShown());
    EXPECT_TRUE(authentications.isEmpty());
    room->cancelPassword();
    EXPECT_FALSE(room->isPasswordSheetShown());
    EXPECT_TRUE(authentications.isEmpty());
    // Other refusals are the web service's alerts: the room still shows no place.
    EXPECT_FALSE(room->isShowingPlace());
}

TEST_F(MyPlaceTest, OpenPlacesAndPasswordsGivenGoStraightIn) {
    makeRoom(false);
    // An open place is sent with no password, and a given password is passed through unchanged;
    // neither needs a keyring.
    room->setMyPlace(place(55, false));
    room->enterMyPlace(std::nullopt);
    room->setMyPlace(place(56, true));
    room->enterMyPlace(QStringLiteral("given"));
    EXPECT_EQ(authentications, (QList<Authentication>{{55, std::nullopt}, {56, QStringLiteral("given")}}));
    // Without a keyring a protected place asks.
    room->enterMyPlace(std::nullopt);
    EXPECT_TRUE(room->isPasswordSheetShown());
}

TEST_F(MyPlaceTest, AnOtherMembersPlaceShowsItsOwnerAndPlaysTheClip) {
    makeRoom(false);
    // Two blocks of ten GSM frames. In the place's audio they are followed by 17 more bytes, less
    // than a block.
    const QByteArray clip(2 * 10 * GSMAudioCodec::kGSMFrameBytes, '\x11');
    QVariantMap visited = place(55, false);
    visited.insert("image", storedPicture(QColor(200, 30, 30)));
    visited.insert("audio", clip + QByteArray(17, '\x22')); // a clip cut short after its second block
    room->setMyPlace(visited);
    room->enterMyPlace(std::nullopt);
    room->handleAuthentiationSuccess("token");
    EXPECT_TRUE(room->isShowingPlace());
    // The room is named after the owner's ID, and the token from the service becomes the room
    // password.
    EXPECT_EQ(room->roomName(), QStringLiteral("2002"));
    EXPECT_EQ(room->password(), QStringLiteral("token"));
    EXPECT_EQ(child<QLabel>("ownerNameField")->text(), "Bea");
    EXPECT_EQ(child<QLabel>("placeNameField")->text(), "Bea's Cove");
    // place() carries no hyperLink, so the link button stays hidden.
    EXPECT_TRUE(child<HyperlinkButton>("linkButton")->isHidden());
    // Only whole blocks reach the player: 20 frames plus 17 bytes play as the 20 frames alone.
    EXPECT_EQ(clips.last(), clip);
    // The picture with red and blue back in place.
    const QColor shown = child<QLabel>("ownerImageView")->pixmap().toImage().pixelColor(80, 60);
    EXPECT_GT(shown.red(), 150);
    EXPECT_LT(shown.blue(), 80);
    // Entering asks for the owner's state once, through host.checkUser.
    EXPECT_EQ(checked, QList<qint32>{kOwnerID});

    // The owner's state decides the invite button.
    auto *invite = child<QPushButton>("ownerInviteButton");
    // Each notification replaces the last: 'f' and 'e' turn the invite button on, while 'b', 'd'
    // and 'g' turn it off.
    const std::pair<int, bool> states[] = {
        {'b', false}, {'f', true}, {'d', false}, {'e', true}, {'g', false}};
    for (const auto &[state, enabled] : states) {
        NotificationCenter::defaultCenter().post(QLatin1String(kCheckUserNotification), nullptr,
                                                 {{"userID", kOwnerID}, {"state", state}});
        EXPECT_EQ(invite->isEnabled(), enabled) << state;
    }
    // A notification for the owner with no state turns the button off too.
    NotificationCenter::defaultCenter().post(QLatin1String(kCheckUserNotification), nullptr,
                                             {{"userID", kOwnerID}});
    EXPECT_FALSE(invite->isEnabled());
}

TEST_F(MyPlaceTest, BrokenPicturesAndClipsAreSkipped) {
    makeRoom(false);
    QVariantMap broken = place(55, false);
    // Only the first 200 bytes of a JPEG, which do not decode to a picture.
    broken.insert("image", storedPicture(Qt::green).left(200));
    broken.insert("audio", QByteArray(100, '\x01')); // not one whole block
    room->setMyPlace(broken);
    room->enterMyPlace(std::nullopt);
    const QImage before = child<QLabel>("ownerImageView")->pixmap().toImage();
    room->handleAuthentiationSuccess("token");
    // The picture view keeps what it showed before the member was let in.
    EXPECT_EQ(child<QLabel>("ownerImageView")->pixmap().toImage(), before);
    // A broken clip is never started: at most the player is told to stop with an empty clip, and
    // the play button stays off.
    EXPECT_TRUE(std::all_of(clips.begin(), clips.end(), [](const QByteArray &c) { return c.isEmpty(); }));
    EXPECT_FALSE(child<QPushButton>("playButton")->isEnabled());

    // A place that does not allow its picture and clip keeps them out even when they came along.
    QVariantMap off = place(56, false);
    off.insert("image", storedPicture(Qt::green));
    off.insert("imageEnabled", false);
    off.insert("audio", QByteArray(10 * GSMAudioCodec::kGSMFrameBytes, '\x01'));
    off.insert("audioEnabled", false);
    room->setMyPlace(off);
    // With imageEnabled and audioEnabled false, setMyPlace drops image and audio from the stored
    // place, so nothing later sees them.
    EXPECT_FALSE(room->myPlace().contains("image"));
    EXPECT_FALSE(room->myPlace().contains("audio"));
}

TEST_F(MyPlaceTest, NameAndLinkTable) {
    makeRoom(false);
    const struct {
        QString name, link;
        QString field, title, address; // address empty: the link is hidden
    } cases[] = {
        {"Cove", "", "Cove", "", ""},
        {"", "bea.example.net", "", "bea.example.net", "http://bea.example.net"},
        {"Cove", "https://bea.example.net", "", "Cove", "https://bea.example.net"},
        {"Cove", "javascript:alert(1)", "Cove", "", ""}, // no web address: no link
    };
    for (const auto &c : cases) {
        QVariantMap p = place(55, false);
        p.insert("name", c.name);
        p.insert("hyperLink", c.link);
        room->setMyPlace(p);
        // Each row is let in again, so the labels are drawn from the new place.
        room->handleAuthentiationSuccess("token");
        auto *link = child<HyperlinkButton>("linkButton");
        EXPECT_EQ(child<QLabel>("placeNameField")->text(), c.field) << c.link.toStdString();
        if (c.address.isEmpty()) {
            EXPECT_TRUE(link->isHidden());
        } else {
            EXPECT_FALSE(link->isHidden());
            EXPECT_EQ(link->text(), c.title);
            EXPECT_EQ(link->url().toString(), c.address);
        }
    }
}

TEST_F(MyPlaceTest, RecentPlacesAndTheOwnPlace) {
    makeRoom(false);
    // Clearing the stored list first makes the counts below depend on this test alone.
    UserDefaults::standardUserDefaults().setObject(QVariant(),
                                                   session.userDefaultsKey(userkeys::recentMyPlaces));
    // Eleven distinct places; place 3 has no name.
    for (qint64 id = 1; id <= 11; ++id) {
        QVariantMap p = place(id, false);
        if (id == 3) p.remove("name");
        room->setMyPlace(p);
        room->enterMyPlace(std::nullopt);
    }
    // Entering 5 again moves it to the front without adding a second entry.
    room->setMyPlace(place(5, false));
    room->enterMyPlace(std::nullopt);
    const QList<QAction *> items = room->recentMenu()->actions();
    // Three fixed items, then at most ten recents. Eleven places went in, so the oldest, 1,
    // dropped out, leaving 5, 11, 10, 9, 8, 7, 6, 4, 3, 2.
    ASSERT_EQ(items.size(), 3 + 10);
    EXPECT_EQ(items[1]->text(), "Goto my MyPlace");
    EXPECT_EQ(session.recentMyPlaces().first().toMap().value("id").toLongLong(), 5);
    EXPECT_EQ(session.recentMyPlaces().last().toMap().value("id").toLongLong(), 2); // 1 dropped out
    QStringList titles;
    for (int i = 3; i < items.size(); ++i)
        titles << items[i]->text();
    // The nameless place is titled UNKNOWN MYPLACE; the other nine carry place()'s name.
    EXPECT_EQ(titles.count("UNKNOWN MYPLACE"), 1);
    EXPECT_EQ(titles.count("Bea's Cove"), 9);

    // An entry is retrieved again.
    room->recentMyPlacesAction(3 + 1);
    EXPECT_EQ(retrieved, QList<qint64>{11});

    // The own place: no password, no clip, the invite button on.
    authentications.clear();
    clips.clear();
    // Item 1 enters the member's own place: it is authenticated with kOwnID and no password.
    room->recentMyPlacesAction(1);
    EXPECT_EQ(authentications, (QList<Authentication>{{kOwnID, std::nullopt}}));
    EXPECT_TRUE(room->isMyMyPlace());
    room->handleAuthentiationSuccess("own-token");
    EXPECT_TRUE(child<QPushButton>("ownerInviteButton")->isEnabled());
    EXPECT_TRUE(std::all_of(clips.begin(), clips.end(), [](const QByteArray &c) { return c.isEmpty(); }));
    EXPECT_FALSE(room->isPasswordSheetShown());
    // The owner name comes from the session's display name set in SetUp.
    EXPECT_EQ(child<QLabel>("ownerNameField")->text(), "Own");
}

TEST_F(MyPlaceTest, TheWelcomeClipSoxMadePlaysInFullBlocks) {
    // 1.1 s of 440 Hz as sox writes GSM: 55 frames, five whole blocks of ten and half a block.
    QTemporaryDir folder;
    const QString path = folder.filePath("welcome.gsm");
    ASSERT_EQ(QProcess::execute(
                  "sox", {"-n", "-r", "8000", "-c", "1", "-t", "gsm", path, "synth", "1.1", "sine", "440"}),
              0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray clip = file.readAll();
    // 55 frames make five blocks of ten, with five frames over.
    ASSERT_EQ(clip.size(), 55 * GSMAudioCodec::kGSMFrameBytes);

    // The VoiceEngine takes ownership of the device through the unique_ptr; the test keeps the raw
    // pointer only to pull playout from it.
    auto *device = new voicekit::ExternalAudioDeviceModule;
    // Shared with the room, which stops it when it goes.
    auto player = std::make_shared<AudioPlayer>(
        GSMAudioCodec::codec(), VoiceEngine::init(std::unique_ptr<voicekit::AudioDeviceModule>(device)));
    MyPlaceController::Host host;
    host.authenticate = [](qint64, const std::optional<QString> &) {};
    host.checkUser = [](qint32) {};
    // An empty clip means stop; any start error fails the test with the player's message.
    host.playClip = [player](const QByteArray &bytes) {
        if (bytes.isEmpty())
            player->stop();
        else if (const auto error = player->startWithData(bytes))
            ADD_FAILURE() << error->localizedDescription.toStdString();
    };
    room = std::make_unique<MyPlaceController>(host);
    QVariantMap visited = place(55, false);
    visited.insert("audio", clip);
    room->setMyPlace(visited);
    room->enterMyPlace(std::nullopt);
    room->handleAuthentiationSuccess("token");
    ASSERT_TRUE(player->isPlaying());
    // The player got 50 frames: the five whole blocks, without the five-frame rest.
    EXPECT_EQ(player->data().size(), 50 * GSMAudioCodec::kGSMFrameBytes);

    // The speaker pulls it as a sound card would: one second of the tone.
    std::vector<int16_t> heard;
    // A separate thread pulls 130 playout frames from the device, as a sound card's callback
    // would, and keeps every sample.
    std::thread card([&] {
        std::vector<int16_t> frame(voicekit::kFrameSamples);
        for (int i = 0; i < 130; ++i) {
            device->pullPlayout(frame.data());
            heard.insert(heard.end(), frame.begin(), frame.end());
        }
    });
    card.join();
    // After those pulls the clip has played out, and the player reports it stopped.
    EXPECT_FALSE(player->isPlaying());
    // At 16000 samples per second, the power at 440 Hz must be more than twenty times the power at
    // 1000 Hz, so what was heard is the tone.
    EXPECT_GT(tone::power(heard, 440.0, 16000), 20 * tone::power(heard, 1000.0, 16000));
}

TEST(MyPlaceTable, OwnerBoldPrivateRedStateIcons) {
    QList<std::shared_ptr<QVariantMap>> rows{
        std::make_shared<QVariantMap>(
            QVariantMap{{"name", "Owner"}, {"isOwner", true}, {"userState", int('f')}}),
        std::make_shared<QVariantMap>(
            QVariantMap{{"name", "Whisper"}, {"privateReceiver", true}, {"hasVideo", true}}),
    };
    // The data source is built over the two shared row maps.
    MyPlaceDataSource source(rows);
    const int name = source.columnWithIdentifier("name");
    const int state = source.columnWithIdentifier("userState");
    // The owner's name is bold. The other row, marked privateReceiver, is not bold and is drawn in
    // red made readable on the base color.
    EXPECT_TRUE(source.data(source.index(0, name), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(source.data(source.index(1, name), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(source.data(source.index(1, name), Qt::ForegroundRole).value<QColor>(),
              readablecolors::readableOnBase(Qt::red));
    // The state column's description is the icon name: 'f' gives Pal-Away.
    EXPECT_EQ(source.data(source.index(0, state), Qt::AccessibleDescriptionRole), "Pal-Away");
    // Only a row with hasVideo true gets a video icon.
    EXPECT_FALSE(
        source.data(source.index(1, source.columnWithIdentifier("hasVideo")), Qt::DecorationRole).isNull());
    EXPECT_TRUE(
        source.data(source.index(0, source.columnWithIdentifier("hasVideo")), Qt::DecorationRole).isNull());
    // stateImageName gives away for 'c', invisible for 'g' and do-not-disturb for 'i'; 'b' and 'e'
    // both show online.
    const std::pair<char, const char *> icons[] = {{'c', "Pal-Away"},
                                                   {'g', "Pal-Invisible"},
                                                   {'i', "Pal-DoNotDisturb"},
                                                   {'b', "Pal-Online"},
                                                   {'e', "Pal-Online"}};
    for (const auto &[code, image] : icons)
        EXPECT_EQ(MyPlaceDataSource::stateImageName(code), image) << code;
}

TEST_F(MyPlaceTest, RecentPlaceNamesShowAsTheyAreInTheMenu) {
    makeRoom(false);
    // A name of 100 K characters checks the cut: 59 characters and an ellipsis.
    const QString longName(100 * 1024, QLatin1Char('x'));
    const struct {
        QString name, shown;
    } cases[] = {
        {"<b>x</b>", "<b>x</b>"},
        {"Tom & Jerry", "Tom && Jerry"}, // a lone '&' would make the J a shortcut
        {"&amp;", "&&amp;"},
        {"\"quoted\" 'too'", "\"quoted\" 'too'"},
        {"Cove\r\nsecond\tline", "Cove second line"}, // a tab starts a key's name
        {" \r\n ", "UNKNOWN MYPLACE"},
        {longName, QString(59, QLatin1Char('x')) + QChar(0x2026)},
    };
    for (const auto &c : cases) {
        // The list is cleared each round, so the one place entered is the only recent, at index 3
        // after the three fixed items.
        UserDefaults::standardUserDefaults().setObject(QVariant(),
                                                       session.userDefaultsKey(userkeys::recentMyPlaces));
        QVariantMap p = place(77, false);
        p.insert("name", c.name);
        room->setMyPlace(p);
        room->enterMyPlace(std::nullopt);
        const QList<QAction *> items = room->recentMenu()->actions();
        ASSERT_EQ(items.size(), 3 + 1);
        // The menu shows names as plain text. Markup, quotes and entities stay as typed, and each
        // & is doubled. CR, LF and tab runs become one space, and a name of only such characters
        // counts as unnamed.
        EXPECT_EQ(items[3]->text(), c.shown) << c.name.left(40).toStdString();
    }
}

namespace {
// The program's delegate at the end of the responder chain, as far as video mail goes.
struct VideoMailDelegate : ActionResponder {
    // Claims only the sendVMail: action and records each one performed, so the test sees a click
    // reach the end of the chain.
    bool respondsToAction(const QString &action) const override { return action == "sendVMail:"; }
    void performAction(const QString &action, QObject *) override { performed << action; }
    QStringList performed;
};
} // namespace

// The toolbar, left to right, each item 8 points after the last; its member buttons follow the member
// selected in the room while the members' table has the keyboard (only the owner kicks), video mail goes
// down the window's chain to the program.
// The close button leaves the window open, and the emoticon picker opens at the window's foot.
TEST_F(MyPlaceTest, TheToolbarFollowsTheSelectionAndTheWindowStaysOpen) {
    makeRoom(false);
    VideoMailDelegate program;
    // Set as the end of the action chain, and unset before the test ends, since the object lives
    // on the stack.
    ActionRouter::sharedRouter().setApplicationDelegate(&program);
    // The own place, with the member as its owner; only an owner may kick.
    room->setMyPlace(
        {{"id", kOwnID}, {"name", "Own Place"}, {"ownerID", kOwnID}, {"ownerDisplayName", "Own"}});
    room->handleAuthentiationSuccess(QStringLiteral("rt"));
    const QString roomName = QString::number(kOwnID);
    // The server lists the member and 3003 in the room, then gives 3003 the display name the table
    // shows.
    room->handleIRCEvent({{irceventkeys::type, irceventtype::Names},
                          {irceventkeys::room, roomName},
                          {irceventkeys::users, QVariantList{kOwnID, 3003}}});
    room->handleIRCEvent({{irceventkeys::type, irceventtype::DisplayName},
                          {irceventkeys::source, 3003},
                          {irceventkeys::name, "Cy"}});

    QStringList names;
    for (const QWidget *item : room->toolbarItems())
        names << item->objectName();
    EXPECT_EQ(names,
              (QStringList{"sendMessageButton", "viewProfileButton", "inviteVideoChatButton",
                           "sendVMailButton", "toolbarDivider", "kickOutButton", "recentMyPlacesButton"}));
    const QRect first = room->toolbarItems().first()->geometry();
    // Each item starts 8 units right of the previous one's right edge (x plus width). Push buttons
    // must also share the first item's top and height; the divider need not.
    for (qsizetype i = 1; i < room->toolbarItems().size(); ++i) {
        const QRect before = room->toolbarItems().at(i - 1)->geometry();
        const QRect item = room->toolbarItems().at(i)->geometry();
        SCOPED_TRACE(names.at(i).toStdString());
        EXPECT_EQ(item.x(), before.x() + before.width() + 8);
        if (qobject_cast<const QPushButton *>(room->toolbarItems().at(i))) {
            EXPECT_EQ(item.y(), first.y());
            EXPECT_EQ(item.height(), first.height());
        }
    }

    auto *kick = child<QPushButton>("kickOutButton");
    auto *message = child<QPushButton>("sendMessageButton");
    auto *vmail = child<QPushButton>("sendVMailButton");
    ASSERT_TRUE(kick && message && vmail);
    QTableView *table = room->tableView();
    // Gives the table the keyboard, then selects each row whose column 3 shows the name. The
    // buttons follow the selection only while the table has focus.
    const auto selectRow = [&](const QString &name) {
        table->setFocus();
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (table->model()->index(row, 3).data().toString() == name) table->selectRow(row);
    };
    // The window must be active before focus moves inside it take effect.
    room->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(room->window()));
    table->clearSelection();
    EXPECT_FALSE(kick->isEnabled());
    EXPECT_FALSE(message->isEnabled());
    // Video mail does not depend on the selection.
    EXPECT_TRUE(vmail->isEnabled());
    selectRow(QStringLiteral("Cy"));
    EXPECT_TRUE(kick->isEnabled());
    EXPECT_TRUE(message->isEnabled());
    // The keyboard in the entry: the buttons go off with Cy still selected, and come back with the table.
    room->chatEntryView()->setFocus();
    EXPECT_FALSE(kick->isEnabled());
    EXPECT_FALSE(message->isEnabled());
    table->setFocus();
    EXPECT_TRUE(kick->isEnabled());
    EXPECT_TRUE(message->isEnabled());
    selectRow(QStringLiteral("Own"));
    EXPECT_FALSE(kick->isEnabled()) << "never the own row";
    vmail->click();
    EXPECT_EQ(program.performed, QStringList{"sendVMail:"});
    ActionRouter::sharedRouter().setApplicationDelegate(nullptr);

    // The window is asked to close, but it is still visible after the events have run.
    room->window()->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(room->window()->isVisible());

    EmoticonWindowController *picker = EmoticonWindowController::create();
    ASSERT_TRUE(picker && picker->window());
    child<QPushButton>("emoticonButton")->click();
    const QRect frame = room->window()->frameGeometry();
    const QRect placed = picker->window()->frameGeometry();
    // The picker's frame sits 200 from the room's left edge, with its bottom on the room's bottom.
    EXPECT_EQ(placed.left(), frame.left() + 200);
    EXPECT_EQ(placed.bottom(), frame.bottom());
    EmoticonWindowController::dispose();
}

// A place the member minimised while its password was being checked comes forward, no longer minimised,
// once the check lets the member in.
TEST_F(MyPlaceTest, APlaceMinimisedDuringItsCheckComesForwardWhenLetIn) {
    makeRoom(false);
    room->setMyPlace(place(31, false));
    // Entering sends the check; the window is then minimised before the answer comes.
    room->enterMyPlace(std::nullopt);
    ASSERT_EQ(authentications, (QList<Authentication>{{31, std::nullopt}}));
    room->window()->showMinimized();
    ASSERT_TRUE(room->window()->isMinimized());
    // Being let in restores the window and names the room after the owner.
    room->handleAuthentiationSuccess(QStringLiteral("rt"));
    EXPECT_FALSE(room->window()->isMinimized());
    EXPECT_TRUE(room->window()->isVisible());
    EXPECT_EQ(room->roomName(), QString::number(kOwnerID));
}

// Moving on before the server answered the leaving: the next place's join is answered first and the old
// place's PART comes late, after the next join set the room. Each place lists exactly who is in it, the
// same place entered again included, and each leaving says so once.
TEST_F(MyPlaceTest, APlaceLeftListsNoneOfItsMembersInTheNextWhenItsPartComesLate) {
    makeRoom(false);
    namespace ev = irceventkeys;
    using namespace irceventtype;
    const QString bea = QString::number(kOwnerID);
    const QString own = QString::number(kOwnID);
    // Events go through the notification center, the path the room listens on, rather than through
    // handleIRCEvent.
    const auto post = [](const QVariantMap &event) {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kIRCEventNotification), nullptr, event);
    };
    // Participant names are sorted, so the checks don't depend on the order they arrived in.
    const auto listed = [&] {
        QStringList names;
        for (const auto &record : room->participants())
            names << record->value(QStringLiteral("name")).toString();
        names.sort();
        return names;
    };
    const auto count = [&] { return room->userCountTextField()->text(); };
    // Place 7 is owned by kOwnerID, so its room is the owner's ID as text.
    const auto enterBeas = [&] {
        room->setMyPlace(place(7, false));
        room->enterMyPlace(std::nullopt);
        room->handleAuthentiationSuccess(QStringLiteral("bea-token"));
    };
    // The server's answers for that room: the member's join, the names list, and the owner's
    // display name.
    const auto beaAnswers = [&] {
        post({{ev::type, Join}, {ev::room, bea}, {ev::source, kOwnID}});
        post({{ev::type, Names}, {ev::room, bea}, {ev::users, QVariantList{kOwnerID, kOwnID}}});
        post({{ev::type, DisplayName}, {ev::source, kOwnerID}, {ev::name, "Bea"}});
    };

    enterBeas();
    beaAnswers();
    ASSERT_EQ(listed(), (QStringList{"Bea", "Own"}));
    EXPECT_EQ(count(), "2 Users");

    // Leaving for the own place clears the list as soon as the new place is let in, before any
    // PART arrives.
    room->gotoMyMyPlace();
    room->handleAuthentiationSuccess(QStringLiteral("own-token"));
    EXPECT_TRUE(room->participants().isEmpty()) << "Bea's members went with Bea's place";
    post({{ev::type, Join}, {ev::room, own}, {ev::source, kOwnID}});
    post({{ev::type, Names}, {ev::room, own}, {ev::users, QVariantList{kOwnID}}});
    // This PART names the old room but arrives after the new join. It must not empty the new
    // room's list or change its count.
    post({{ev::type, Part}, {ev::room, bea}, {ev::source, kOwnID}}); // late
    EXPECT_EQ(listed(), QStringList{"Own"});
    EXPECT_EQ(count(), "1 User");

    enterBeas();
    beaAnswers();
    post({{ev::type, Part}, {ev::room, own}, {ev::source, kOwnID}}); // late
    EXPECT_EQ(listed(), (QStringList{"Bea", "Own"}));
    EXPECT_EQ(count(), "2 Users");

    // Bea's place again from within it: its own PART comes after the new join set the same room, and is
    // the old visit's, not the new one's.
    enterBeas();
    post({{ev::type, Part}, {ev::room, bea}, {ev::source, kOwnID}});
    EXPECT_EQ(room->roomName(), bea);
    beaAnswers();
    EXPECT_EQ(listed(), (QStringList{"Bea", "Own"}));
    EXPECT_EQ(room->roomName(), bea);

    // Once the join is answered, a leaving of that room is the member's own again.
    room->gotoMyMyPlace();
    post({{ev::type, Part}, {ev::room, bea}, {ev::source, kOwnID}});
    EXPECT_FALSE(room->roomName());
    EXPECT_TRUE(room->participants().isEmpty());
    const QString transcript = room->chatTextView()->toPlainText();
    // The owner's place was left three times: for the own place, re-entered from within, and for
    // the own place again. The own place was left once. Each leaving is said once, and late PARTs
    // add nothing.
    EXPECT_EQ(transcript.count("You have left Bea's Cove"), 3) << transcript.toStdString();
    EXPECT_EQ(transcript.count("You have left Own Place"), 1) << transcript.toStdString();
}
