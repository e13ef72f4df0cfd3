/*
 * Builds a compose window's picture row and send row in one window and checks how they pass the
 * snapshot countdown between them. Rows forwards the picture row's countdown callback into the
 * send row, so a delayed snapshot turns off sending and the snapshot controls until its picture is
 * taken. With no camera, the picture well shows the no-picture icon, the controls stay off even
 * after enableControls, and sending stays possible.
 */
#include "messages/windows/ComposePictureRow.h"

#include "media/FakeCamera.h"
#include "media/VideoDigitizer.h"
#include "messages/windows/ComposeSendRow.h"
#include "messages/windows/MessageIcons.h"
#include "platform/UserDefaults.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A composer's picture and send rows, wired as the composers wire them, over a camera or none.
struct Rows {
    // Declared first, so it is built before the rows that use it as parent and destroyed after
    // them.
    QWidget window;
    ComposePictureRow picture;
    ComposeSendRow send{&window};

    explicit Rows(VideoDigitizer *camera)
        : picture(&window, camera) {
        auto *column = new QVBoxLayout(&window);
        column->addLayout(picture.layout());
        column->addLayout(send.layout());
        // Starts the send row out of the sending state, so canSend below moves only with the
        // countdown.
        send.setSending(false);
        // This callback is the only path from the countdown to the send row; without it canSend
        // would not drop during a delayed snapshot.
        picture.awake(QString(), [this](bool countingDown) { send.setCountingDown(countingDown); });
    }
    QAbstractButton *button(const char *name) { return window.findChild<QAbstractButton *>(name); }
    // False if any of the three controls is missing, so a renamed widget fails the checks instead
    // of crashing.
    bool snapshotControlsEnabled() {
        const auto *stepper = window.findChild<QSpinBox *>(QStringLiteral("timerStepper"));
        const QAbstractButton *instant = button("instantButton");
        const QAbstractButton *delayed = button("delayedButton");
        return stepper && instant && delayed && stepper->isEnabled() && instant->isEnabled() &&
               delayed->isEnabled();
    }
};

TEST(ComposePictureRow, ADelayedSnapshotHoldsSendUntilItsPictureIsTaken) {
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    defaults.setBool(true, QStringLiteral("videoCaptureEnabled"));
    const std::unique_ptr<VideoDigitizer> camera = VideoDigitizer::create(
        [] {
            auto fake = std::make_unique<FakeCamera>(QSize(320, 240));
            fake->setPicture(pictureOf({320, 240}, Qt::green));
            return fake;
        },
        defaults);
    ASSERT_TRUE(camera);
    camera->configWithSize(VideoDigitizer::kDefaultSize, VideoDigitizer::Fill);
    Rows rows(camera.get());
    ASSERT_TRUE(rows.snapshotControlsEnabled());
    auto *stepper = rows.window.findChild<QSpinBox *>(QStringLiteral("timerStepper"));
    QAbstractButton *delayed = rows.button("delayedButton");
    ASSERT_TRUE(stepper && delayed);
    stepper->setValue(0); // the picture on the countdown's second tick

    delayed->click();
    EXPECT_FALSE(rows.send.canSend());
    EXPECT_FALSE(rows.snapshotControlsEnabled());
    // Waits up to 30 seconds for the countdown to end and the picture to be taken.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows.send.canSend(); }, 30000));
    EXPECT_TRUE(rows.snapshotControlsEnabled());
}

TEST(ComposePictureRow, WithoutACameraTheWellShowsNoPictureAndTheSnapshotControlsStayOff) {
    Rows rows(nullptr);
    ASSERT_TRUE(rows.picture.imageView());
    EXPECT_EQ(rows.picture.imageView()->image(), messageicons::noPicture());
    EXPECT_FALSE(rows.snapshotControlsEnabled());
    // Asking for the controls without a camera must leave them off.
    rows.picture.enableControls();
    EXPECT_FALSE(rows.snapshotControlsEnabled());
    EXPECT_TRUE(rows.send.canSend());
}

} // namespace
