// The camera's settings dialog over the settings a camera offers.
#include "media/windows/CameraSettingsDialog.h"
#include "media/FakeCamera.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

TEST(CameraSettingsDialog, EachControlSetsTheCameraAndDefaultsComeBack) {
    FakeCamera camera({320, 240});
    // Three settings with ids 10, 11 and 12, one of each control type: an integer range, a boolean
    // and a menu of three items.
    camera.settings = {
        CameraControl{
            10, QStringLiteral("Brightness"), CameraControl::Type::Integer, 0, 255, 1, 128, 128, {}},
        CameraControl{11, QStringLiteral("Auto Exposure"), CameraControl::Type::Boolean, 0, 1, 1, 1, 1, {}},
        CameraControl{
            12,
            QStringLiteral("Power Line Frequency"),
            CameraControl::Type::Menu,
            0,
            2,
            1,
            1,
            1,
            {{0, QStringLiteral("Disabled")}, {1, QStringLiteral("50 Hz")}, {2, QStringLiteral("60 Hz")}}},
    };
    // The dialog names each widget after its control's id, and the integer control's widget gets a
    // Slider suffix.
    const auto dialog = CameraSettingsDialog::makeDialog(camera);
    auto *slider = dialog->findChild<QSlider *>(QStringLiteral("control10Slider"));
    auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("control11"));
    auto *menu = dialog->findChild<QComboBox *>(QStringLiteral("control12"));
    ASSERT_TRUE(slider && box && menu);
    EXPECT_EQ(slider->value(), 128);
    EXPECT_EQ(menu->currentText(), "50 Hz");

    slider->setValue(30);
    box->click();
    menu->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // signal is emitted by hand to reach the camera.
    emit menu->activated(2);
    EXPECT_EQ(camera.settings[0].value, 30);
    EXPECT_EQ(camera.settings[1].value, 0);
    EXPECT_EQ(camera.settings[2].value, 2);

    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    ASSERT_TRUE(buttons);
    // Restore Defaults puts each setting back at the value it started with.
    buttons->button(QDialogButtonBox::RestoreDefaults)->click();
    EXPECT_EQ(camera.settings[0].value, 128);
    EXPECT_EQ(camera.settings[1].value, 1);
    EXPECT_EQ(camera.settings[2].value, 1);
}
