// The member's message stores through the real program against the stand-in service: compacting them
// never loses a message, whether the member logs out while it runs or the program is killed at any
// point of it, and a damaged store never keeps the member from logging in.
#include "messages/Database.h"
#include "messages/DepotCheck.h"
#include "messages/QMManager.h"
#include "messages/QuickMessage.h"
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
const QString kOptimizer = QStringLiteral("QMOptimizerWindow");

QString messageFolder(const QString &dataFolder, const E2EMember &member) {
    return dataFolder + QStringLiteral("/Orvo VideoChat/%1/Quick Messages").arg(member.login);
}
QString messageFolder(const ProgramDriver &program, const E2EMember &member) {
    return messageFolder(program.folder() + QStringLiteral("/data"), member);
}
QString storeFile(const QString &folder, const char *box, const char *type) {
    return QStringLiteral("%1/%2 %3 v3.qmdb").arg(folder, QLatin1String(box), QLatin1String(type));
}

QString uuidOf(int n) {
    return QStringLiteral("kept-%1").arg(n);
}
// Each message's picture differs from the others' in every byte.
QByteArray pictureOf(int n, int bytes) {
    QByteArray picture(bytes, char(n % 251));
    picture.replace(0, 4, QByteArray::number(n).rightJustified(4, '0'));
    return picture;
}

// The member's inbox as an earlier session of the program left it: count messages, each with a text and
// a picture of pictureBytes.
testing::AssertionResult fillInbox(const ProgramDriver &program, const E2EMember &member, int count,
                                   int pictureBytes) {
    const QString folder = messageFolder(program, member);
    if (!QDir().mkpath(folder)) return testing::AssertionFailure() << "no folder " << folder.toStdString();
    auto headers = Database::open(storeFile(folder, "Inbox", "Headers"));
    auto text = Database::open(storeFile(folder, "Inbox", "Text"));
    auto images = Database::open(storeFile(folder, "Inbox", "Images"));
    if (!headers || !text || !images) return testing::AssertionFailure() << "the stores did not open";
    headers->setVersion(1);
    headers->setPassword(member.login);
    for (int n = 0; n < count; ++n) {
        const QVariantMap header{{qmkeys::uuid, uuidOf(n)},
                                 {qmkeys::userID, kAlice.userID},
                                 {qmkeys::name, kAlice.displayName},
                                 {qmkeys::subject, QStringLiteral("Kept %1").arg(n)},
                                 {qmkeys::messageType, quickmessage::Normal},
                                 {qmkeys::hasText, true},
                                 {qmkeys::hasImage, true},
                                 {qmkeys::hasAudio, false},
                                 {qmkeys::hasRead, false},
                                 {qmkeys::hasReplied, false},
                                 {qmkeys::date, QDateTime::currentDateTime().addSecs(-n)}};
        if (!headers->setObject(header, uuidOf(n)) ||
            !text->setObject(QStringLiteral("Text %1").arg(n), uuidOf(n)) ||
            !images->setObject(pictureOf(n, pictureBytes), uuidOf(n)))
            return testing::AssertionFailure() << "message " << n << " was not stored";
    }
    if (!headers->synchronize() || !text->synchronize() || !images->synchronize())
        return testing::AssertionFailure() << "the stores were not written";
    return testing::AssertionSuccess();
}

// What a box left in a message folder holds. The folder is copied first and the copy opened, so the
// program that may run on the original meets nothing of this process.
struct InboxContents {
    int filled = 0;        // messages of fillInbox found whole (text and picture)
    QStringList others;    // subjects of the other messages
    QStringList damaged;   // store files the box found damaged and repaired
    QStringList leftovers; // files in the folder besides the eight stores
    QStringList unsound;   // stores that are not whole as they lie, before anything opens them
};

InboxContents inboxIn(const QString &folder, const E2EMember &member, int pictureBytes) {
    InboxContents contents;
    const QStringList stores = QDir(folder).entryList({QStringLiteral("* v3.qmdb")}, QDir::Files);
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (!stores.contains(name)) contents.leftovers << name;
    for (const QString &name : stores)
        if (DepotCheck::check(folder + QLatin1Char('/') + name).state == DepotCheck::State::Damaged)
            contents.unsound << name;
    QTemporaryDir copy;
    const QString copied = messageFolder(copy.path(), member);
    QDir().mkpath(copied);
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        QFile::copy(folder + QLatin1Char('/') + name, copied + QLatin1Char('/') + name);
    qputenv("XDG_DATA_HOME", QFile::encodeName(copy.path()));
    {
        QMManager inbox(member.userID, member.login, QStringLiteral("Inbox"));
        for (const StoreRepair &repair : inbox.takeRepairs())
            contents.damaged << repair.type;
        for (const QMRecord &message : inbox.messages()) {
            const QString uuid = message->uuid();
            const int n = uuid.startsWith(QLatin1String("kept-")) ? uuid.mid(5).toInt() : -1;
            if (n < 0) {
                contents.others << message->subject();
                continue;
            }
            if (inbox.getTextForMessage(*message) == QStringLiteral("Text %1").arg(n) &&
                inbox.getImageForMessage(*message) == pictureOf(n, pictureBytes))
                ++contents.filled;
        }
    }
    qunsetenv("XDG_DATA_HOME");
    return contents;
}

std::string describe(const InboxContents &contents) {
    const QString separator = QStringLiteral(", ");
    return QStringLiteral("%1 whole, others [%2], damaged [%3], left over [%4], not whole as left [%5]")
        .arg(contents.filled)
        .arg(contents.others.join(separator), contents.damaged.join(separator),
             contents.leftovers.join(separator), contents.unsound.join(separator))
        .toStdString();
}

mode_t modeOf(const QString &path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}
ino_t inodeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}
qint64 sizeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_size) : -1;
}

class MessageStore : public ::testing::Test {
protected:
    void startStandIn(QList<StandInProcess::Member> members) {
        standIn = std::make_unique<StandInProcess>(std::move(members));
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
    }
    testing::AssertionResult logIn(MemberSession &session) {
        return session.logInUntilTheServiceHasIt(*standIn, QStringLiteral("login"), "presence");
    }
    // Opens the optimiser from the program's menu and presses Start.
    static testing::AssertionResult startOptimizing(ProgramDriver &program, const E2EMember &member) {
        const QJsonObject chosen = program.send({{"cmd", "menu"},
                                                 {"window", member.mainWindow()},
                                                 {"menu", "Orvo VideoChat"},
                                                 {"item", "Optimize Message Store…"}});
        if (!succeeded(chosen))
            return testing::AssertionFailure() << "menu: " << chosen.value("error").toString().toStdString();
        if (!program.waitFor([&] { return program.hasWindow(QStringLiteral("Message Store Optimizer")); }))
            return testing::AssertionFailure() << "no optimiser window";
        const QJsonObject clicked = program.click(kOptimizer, QStringLiteral("qmStart"));
        if (!succeeded(clicked))
            return testing::AssertionFailure()
                   << "Start: " << clicked.value("error").toString().toStdString();
        return testing::AssertionSuccess();
    }
    static bool startIsEnabled(ProgramDriver &program) {
        return program.read(kOptimizer, QStringLiteral("qmStart")).value("enabled").toBool();
    }

    std::unique_ptr<StandInProcess> standIn;
};

} // namespace

// The member logs out while the optimiser runs and logs in again, and a message arrives: the run and the
// new session never hold one store file at once, so the message and every earlier one are kept, and no
// store comes back damaged.
TEST_F(MessageStore, AMessageArrivingAfterALogOutDuringARunIsKept) {
    constexpr int kMessages = 300;
    constexpr int kPictureBytes = 48 * 1024;
    ASSERT_NO_FATAL_FAILURE(
        startStandIn({kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})}));
    auto brianSession = std::make_unique<MemberSession>(kBrian, MemberSession::optionsFor(kBrian, *standIn));
    ProgramDriver &brian = brianSession->program();
    ASSERT_TRUE(fillInbox(brian, kBrian, kMessages, kPictureBytes));
    ASSERT_TRUE(MemberSession::savePassword(kBrian));
    ASSERT_TRUE(brianSession->start());
    auto aliceSession = MemberSession::started(kAlice, *standIn);
    ASSERT_TRUE(logIn(*aliceSession));
    ASSERT_TRUE(brianSession->logInWithTheSavedPassword());

    ASSERT_TRUE(startOptimizing(brian, kBrian));
    ASSERT_TRUE(succeeded(brian.trigger(QStringLiteral("logOut:"), kBrian.mainWindow())));
    ASSERT_TRUE(brian.waitFor([&] { return !brian.messageBoxes().isEmpty(); }));
    ASSERT_TRUE(succeeded(brian.answer(QStringLiteral("Yes"), QStringLiteral("log out"))));
    ASSERT_TRUE(brian.waitFor([&] { return brian.hasWindow(MemberSession::kLoginWindow); }));
    ASSERT_TRUE(brianSession->logInWithTheSavedPassword());

    const QJsonObject sent = aliceSession->program().send({{"cmd", "sendQuickMessage"},
                                                           {"userID", kBrian.userID},
                                                           {"name", kBrian.displayName},
                                                           {"subject", "After the log out"},
                                                           {"body", "Still here?"}});
    ASSERT_TRUE(succeeded(sent)) << sent.value("error").toString().toStdString();
    ASSERT_TRUE(standIn->waitForLog(
        [](const QJsonObject &line) {
            return line.value("event") == "qmRemoved" && line.value("to") == kBrian.userID;
        },
        30000))
        << standIn->logText().toStdString();
    // Whatever became of the run, the window is ready for another.
    EXPECT_TRUE(brian.waitFor([&] { return startIsEnabled(brian); }, 30000));
    EXPECT_TRUE(brian.messageBoxes().isEmpty()) << QJsonDocument(brian.messageBoxes()).toJson().toStdString();
    ASSERT_TRUE(brian.quit()) << brian.output().toStdString();

    const InboxContents inbox = inboxIn(messageFolder(brian, kBrian), kBrian, kPictureBytes);
    EXPECT_EQ(inbox.filled, kMessages) << describe(inbox);
    EXPECT_EQ(inbox.others, QStringList{QStringLiteral("After the log out")}) << describe(inbox);
    EXPECT_TRUE(inbox.damaged.isEmpty()) << describe(inbox);
    EXPECT_TRUE(inbox.leftovers.isEmpty()) << describe(inbox);
    EXPECT_TRUE(aliceSession->program().quit());
}

// The program is killed (as a crash or a power cut ends it) at many points of a run: before it, while a
// file is copied, as the copy takes the file's place, and after. Every message survives each time, the
// next start leaves no temporary copy behind, and the files stay the member's alone.
TEST_F(MessageStore, KilledAtAnyPointOfARunEveryMessageSurvives) {
    constexpr int kMessages = 2000;
    constexpr int kPictureBytes = 16 * 1024;
    ASSERT_NO_FATAL_FAILURE(startStandIn({kBrian.onService()}));
    MemberSession session(kBrian, MemberSession::optionsFor(kBrian, *standIn));
    ProgramDriver &program = session.program();
    ASSERT_TRUE(fillInbox(program, kBrian, kMessages, kPictureBytes));
    const QString folder = messageFolder(program, kBrian);
    const QString images = storeFile(folder, "Inbox", "Images");
    const QString copy = images + QStringLiteral(".dptmp");

    // Each point is waited for from the moment Start is pressed, watching the files as the run changes
    // them; a point the run passed unseen (a busy machine) kills it wherever it is then.
    struct KillPoint {
        const char *what;
        std::function<bool(qint64 size, ino_t inode)> reached; // given the images file's size and inode
    };
    const KillPoint points[] = {
        {"at once", [](qint64, ino_t) { return true; }},
        {"as the images file's copy begins", [&](qint64, ino_t) { return QFileInfo::exists(copy); }},
        {"with half of the images copied", [&](qint64 size, ino_t) { return sizeOf(copy) >= size / 2; }},
        {"as the images file is rewritten",
         [&](qint64 size, ino_t inode) { return sizeOf(images) < size || inodeOf(images) != inode; }},
        {"as the text file's copy begins",
         [&](qint64, ino_t) { return QFileInfo::exists(storeFile(folder, "Inbox", "Text") + ".dptmp"); }},
    };
    for (const KillPoint &point : points) {
        SCOPED_TRACE(point.what);
        ASSERT_TRUE(session.start());
        ASSERT_TRUE(logIn(session));
        EXPECT_TRUE(program.messageBoxes().isEmpty())
            << QJsonDocument(program.messageBoxes()).toJson().toStdString();
        const qint64 size = sizeOf(images);
        const ino_t inode = inodeOf(images);
        ASSERT_TRUE(startOptimizing(program, kBrian));
        const QDeadlineTimer deadline(10000);
        while (!point.reached(size, inode) && !deadline.hasExpired())
            QThread::usleep(100);
        program.kill();

        const InboxContents inbox = inboxIn(folder, kBrian, kPictureBytes);
        EXPECT_TRUE(inbox.unsound.isEmpty()) << describe(inbox);
        EXPECT_EQ(inbox.filled, kMessages) << describe(inbox);
        EXPECT_TRUE(inbox.damaged.isEmpty()) << describe(inbox);
        if (HasFailure()) return;
    }

    // A start after the last kill leaves nothing of the runs behind, and a whole run goes through.
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(logIn(session));
    ASSERT_TRUE(startOptimizing(program, kBrian));
    EXPECT_TRUE(program.waitFor([&] { return startIsEnabled(program); }, 120000));
    ASSERT_TRUE(program.quit()) << program.output().toStdString();
    const InboxContents inbox = inboxIn(folder, kBrian, kPictureBytes);
    EXPECT_EQ(inbox.filled, kMessages) << describe(inbox);
    EXPECT_TRUE(inbox.leftovers.isEmpty()) << describe(inbox);
    EXPECT_EQ(modeOf(folder), 0700u);
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(modeOf(folder + QLatin1Char('/') + name), 0600u);
    }
}

// A headers file whose links send the store library round for good (kept beside the fuzz target that
// found its kind): the login completes, the member is told the inbox was damaged, the file is kept aside,
// and every later start logs in too.
TEST_F(MessageStore, ADamagedStoreNeverHoldsUpTheLogin) {
    ASSERT_NO_FATAL_FAILURE(startStandIn({kBrian.onService()}));
    MemberSession session(kBrian, MemberSession::optionsFor(kBrian, *standIn));
    ProgramDriver &program = session.program();
    const QString folder = messageFolder(program, kBrian);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(ORVO_SOURCE_DIR "/tests/fuzz/corpus/StoreFile/hang-version-lookup"),
                    storeFile(folder, "Inbox", "Headers")));

    ASSERT_TRUE(session.start());
    ASSERT_TRUE(logIn(session));
    QJsonArray boxes;
    ASSERT_TRUE(program.waitFor([&] { return !(boxes = program.messageBoxes()).isEmpty(); }));
    EXPECT_EQ(boxes.first().toObject().value("window").toString(), kBrian.mainWindow());
    EXPECT_TRUE(
        boxes.first().toObject().value("text").toString().contains(QStringLiteral("Your Inbox was damaged")))
        << QJsonDocument(boxes).toJson().toStdString();
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("Inbox Headers v3.qmdb.broken-*")}, QDir::Files).size(),
              1);
    ASSERT_TRUE(program.quit()) << program.output().toStdString();

    ASSERT_TRUE(session.start());
    ASSERT_TRUE(logIn(session));
    EXPECT_TRUE(program.messageBoxes().isEmpty())
        << QJsonDocument(program.messageBoxes()).toJson().toStdString();
    EXPECT_TRUE(program.quit());
}
