/*
 * Checks SoundsPrefsPanel against sound files written into four folders under one temporary
 * directory. It covers the static soundMenu listing, which entry each popup selects from the
 * stored names, playback through the injected play callback, and what savePreferenceData writes to
 * the defaults. The fixture builds each pane from services(), the folder list and a lambda that
 * records played titles, then calls setupPreferenceData, so every test starts from a filled pane
 * before it touches any control.
 */
#include "setup/SoundsPrefsPanel.h"
#include "setup/PaneFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SoundsPane : public PaneFixture {
protected:
    // Every sound folder sits under this one directory, which is removed when the fixture ends.
    QTemporaryDir root;
    // Titles handed to the pane's play callback, in call order; tests compare it with the expected
    // sequence.
    QStringList played;

    // Only builds a path; the folder need not exist, so folder("none") gives a folder with no
    // files.
    QString folder(const char *name) { return root.filePath(QLatin1String(name)); }
    // Creates an empty file, making any missing parent folders first so nested names such as
    // extra/Chime.aiff work; only the name and place of the file matter to these tests.
    void put(const char *where, const QString &file) {
        const QString path = QDir(folder(where)).filePath(file);
        QDir().mkpath(QFileInfo(path).path());
        // Opening for writing creates the file; the temporary QFile closes it at the end of the
        // statement.
        QFile(path).open(QIODevice::WriteOnly);
    }
    // The order matters: menus list the folders' sounds in this order, program first and member
    // last.
    QStringList folders() { return {folder("program"), folder("system"), folder("local"), folder("member")}; }
    std::unique_ptr<SoundsPrefsPanel> makePane() {
        // Collaborators carry the services, the folders to scan and the play callback;
        // setupPreferenceData must run before the tests read the popups.
        auto pane = std::make_unique<SoundsPrefsPanel>(SoundsPrefsPanel::Collaborators{
            services(), folders(), [this](const QString &title) { played << title; }});
        pane->setupPreferenceData();
        return pane;
    }
};

} // namespace

TEST_F(SoundsPane, MenusListEachFoldersSoundsAfterASeparatorTitledByPath) {
    put("program", "Ring.wav");
    put("program", "extra/Chime.aiff");
    // A .txt file is no sound and must not appear in the menu.
    put("program", "README.txt");
    put("system", "Basso.aiff");
    put("system", "theme/stereo/bell.wav");
    // The desktop's sound themes ship Ogg Vorbis.
    put("system", "freedesktop/stereo/message.oga");
    // Both .oga and .ogg count as sounds.
    put("system", "freedesktop/stereo/complete.ogg");
    put("local", "notes.txt"); // no sound: no separator
    put("member", "Mine.au");
    // Within a folder, titles are its relative paths without extension, sorted (extra/Chime before
    // Ring). An empty separator comes before each later folder that has sounds, so system gets
    // one, local gets none, and member gets one.
    EXPECT_EQ(SoundsPrefsPanel::soundMenu(folders()),
              (QStringList{"extra/Chime", "Ring", "", "Basso", "freedesktop/stereo/complete",
                           "freedesktop/stereo/message", "theme/stereo/bell", "", "Mine"}));
    // The empty first folder still counts as first, so member gets a separator: the result is {"",
    // "Mine"}.
    EXPECT_EQ(SoundsPrefsPanel::soundMenu({folder("none"), folder("member")}), (QStringList{"", "Mine"}));
}

TEST_F(SoundsPane, SelectsStoredSoundsFallsBackAndSavesTheAdminSoundWithMessages) {
    for (const char *name :
         {"Ring.wav", "JoinChat.wav", "Disconnect.wav", "InMessage.wav", "PositiveRating.wav"})
        put("program", QLatin1String(name));
    put("member", "Mine.au");
    logIn();
    // A stored name found in the member folder is selected as it is.
    defaults.setString(QStringLiteral("Mine"), key(userkeys::invitationSoundName));
    // Gone matches no file, so the receive-message popup falls back to InMessage.
    defaults.setString(QStringLiteral("Gone"), key(userkeys::receiveMessageSoundName));
    // This switch is off before the pane loads, and it must still be off after the save.
    defaults.setBool(false, key(userkeys::negativeRatingSoundEnabled));
    auto pane = makePane();
    auto *invitation = control<QComboBox>(*pane, "invitationPopUp");
    EXPECT_EQ(invitation->currentText(), "Mine");
    EXPECT_EQ(control<QComboBox>(*pane, "receiveMessagePopUp")->currentText(), "InMessage");

    // Preview plays the current selection (Mine) and picking a new entry plays it (Ring), which
    // gives the two recorded titles.
    control<QPushButton>(*pane, "invitationPreviewButton")->click();
    invitation->setCurrentIndex(invitation->findText("Ring"));
    // setCurrentIndex alone does not emit activated, so the signal is raised here as a user's pick
    // would raise it.
    emit invitation->activated(invitation->currentIndex());
    EXPECT_EQ(played, (QStringList{"Mine", "Ring"}));

    control<QCheckBox>(*pane, "receiveMessageCheckbox")->setChecked(false);
    pane->savePreferenceData();
    EXPECT_EQ(stored(key(userkeys::invitationSoundName)), "<string>Ring</string>");
    EXPECT_EQ(stored(key(userkeys::receiveMessageSoundName)), "<string>InMessage</string>");
    EXPECT_EQ(stored(key(userkeys::receiveMessageSoundEnabled)), "<false/>");
    // Unchecking only the receive-message checkbox also stores false for the admin-message switch.
    EXPECT_EQ(stored(key(userkeys::adminMessageSoundEnabled)), "<false/>");
    EXPECT_EQ(stored(key(userkeys::negativeRatingSoundEnabled)), "<false/>");
    // An empty result means the key was not written: the negative-rating name stays unset while
    // its sound is off.
    EXPECT_EQ(stored(key(userkeys::negativeRatingSoundName)), "");
}

TEST_F(SoundsPane, OutsideASessionTheMenusAreFilledButDisabled) {
    put("program", "Ring.wav");
    auto pane = makePane();
    // Without logIn the menu still holds its one entry (Ring), but it and the preview buttons are
    // disabled.
    EXPECT_EQ(control<QComboBox>(*pane, "invitationPopUp")->count(), 1);
    EXPECT_FALSE(control<QComboBox>(*pane, "invitationPopUp")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(*pane, "positiveRatingPreviewButton")->isEnabled());
}
