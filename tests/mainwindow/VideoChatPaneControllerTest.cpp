/*
 * Google Test checks of the video-chat pane controller, driven through a VideoChatController that
 * the fixture fits with recording voice channels and a CallRecorder as its chat. The pane is built
 * without being handed the call, yet the tests expect it to follow the members the call adds,
 * renames and removes. Most checks find the pane's widgets by object name, and slotState condenses
 * a slot's name label and five buttons into one comparable string. Other cases cover profile
 * pictures, the remote video view, transcript clearing, the elapsed-time clock and its text,
 * volume sliders against a live sound server, and the toolbar layout at the narrowest width under
 * a larger font.
 */
#include "mainwindow/VideoChatPaneController.h"

#include "media/AudioController.h"
#include "media/VoiceEngine.h"
#include "media/windows/RemoteVideoQCView.h"
#include "platform/AudioDevices.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "session/ProfileKeys.h"
#include "support/CallRecorder.h"
#include "support/SoundServer.h"
#include "videochat/InCallChatController.h"
#include "videochat/VideoChatController.h"
#include "videochat/VideoFrameWorkers.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds a member whose name and address both carry the id, so id 2 gives "Guest2" at 10.0.0.2.
// All three trailing booleans are false; inviter differs only in the middle one.
VideoChatParticipantPtr guest(qint32 id) {
    return std::make_shared<VideoChatParticipant>(id, QStringLiteral("Guest%1").arg(id),
                                                  QStringLiteral("10.0.0.%1").arg(id), 2000, QString(), false,
                                                  false, false);
}
VideoChatParticipantPtr inviter(qint32 id) {
    return std::make_shared<VideoChatParticipant>(id, QStringLiteral("Host%1").arg(id),
                                                  QStringLiteral("10.0.0.1"), 2000, QString(), false, true,
                                                  false);
}

// What a slot's controls show: "name | rating addPal message profile kick", "-" for a disabled or
// hidden button.
QString slotState(VideoChatPaneController &pane, int slot) {
    // Widget object names are one-based, so slot 0 reads the widgets whose names end in "1".
    const QString n = QString::number(slot + 1);
    QWidget *view = pane.view();
    // A button counts only if it is both visible and enabled, and it is reported by the first four
    // letters of its name, so "positiveRatingButton" becomes "posi" and the expected strings stay
    // short.
    auto button = [&](const char *name) {
        const auto *b = view->findChild<QPushButton *>(QLatin1String(name) + n);
        const bool shown = !b->isHidden() && b->isEnabled();
        return shown ? QString::fromLatin1(name).left(4) : QStringLiteral("-");
    };
    // The buttons are listed in the order rating, add pal, message, profile, kick. An empty slot
    // therefore reads " | - - - - -": an empty name followed by five dashes.
    return view->findChild<QLabel *>(QStringLiteral("profileNameField") + n)->text() + QStringLiteral(" | ") +
           QStringList{button("positiveRatingButton"), button("addPalButton"), button("sendMessageButton"),
                       button("viewProfileButton"), button("kickOutButton")}
               .join(QLatin1Char(' '));
}

// A loose threshold rather than an exact match, so a red fill still passes after JPEG compression
// and scaling.
bool isRed(const QColor &c) {
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

class VideoChatPane : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered before the pane is made. The first case's display index of 3 is checked under
        // high-quality video.
        UserDefaults::standardUserDefaults().registerDefaults(
            {{QStringLiteral("highQualityVideo"), true}, {QStringLiteral("useRealTimeAudio"), true}});
        call_.setVoiceChannels(std::make_unique<RecordingVoice>());
        call_.setChat(&recorder_);
        pane_ = std::make_unique<VideoChatPaneController>();
    }
    // Drops the pane explicitly before the fixture's other members go.
    void TearDown() override { pane_.reset(); }

    VideoChatController call_;
    CallRecorder recorder_;
    std::unique_ptr<VideoChatPaneController> pane_;
};

} // namespace

// A guest without a conference node shows only message, profile and kick, and the empty slot 1 has
// key 0. Once a node is attached and the pane is told that slot 0 connected, rating and adding
// appear. Kicking the member empties both the call and the slot.
TEST_F(VideoChatPane, TheHostMayRemoveMembersAndRatesOrAddsThemOnlyOnceTheirLinkIsUp) {
    ASSERT_TRUE(call_.addParticipant(guest(2)));
    EXPECT_EQ(slotState(*pane_, 0), "Guest2 | - - send view kick") << "invited, no link yet";
    EXPECT_EQ(slotState(*pane_, 1), " | - - - - -");
    EXPECT_EQ(pane_->slotKey(1), 0);
    EXPECT_EQ(pane_->remoteVideoView()->displayIndex(), 3) << "one participant, high quality";

    // The link comes up: the session tells the pane, which enables rating and adding.
    call_.participants().first()->setConferenceNodeController(std::make_shared<QObject>());
    // The argument is the slot index, not the user ID.
    pane_->participantConnected(0);
    pane_->refreshAddPalButtons();
    EXPECT_EQ(slotState(*pane_, 0), "Guest2 | posi addP send view kick");

    // The kick button removes the member.
    pane_->view()->findChild<QPushButton *>(QStringLiteral("kickOutButton1"))->click();
    EXPECT_EQ(call_.participantsCount(), 0);
    EXPECT_EQ(slotState(*pane_, 0), " | - - - - -");
}

// With a host present, both members can be rated and added at once, and neither can be kicked. A
// rename updates the name but keeps an already used rating button disabled. A different member
// arriving in slot 2 gets the slot rebuilt with rating enabled again.
TEST_F(VideoChatPane, AGuestsSlotsChangeOnlyWhenAnotherMemberComesInButFollowRenames) {
    ASSERT_TRUE(call_.addParticipant(inviter(1)));
    ASSERT_TRUE(call_.addParticipant(guest(2)));
    EXPECT_EQ(slotState(*pane_, 0), "Host1 | posi addP send view -") << "a guest may rate at once";
    EXPECT_EQ(slotState(*pane_, 1), "Guest2 | posi addP send view -");
    EXPECT_EQ(pane_->slotKey(0), 1);

    // A refresh with the same members leaves a used rating button alone, but shows a new name.
    auto *rating = pane_->view()->findChild<QPushButton *>(QStringLiteral("positiveRatingButton1"));
    // Stands for a rating already given; the rename below must not enable it again.
    rating->setEnabled(false);
    call_.updateParticipantName(QStringLiteral("Hosting Harry"), 1);
    EXPECT_EQ(slotState(*pane_, 0), "Hosting Harry | - addP send view -");

    // Another member in slot 2 sets it up afresh.
    call_.removeParticipantByUserID(2);
    EXPECT_EQ(slotState(*pane_, 1), " | - - - - -");
    ASSERT_TRUE(call_.addParticipant(guest(3)));
    EXPECT_EQ(slotState(*pane_, 1), "Guest3 | posi addP send view -");
    // The slot key follows the new member's user ID, which is 3 here.
    EXPECT_EQ(pane_->slotKey(1), 3);
}

// The records step through the picture rules in turn: profile disabled, no image, image not
// reviewed, reviewed but not approved, then approved. Only the last one hides the link button and
// lets the picture show. A record for a user ID in no slot must change nothing.
TEST_F(VideoChatPane, ASlotsPictureOrTheReasonForNone) {
    ASSERT_TRUE(call_.addParticipant(inviter(1)));
    auto *link = pane_->view()->findChild<QPushButton *>(QStringLiteral("profileLinkButton1"));
    auto *picture = pane_->view()->findChild<QLabel *>(QStringLiteral("profileImage1"));
    // A real JPEG encoding of a red image, so the pane gets bytes it can decode.
    QImage jpeg(80, 60, QImage::Format_RGB32);
    jpeg.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    jpeg.save(&buffer, "JPEG");
    const struct {
        QVariantMap record;
        QString link; // empty: the picture shows
    } cases[] = {
        {{{profilekeys::userID, 1}, {profilekeys::enabled, false}}, "Profile\nNot Enabled"},
        {{{profilekeys::userID, 1}}, "No Picture\nAvailable"},
        {{{profilekeys::userID, 1}, {profilekeys::smallImage, bytes}}, "Picture Not\nReviewed"},
        {{{profilekeys::userID, 1}, {profilekeys::smallImage, bytes}, {profilekeys::reviewed, true}},
         "Picture Not\nApproved"},
        {{{profilekeys::userID, 1},
          {profilekeys::smallImage, bytes},
          {profilekeys::reviewed, true},
          {profilekeys::approved, true}},
         ""},
    };
    // All cases run in order on the same slot, and the last one leaves the picture visible for the
    // pixel check after the loop.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        pane_->setupProfileImage(c.record);
        EXPECT_EQ(link->isHidden(), c.link.isEmpty());
        if (!c.link.isEmpty()) {
            EXPECT_EQ(link->text(), c.link);
        }
    }
    // Samples the shown pixmap at mid-width, 10 rows down. isRed's margins absorb the artefacts of
    // JPEG compression.
    EXPECT_TRUE(isRed(picture->pixmap().toImage().pixelColor(picture->pixmap().width() / 2, 10)));
    // A member in no slot changes nothing.
    pane_->setupProfileImage({{profilekeys::userID, 7}, {profilekeys::enabled, false}});
    EXPECT_TRUE(link->isHidden());
}

// A frame pushed into the call's remote slots must end up in the pane's RemoteVideoQCView. The
// test waits until the centre pixel of what that view has rendered is red.
TEST_F(VideoChatPane, ShowsTheDecodedPicturesOfTheCallInItsRemoteView) {
    ASSERT_TRUE(call_.addParticipant(guest(2)));
    QImage red(320, 240, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The pane is sized and shown before the frame is pushed; the check reads only the view's
    // rendered image.
    pane_->view()->resize(600, 460);
    pane_->view()->show();
    // As the decode thread does: through the call's remote slots.
    call_.frameWorkers()->remoteSlots().renderImageFrame2(red, 0);
    RemoteVideoQCView *view = pane_->remoteVideoView();
    // Polls while processing events for up to 30 s, so delivery and rendering may happen
    // asynchronously.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage shown = view->renderedImage();
            return !shown.isNull() && isRed(shown.pixelColor(shown.width() / 2, shown.height() / 2));
        },
        30000));
}

// The pane's reset (at a session's start) and the session's end both empty the call's transcript.
TEST_F(VideoChatPane, ResetAndTheSessionsEndEmptyTheCallsTranscript) {
    // The chat controller works on the same call, so its transcript is the one that reset and
    // endSession must empty.
    InCallChatController chat(&call_);
    const QString line = QStringLiteral("words of the last session");
    chat.processChatMessage(line, QStringLiteral("Bob"), false, nullptr);
    pane_->reset();
    EXPECT_TRUE(chat.transcript()->isEmpty());
    // Refills the transcript, so that endSession is tested on its own rather than relying on the
    // earlier reset.
    chat.processChatMessage(line, QStringLiteral("Bob"), false, nullptr);
    ASSERT_FALSE(chat.transcript()->isEmpty());
    pane_->endSession();
    EXPECT_TRUE(chat.transcript()->isEmpty());
}

// The first tick comes a second after the call starts, and shows that second.
TEST_F(VideoChatPane, TheClocksFirstTickShowsOneSecond) {
    ASSERT_TRUE(call_.addParticipant(guest(2)));
    // A set node controller is what lets startOrEndVideoChatIfNecessary start the call in this
    // setup.
    call_.participants().first()->setConferenceNodeController(std::make_shared<QObject>());
    call_.startOrEndVideoChatIfNecessary();
    ASSERT_TRUE(call_.isCallRunning());
    auto *clock = pane_->view()->findChild<QLabel *>(QStringLiteral("elapsedTimeField"));
    // Checked before any event processing, so no timer tick can have been delivered yet.
    EXPECT_TRUE(clock->text().isEmpty()) << "empty until the first tick";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clock->text().isEmpty(); }, 30000));
    EXPECT_EQ(clock->text(), QStringLiteral("00:00:01"));
    // Removing the last member ends the call, and the label is expected to be empty immediately,
    // without waiting.
    call_.removeParticipantByUserID(2);
    EXPECT_TRUE(clock->text().isEmpty()) << "emptied at the end of the call";
}

// 3723 is 1·3600 + 2·60 + 3 and gives "01:02:03". 360000 is 100 hours and shows three hour digits
// instead of wrapping. A negative count shows as zero.
TEST(VideoChatClock, ShowsHoursMinutesAndSecondsWithTheHoursUnwrapped) {
    const struct {
        qint64 seconds;
        const char *text;
    } cases[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {3723, "01:02:03"}, {360000, "100:00:00"}, {-5, "00:00:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(VideoChatPaneController::elapsedTimeText(c.seconds), QLatin1String(c.text)) << c.seconds;
}

// The sliders move the volumes of the sound devices the voice engine uses, on the test sound server.
TEST(VideoChatVolumes, TheSlidersSetTheSoundServersVolumesAndShowingThemSetsNothing) {
    using soundserver::pactl;
    // Skips rather than fails when no sound server answers.
    if (!soundserver::runs()) GTEST_SKIP() << "no sound server (pactl info fails): run inside scripts/test";
    // Qt's test mode points QStandardPaths at test-specific locations.
    QStandardPaths::setTestModeEnabled(true);
    // Clears the stored device choices, so the controller picks the default devices.
    for (const char *key : {"audioInputDevice", "audioOutputDevice", "audioInputModel", "audioOutputModel"})
        UserDefaults::standardUserDefaults().removeObject(QLatin1String(key));
    // Released at the end through AudioController::dispose rather than delete.
    auto *audio = new AudioController; // the default devices: testmic and testsink
    ASSERT_TRUE(audio->currentOutputDevice());
    const QString sink = audio->currentOutputDevice()->uid();
    const QString source = audio->currentInputDevice()->uid();
    {
        // The inner scope destroys the call and the pane before the volumes are restored and the
        // singletons disposed.
        VideoChatController call;
        VideoChatPaneController pane;
        auto *speakers = pane.view()->findChild<QSlider *>(QStringLiteral("speakersSlider"));
        auto *microphone = pane.view()->findChild<QSlider *>(QStringLiteral("microphoneSlider"));
        // The sliders start disabled at 127 and are enabled explicitly before they are moved.
        EXPECT_FALSE(speakers->isEnabled()) << "no call";
        EXPECT_EQ(speakers->value(), 127);
        pane.setAudioControlsEnabled(true);

        // The expected percentages fit a 0–255 slider scale: 64/255 ≈ 25% and 191/255 ≈ 75%.
        // Reading 50% back gives about 127.5, hence 128 ± 1 below.
        speakers->setValue(64);
        EXPECT_TRUE(pactl({"get-sink-volume", sink}).contains(QLatin1String("25%")))
            << pactl({"get-sink-volume", sink}).toStdString();
        microphone->setValue(191);
        EXPECT_TRUE(pactl({"get-source-volume", source}).contains(QLatin1String("75%")))
            << pactl({"get-source-volume", source}).toStdString();

        // The engine's volumes shown in the sliders are not written back.
        pane.setVolumes(10, 10);
        EXPECT_EQ(speakers->value(), 10);
        EXPECT_TRUE(pactl({"get-sink-volume", sink}).contains(QLatin1String("25%")));

        // A volume changed elsewhere shows in the enabled sliders.
        pactl({"set-sink-volume", sink, "50%"});
        // A change made outside the program is pulled into the sliders on this notification;
        // EXPECT_NEAR allows for rounding.
        pane.deviceVolumeChanged();
        EXPECT_NEAR(speakers->value(), 128, 1);

        // A device change stops the playout of the call's channels and starts it again afterwards;
        // a participant without a channel is skipped.
        UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("useRealTimeAudio"));
        // silent gets no voice setup and so has no channel, which covers the skip during the
        // device change.
        const auto a = guest(2), b = guest(3), silent = guest(4);
        for (const auto &p : {a, b, silent})
            ASSERT_TRUE(call.addParticipant(p));
        call.setupNonHostVoiceForParticipant(a);
        call.setupNonHostVoiceForParticipant(b);
        ASSERT_NE(a->voiceChannel(), -1);
        ASSERT_NE(b->voiceChannel(), -1);
        // Counts this process's sink inputs named "Voice playout" on the sound server.
        auto playing = [] { return soundserver::ownSinkInputsNamed(QStringLiteral("Voice playout")); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return playing() > 0; }, 30000));
        // The will-change notification must stop every playout and the changed notification must
        // restart it. Each wait polls for up to 30 s.
        NotificationCenter::defaultCenter().post(QLatin1String(AudioControllerWillChangeCurrentDevice));
        EXPECT_TRUE(QTest::qWaitFor([&] { return playing() == 0; }, 30000));
        NotificationCenter::defaultCenter().post(QLatin1String(AudioControllerChangedCurrentDevice));
        EXPECT_TRUE(QTest::qWaitFor([&] { return playing() > 0; }, 30000));
        call.endCall();
        // Removes the switch again, so later tests do not inherit it.
        UserDefaults::standardUserDefaults().removeObject(QStringLiteral("useRealTimeAudio"));
    }
    // Restores full volumes on the shared test server and disposes the singletons, so later tests
    // construct them afresh.
    pactl({"set-sink-volume", sink, "100%"});
    pactl({"set-source-volume", source, "100%"});
    AudioController::dispose();
    AudioDevices::dispose();
    VoiceEngine::dispose();
}

// Under a font 3 points larger and at the pane's minimum width, the zoom and end-call buttons must
// end left of the quality badge, and the badge must end left of the detach button.
TEST(VideoChatPaneLayout, AtItsLeastWidthTheBadgeAndEdgeButtonsLeaveTheToolbarUncovered) {
    // With a large font, as a dark theme may bring.
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSizeF(before.pointSizeF() + 3);
    QApplication::setFont(large);
    VideoChatController call;
    VideoChatPaneController pane;
    QWidget *view = pane.view();
    // The narrowest width the pane allows, where any overlap would appear first.
    view->resize(view->minimumWidth(), 480);
    view->show();
    auto *badge = view->findChild<QLabel *>(QStringLiteral("highQualityImageView"));
    ASSERT_NE(badge, nullptr);
    // Shown explicitly so that its geometry takes part in the comparisons.
    badge->show();
    for (const char *name : {"zoomButton", "endCallButton"}) {
        const auto *button = view->findChild<QPushButton *>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_LT(button->geometry().right(), badge->geometry().left()) << name;
    }
    const auto *detach = view->findChild<QPushButton *>(QStringLiteral("detachButton"));
    ASSERT_NE(detach, nullptr);
    EXPECT_LT(badge->geometry().right(), detach->geometry().left());
    QApplication::setFont(before);
}
