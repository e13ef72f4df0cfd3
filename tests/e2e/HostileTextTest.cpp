// A member who writes markup everywhere the service lets one write: the display name, a quick message's
// subject and text, chat-room lines and lines of a call's chat, relayed through a node of the service.
// The other member's program shows all of it as written: no label, message box or tool tip reads it
// as markup, no picture it names is ever opened, the transcripts hold the text with no pictures but
// emoticons and no links but web and mail addresses, and the program answers its driver after less than a
// second of its interface thread's work while a call's chat line of ten thousand emoticons arrives (a
// line laid out at once would hold it for seconds; what an answer costs at best, a few milliseconds, is
// printed).
#include "foundation/OrvoUtils.h"
#include "messages/QuickMessage.h"
#include "support/DriverChecks.h"
#include "support/MainThreadCpu.h"
#include "support/MemberSession.h"
#include "support/Sanitizers.h"
#include "support/SoundDevices.h"
#include "support/StandInProcess.h"
#include "videochat/InCallChatController.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const QString kRoomWindow = QStringLiteral("ChatRoomWindow");
const QString kRoom = QStringLiteral("Music Lovers");
// What markup would do if it were read: load a picture, make a link, make text bold.
const QStringList kTags{QStringLiteral("<img"), QStringLiteral("<a "), QStringLiteral("<b>")};
// Where the links of a transcript may lead: a browser or mail program.
// The links the program makes itself: addresses found in a text, and the interest searches of the
// community's profile views (whose interests go into the link escaped).
const QStringList kLinkSchemes{QStringLiteral("http"),   QStringLiteral("https"),  QStringLiteral("ftp"),
                               QStringLiteral("gopher"), QStringLiteral("mailto"), QStringLiteral("orvo")};

// Markup naming a picture in the folder that the test watches, with a link and bold type. (Display names
// lose runs of a repeated punctuation mark, so there are none.)
QString hostile(const QString &folder, const QString &words) {
    return QStringLiteral("<img src=\"%1/probe.png\"><a href=\"file:/etc/passwd\">%2</a> <b>bold</b>")
        .arg(folder, words);
}

// Tells whether anything opened a file of a folder while it watched.
class FolderWatch {
public:
    explicit FolderWatch(const QString &folder)
        : fd_(inotify_init1(IN_NONBLOCK)) {
        if (fd_ >= 0) watching_ = inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN) >= 0;
    }
    ~FolderWatch() {
        if (fd_ >= 0) close(fd_);
    }
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;
    bool watching() const { return watching_; }
    bool opened() const {
        char events[4096];
        return read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
    bool watching_ = false;
};

class HostileText : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(probe_.isValid());
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(probe_.filePath(QStringLiteral("probe.png"))));
        mallory_ = {QStringLiteral("mallory"), QStringLiteral("mallory-secret"), 1009,
                    hostile(probe_.path(), QStringLiteral("Mallory")), QStringLiteral("127.0.0.4")};
        // The others see the name as written, cut to a name's length.
        malloryShown_ = orvoutils::cleanUpDisplayName(mallory_.displayName);
        standIn_ = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({mallory_.login}), mallory_.onService({kAlice.login})});
        ASSERT_TRUE(standIn_->start()) << standIn_->diagnostics().toStdString();
    }

    ProgramDriver &start(const E2EMember &member, const QVariantMap &defaults) {
        auto sound = std::make_unique<SoundDevices>(member.login, 440);
        EXPECT_TRUE(sound->isReady()) << "the test sound server cannot make devices";
        ProgramDriver::Options options = MemberSession::optionsFor(member, *standIn_);
        options.environment.insert(QStringLiteral("ORVO_CONFERENCE_HOST"), QStringLiteral("127.0.0.1"));
        options.environment.insert(QStringLiteral("ORVO_CONFERENCE_PORT"),
                                   QString::number(standIn_->conferencePort()));
        options.defaults.insert(defaults);
        options.defaults.insert(QStringLiteral("audioInputDevice"), sound->microphone());
        options.defaults.insert(QStringLiteral("audioOutputDevice"), sound->speaker());
        sounds_.push_back(std::move(sound));
        sessions_.push_back(std::make_unique<MemberSession>(member, options));
        EXPECT_TRUE(sessions_.back()->start());
        EXPECT_TRUE(sessions_.back()->logInTypingThePassword());
        return sessions_.back()->program();
    }

    // Opens the chat room window from the Window menu and joins the room.
    static bool joinRoom(ProgramDriver &program, const E2EMember &member) {
        return succeeded(program.trigger(QStringLiteral("showChatRoom:"), member.mainWindow())) &&
               program.waitFor([&] { return program.hasWindow(QStringLiteral("Chat Room")); }) &&
               succeeded(program.setText(kRoomWindow, QStringLiteral("roomNameField"), kRoom)) &&
               succeeded(program.click(kRoomWindow, QStringLiteral("joinLeaveButton"))) &&
               program.waitFor(
                   [&] {
                       return program.read(kRoomWindow, QStringLiteral("statusTextField")).value("value") ==
                              QStringLiteral("Chatting in %1").arg(kRoom);
                   },
                   20000);
    }

    static bool say(ProgramDriver &program, const QString &window, const QString &line) {
        return succeeded(program.setText(window, QStringLiteral("chatEntryView"), line)) &&
               succeeded(program.pressReturn(window, QStringLiteral("chatEntryView")));
    }

    static QString textOf(ProgramDriver &program, const QString &window, const QString &view) {
        return program.read(window, view, QStringLiteral("plainText")).value("value").toString();
    }

    // Every place of the program that reads a hostile text as markup.
    static QStringList markupShown(const QJsonObject &texts) {
        QStringList found;
        for (const char *kind : {"labels", "toolTips"})
            for (const QJsonValue &value : texts.value(QLatin1String(kind)).toArray()) {
                const QJsonObject entry = value.toObject();
                const QString text = entry.value("text").toString();
                if (entry.value("markup").toBool() &&
                    std::any_of(kTags.begin(), kTags.end(),
                                [&](const QString &tag) { return text.contains(tag); }))
                    found << QStringLiteral("%1 %2 in %3: %4")
                                 .arg(QLatin1String(kind), entry.value("name").toString(),
                                      entry.value("window").toString(), text);
            }
        for (const QJsonValue &value : texts.value(QLatin1String("documents")).toArray()) {
            const QJsonObject entry = value.toObject();
            for (const QJsonValue &image : entry.value("images").toArray())
                if (!image.toString().startsWith(QLatin1String("emoticon:")))
                    found << QStringLiteral("picture %1 in %2")
                                 .arg(image.toString(), entry.value("name").toString());
            for (const QJsonValue &link : entry.value("links").toArray())
                if (!kLinkSchemes.contains(QUrl(link.toString()).scheme()))
                    found << QStringLiteral("link %1 in %2")
                                 .arg(link.toString(), entry.value("name").toString());
        }
        return found;
    }

    // Whether a label of the window shows the text as written.
    static bool labelShows(const QJsonObject &texts, const QString &window, const QString &text) {
        for (const QJsonValue &value : texts.value(QLatin1String("labels")).toArray()) {
            const QJsonObject entry = value.toObject();
            if (entry.value("window") == window && entry.value("text").toString().contains(text) &&
                !entry.value("markup").toBool())
                return true;
        }
        return false;
    }

    QTemporaryDir probe_;
    E2EMember mallory_;
    QString malloryShown_;
    std::unique_ptr<StandInProcess> standIn_;
    std::vector<std::unique_ptr<SoundDevices>> sounds_;
    std::vector<std::unique_ptr<MemberSession>> sessions_;
};

} // namespace

TEST_F(HostileText, EverythingAMemberWritesShowsAsWrittenAndTheWindowsKeepAnswering) {
    FolderWatch watch(probe_.path());
    ASSERT_TRUE(watch.watching());
    ASSERT_TRUE(MemberSession::savePassword(kAlice));
    ASSERT_TRUE(MemberSession::savePassword(mallory_));
    ProgramDriver &alice = start(kAlice, {{QStringLiteral("autoAcceptCalls alice"), true}});
    // Mallory's calls go through a relay node of the service.
    ProgramDriver &mallory = start(mallory_, {{QStringLiteral("firewall"), true}});
    const QString aliceMain = kAlice.mainWindow();

    // Mallory in Alice's pals, under the name as written.
    ASSERT_TRUE(alice.waitFor([&] {
        const QJsonArray rows = alice.rows(aliceMain, QStringLiteral("palsListView"));
        return std::any_of(rows.begin(), rows.end(), [&](const QJsonValue &row) {
            return row.toObject().value("text") == malloryShown_;
        });
    })) << QJsonDocument(alice.rows(aliceMain, QStringLiteral("palsListView"))).toJson().toStdString();

    // A quick message with markup in its subject and text, read in Alice's Quick Messages pane.
    const QString subject = hostile(probe_.path(), QStringLiteral("subject"));
    const QString body = hostile(probe_.path(), QStringLiteral("text :) www.example.com"));
    ASSERT_TRUE(succeeded(mallory.send({{"cmd", "sendQuickMessage"},
                                        {"userID", kAlice.userID},
                                        {"name", kAlice.displayName},
                                        {"subject", subject},
                                        {"body", body}})));
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showQuickMessages:"), aliceMain)));
    QJsonArray inbox;
    ASSERT_TRUE(alice.waitFor(
        [&] {
            inbox = alice.rows(aliceMain, QStringLiteral("inboxTable"));
            return !inbox.isEmpty();
        },
        20000))
        << alice.output().toStdString();
    EXPECT_EQ(inbox.first().toObject().value("text"), malloryShown_);
    ASSERT_TRUE(succeeded(alice.select(aliceMain, QStringLiteral("inboxTable"),
                                       inbox.first().toObject().value("text").toString())));
    EXPECT_EQ(alice.read(aliceMain, QStringLiteral("subjectField")).value("value"),
              quickmessage::composedSubject(subject));
    EXPECT_EQ(alice.read(aliceMain, QStringLiteral("nameField")).value("value"), malloryShown_);
    // The viewer shows the body as written, its emoticon as a picture (one object in the text).
    EXPECT_EQ(textOf(alice, aliceMain, QStringLiteral("messageTextView")),
              QString(body).replace(QStringLiteral(":)"), QString(QChar::ObjectReplacementCharacter)));

    QJsonObject texts;
    // Mallory in the Community tab's member list and on the card beside it, and in Setup Pals, under the
    // name as written.
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showCommunity:"), aliceMain)));
    EXPECT_TRUE(alice.waitFor(
        [&] {
            alice.click(aliceMain, QStringLiteral("listStyleButton"));
            return succeeded(alice.select(aliceMain, QStringLiteral("directoryTableView"), malloryShown_));
        },
        20000))
        << QJsonDocument(alice.rows(aliceMain, QStringLiteral("directoryTableView"))).toJson().toStdString();
    EXPECT_TRUE(alice.waitFor([&] {
        return alice.read(aliceMain, QStringLiteral("miniProfileNameTextField")).value("value") ==
               malloryShown_;
    }));
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("setupPals:"), aliceMain)));
    EXPECT_TRUE(alice.waitFor([&] {
        return succeeded(
            alice.select(QStringLiteral("Setup Pals"), QStringLiteral("setupListView"), malloryShown_));
    }));
    texts = alice.send({{"cmd", "texts"}});
    EXPECT_EQ(markupShown(texts), QStringList()) << QJsonDocument(texts).toJson().toStdString();
    EXPECT_TRUE(labelShows(texts, aliceMain, malloryShown_));

    // Asked whether to delete Mallory, Alice reads the question with the name as written.
    ASSERT_TRUE(succeeded(alice.select(aliceMain, QStringLiteral("palsListView"), malloryShown_)));
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("delete:"), aliceMain, QStringLiteral("Delete"))));
    ASSERT_TRUE(alice.waitFor([&] { return !alice.messageBoxes().isEmpty(); }));
    texts = alice.send({{"cmd", "texts"}});
    EXPECT_EQ(markupShown(texts), QStringList());
    const QJsonObject question = alice.messageBoxes().first().toObject();
    EXPECT_TRUE(question.value("informativeText").toString().contains(malloryShown_))
        << QJsonDocument(question).toJson().toStdString();
    EXPECT_TRUE(labelShows(texts, aliceMain, quickmessage::composedSubject(subject)));
    ASSERT_TRUE(succeeded(alice.answer(QStringLiteral("No"))));

    // In a chat room, Mallory joins and talks; Alice's room window names him as written.
    ASSERT_TRUE(joinRoom(alice, kAlice)) << alice.output().toStdString();
    ASSERT_TRUE(joinRoom(mallory, mallory_)) << mallory.output().toStdString();
    const QString roomLine = hostile(probe_.path(), QStringLiteral("room :) :) www.example.com"));
    ASSERT_TRUE(say(mallory, kRoomWindow, roomLine));
    EXPECT_TRUE(alice.waitFor([&] {
        return textOf(alice, kRoomWindow, QStringLiteral("chatTextView")).contains(roomLine.left(40));
    })) << textOf(alice, kRoomWindow, QStringLiteral("chatTextView")).toStdString();
    EXPECT_EQ(alice.read(kRoomWindow, QStringLiteral("userNameTextField")).value("value"), malloryShown_);

    // Mallory calls Alice through the node and writes in the call's chat: markup, then a line of ten
    // thousand emoticons (as many as a line may hold are shown), during which Alice's program keeps
    // answering.
    ASSERT_TRUE(
        succeeded(mallory.select(mallory_.mainWindow(), QStringLiteral("palsListView"), kAlice.displayName)));
    ASSERT_TRUE(succeeded(mallory.trigger(QStringLiteral("sendVideoChatInvitation:"), mallory_.mainWindow(),
                                          QStringLiteral("Invite to VideoChat"))));
    ASSERT_TRUE(standIn_->waitForLog(
        [&](const QJsonObject &line) {
            return line.value("server") == "node" && line.value("event") == "subscribe" &&
                   line.value("userID").toInt() == mallory_.userID;
        },
        30000))
        << alice.output().toStdString();
    ASSERT_TRUE(
        succeeded(alice.trigger(QStringLiteral("showVideoChat:"), aliceMain, QStringLiteral("VideoChat"))));
    const QString callLine = hostile(probe_.path(), QStringLiteral("call :) ftp.example.com"));
    EXPECT_TRUE(alice.waitFor(
        [&] {
            say(mallory, mallory_.mainWindow(), callLine);
            return alice.waitFor(
                [&] {
                    return textOf(alice, aliceMain, QStringLiteral("chatTextView"))
                        .contains(callLine.left(40));
                },
                2000);
        },
        20000))
        << textOf(alice, aliceMain, QStringLiteral("chatTextView")).toStdString();
    const QString smiles = QStringLiteral(":) ").repeated(10000);
    ASSERT_TRUE(say(mallory, mallory_.mainWindow(), smiles));
    // How long Alice's program took to answer is counted in the processor time its interface thread
    // worked from the question to the answer: time a loaded machine gave other programs does not count.
    const qint64 aliceProcess = alice.processId();
    double slowest = 0;
    bool arrived = false;
    const QDeadlineTimer deadline(60000);
    while (!arrived && !deadline.hasExpired()) {
        const double before = mainthreadcpu::milliseconds(aliceProcess);
        arrived =
            textOf(alice, aliceMain, QStringLiteral("chatTextView"))
                .count(QChar::ObjectReplacementCharacter) >= InCallChatController::kMaxLineCharacters / 3;
        slowest = std::max(slowest, mainthreadcpu::milliseconds(aliceProcess) - before);
    }
    EXPECT_TRUE(arrived);
    std::printf("the slowest answer took %.1f ms of Alice's interface thread\n", slowest);
    if (!sanitizers::active()) {
        EXPECT_LT(slowest, 1000) << "Alice's program worked " << slowest << " ms before it answered";
    }

    texts = alice.send({{"cmd", "texts"}});
    EXPECT_EQ(markupShown(texts), QStringList()) << QJsonDocument(texts).toJson().toStdString();
    EXPECT_TRUE(labelShows(texts, QStringLiteral("Chat Room"), malloryShown_));
    EXPECT_FALSE(watch.opened()) << "a picture named in the markup was opened";
    EXPECT_TRUE(alice.messageBoxes().isEmpty());
}

TEST_F(HostileText, AProfileAndAMyPlaceShowAsWritten) {
    FolderWatch watch(probe_.path());
    ASSERT_TRUE(watch.watching());
    const QString location = hostile(probe_.path(), QStringLiteral("Harbour & \"Bay\""));
    const QString comment = hostile(probe_.path(), QStringLiteral("comment :) www.example.com &amp;"));
    const QString interest = QStringLiteral("<b>sailing</b> &amp; 'knots'");
    const QString placeName = hostile(probe_.path(), QStringLiteral("Cove & Co"));
    const QString welcome = hostile(probe_.path(), QStringLiteral("welcome\r\naboard"));
    ASSERT_TRUE(standIn_->control({{"cmd", "editProfile"},
                                   {"login", mallory_.login},
                                   {"location", location},
                                   {"comment", comment},
                                   {"interests", QJsonArray{interest}}}));
    ASSERT_TRUE(standIn_->control(
        {{"cmd", "editMyPlace"}, {"login", mallory_.login}, {"name", placeName}, {"welcome", welcome}}));
    ASSERT_TRUE(MemberSession::savePassword(kAlice));
    ProgramDriver &alice = start(kAlice, {});
    const QString aliceMain = kAlice.mainWindow();

    // Mallory's full profile, from the pals.
    ASSERT_TRUE(alice.waitFor(
        [&] { return succeeded(alice.select(aliceMain, QStringLiteral("palsListView"), malloryShown_)); },
        20000));
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showFullProfile:"), aliceMain)));
    const QString profile = QStringLiteral("ProfileWindow");
    EXPECT_TRUE(alice.waitFor(
        [&] {
            return alice.read(profile, QStringLiteral("locationTextField")).value("value").toString() ==
                   location;
        },
        20000))
        << alice.output().toStdString();
    EXPECT_TRUE(textOf(alice, profile, QStringLiteral("commentTextView")).contains(comment.left(40)));
    EXPECT_TRUE(textOf(alice, profile, QStringLiteral("interestsView")).contains(interest));
    QJsonObject texts = alice.send({{"cmd", "texts"}});
    EXPECT_EQ(markupShown(texts), QStringList()) << QJsonDocument(texts).toJson().toStdString();

    // Its MyPlace: the name, the welcome in the transcript, the recent places.
    ASSERT_TRUE(alice.waitFor(
        [&] { return succeeded(alice.click(profile, QStringLiteral("gotoMyPlaceButton"))); }, 20000));
    const QString room = QStringLiteral("MyPlaceWindow");
    EXPECT_TRUE(alice.waitFor(
        [&] { return textOf(alice, room, QStringLiteral("chatTextView")).contains(welcome.left(40)); },
        20000))
        << textOf(alice, room, QStringLiteral("chatTextView")).toStdString() << alice.output().toStdString();
    EXPECT_EQ(alice.read(room, QStringLiteral("placeNameField")).value("value").toString(), placeName);
    texts = alice.send({{"cmd", "texts"}});
    EXPECT_EQ(markupShown(texts), QStringList()) << QJsonDocument(texts).toJson().toStdString();
    EXPECT_TRUE(labelShows(texts, QStringLiteral("MyPlace"), placeName));
    EXPECT_FALSE(watch.opened()) << "a picture named in the markup was opened";
    EXPECT_TRUE(alice.messageBoxes().isEmpty());
}
