// Alert sounds: where a name is looked up, and what reaches the test sound server's sample cache.
#include "media/SystemSoundController.h"
#include "support/EventWait.h"

#include "platform/SystemSounds.h"
#include "support/PrivateSoundServer.h"
#include "support/ScopedServerAddress.h"
#include "support/SoundServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The sample names the sound server holds.
QStringList serverSamples() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("samples"), QStringLiteral("short")});
    if (!pactl.waitForFinished(kEventWaitMs)) return {};
    QStringList names;
    for (const QString &line :
         QString::fromUtf8(pactl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        names << line.section('\t', 1, 1);
    return names;
}

class SystemSoundControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        saved = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS")};
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath("home")));
        qputenv("XDG_DATA_DIRS",
                QFile::encodeName(folder.filePath("local") + ':' + folder.filePath("system")));
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", saved.first);
        qputenv("XDG_DATA_DIRS", saved.second);
    }
    // A sound file in one of the three data folders ("home", "local", "system").
    QString put(const char *where, const QString &file, const QString &copyOf = ":/sounds/InMessage.wav") {
        const QString sounds = folder.filePath(QLatin1String(where) + "/sounds");
        QDir().mkpath(sounds);
        const QString path = QDir(sounds).filePath(file);
        QFile::copy(copyOf, path);
        return path;
    }

    QTemporaryDir folder;
    std::pair<QByteArray, QByteArray> saved;
};

} // namespace

TEST_F(SystemSoundControllerTest, TheProgramsSoundsComeFirstThenTheMembersThenTheSystems) {
    put("home", "Ring.aiff");
    put("system", "Ring.wav");
    const QString custom = put("home", "Custom.wav");
    put("system", "Custom.aiff");
    const QString wav = put("local", "Both.wav");
    put("local", "Both.au");
    const QString named = put("system", "Theirs.wav");
    const QString bare = put("system", "Plain");
    QDir().mkpath(folder.filePath("system/sounds/theme/stereo"));
    const QString themed = put("system", "theme/stereo/Bell.wav");
    // The desktop's themes ship Ogg Vorbis; a type the player knows comes before one it does not.
    const QString vorbis = put("system", "theme/stereo/Chime.oga");
    put("system", "theme/stereo/Chime.flac");
    const QString ogg = put("system", "Tick.ogg");
    const struct {
        const char *name;
        std::optional<QString> path;
    } cases[] = {
        {"Ring", QStringLiteral(":/sounds/Ring.wav")},
        {"Custom", custom},
        {"Both", wav},
        {"Theirs.wav", named}, // a name with its type is found as it is
        {"Plain", bare},
        {"Nothing", std::nullopt},
        {"theme/stereo/Bell", themed}, // a theme's sounds sit in sub-folders
        {"theme/stereo/Chime", vorbis},
        {"Tick", ogg},
        {"../system/sounds/Plain", std::nullopt}, // a name never leaves its folder
        {"theme/../Plain", std::nullopt},
        {"/Plain", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemSoundController::pathForSoundNamed(QString::fromUtf8(c.name)), c.path);
    }
    for (const char *own : {"Ring", "JoinChat", "Disconnect", "InMessage", "AdminMessage", "PositiveRating",
                            "NegativeRating", "Snapshot"})
        EXPECT_TRUE(SystemSoundController::pathForSoundNamed(QString::fromLatin1(own))) << own;
}

TEST_F(SystemSoundControllerTest, APlayedSoundIsCachedOncePerFileAndGivenBackOnDisposal) {
    SystemSounds sounds;
    auto *player = new SystemSoundController(sounds);
    ASSERT_EQ(SystemSoundController::sharedInstance(), player);
    player->playSoundNamed("Ring");
    player->playSoundNamed("Ring");
    ASSERT_EQ(player->soundActionCache().size(), 1);
    const QString sample = sounds.sampleName(player->soundActionCache().value(":/sounds/Ring.wav"));
    ASSERT_FALSE(sample.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return serverSamples().contains(sample); }, kEventWaitMs))
        << "the sound server never held " << sample.toStdString();

    // Nothing to play, or nothing playable: the cache stays as it is.
    QFile broken(put("home", "Broken.wav", QStringLiteral("/nonexistent")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("RIFF but not a sound");
    broken.close();
    player->playSoundNamed("Nothing");
    player->playSoundNamed("Broken");
    EXPECT_EQ(player->soundActionCache().size(), 1);
    // A sound of the desktop's theme, in the Ogg Vorbis it ships, is read too.
    const QString bell = QStringLiteral("/usr/share/sounds/freedesktop/stereo/bell.oga");
    if (QFile::exists(bell)) {
        QDir().mkpath(folder.filePath("system/sounds/freedesktop/stereo"));
        put("system", "freedesktop/stereo/bell.oga", bell);
        player->playSoundNamed("freedesktop/stereo/bell");
        EXPECT_EQ(player->soundActionCache().size(), 2) << "the theme's bell was not read";
    }

    SystemSoundController::dispose();
    EXPECT_EQ(SystemSoundController::sharedInstance(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !serverSamples().contains(sample); }, kEventWaitMs));
}

// The ring, and every other sound, plays again once a restarted sound server is back: the player
// connects to it again and uploads its samples anew.
TEST_F(SystemSoundControllerTest, SoundsPlayAgainAfterTheSoundServerRestarts) {
    if (!soundserver::runs()) GTEST_SKIP() << "no sound server (pactl info fails): run inside scripts/test";
    PrivateSoundServer server;
    if (!server.start()) GTEST_SKIP() << "cannot start a private sound server";
    ScopedServerAddress address(server.address());
    const auto serverSays = [&](const char *what) {
        return soundserver::run({"pactl", "-s", server.address(), "list", "short", what});
    };
    SystemSounds sounds;
    SystemSoundController player(sounds);
    // The ring lasts a second: a play shows as a sink input for that long.
    const auto ringHeard = [&] {
        player.playSoundNamed(QStringLiteral("Ring"));
        return QTest::qWaitFor([&] { return !serverSays("sink-inputs").isEmpty(); }, 400);
    };
    ASSERT_TRUE(QTest::qWaitFor(ringHeard, kEventWaitMs)) << "the ring never played";
    const QString sample = sounds.sampleName(player.soundActionCache().value(":/sounds/Ring.wav"));

    server.stop();
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(QTest::qWaitFor(ringHeard, kEventWaitMs)) << "silent after the sound server came back";
    EXPECT_TRUE(serverSays("samples").contains(sample));
}
