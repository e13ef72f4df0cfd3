/*
 * Builds a Qt dialog with one editor for each control that a capture device reports, and runs it
 * modally. The editor type follows the control's type. Each editor's signal handler writes the new
 * value straight to the device with setControl, so the camera changes while the user edits.
 * makeEditor also records a reset closure for each control except buttons. The shared list of
 * resets is run by Restore Defaults. The editors hold a reference to the device, so the device
 * must outlive the dialog.
 */
#include "media/windows/CameraSettingsDialog.h"

#include "platform/CaptureDevice.h"
#include "platform/windows/SystemBeep.h"
#include "ui/PlainLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// For example, id 7 gives "control7". makeDialog puts this name on each editor, and the slider
// inside a row gets the same name with "Slider" added.
QString objectNameFor(const CameraControl &control) {
    return QStringLiteral("control%1").arg(control.id);
}

// The control's widget (a slider's row holds the slider "control<id>Slider"); reset sets it back to the
// camera's default (the widget's signal applies it).
QWidget *makeEditor(CaptureDevice &device, const CameraControl &control, QWidget *parent,
                    std::vector<std::function<void()>> &resets) {
    // Only the id is captured by the handlers, not the whole control. The device is captured by
    // reference.
    const quint32 id = control.id;
    switch (control.type) {
    case CameraControl::Type::Boolean: {
        auto *box = new QCheckBox(parent);
        box->setChecked(control.value != 0);
        QObject::connect(box, &QCheckBox::toggled, box,
                         [&device, id](bool on) { device.setControl(id, on ? 1 : 0); });
        // setChecked emits toggled only when the state changes, so a reset reaches the camera
        // through the handler above, and does nothing if the box already shows the default.
        resets.push_back([box, control] { box->setChecked(control.defaultValue != 0); });
        return box;
    }
    case CameraControl::Type::Menu: {
        auto *menu = new QComboBox(parent);
        for (const auto &[value, title] : control.menuItems)
            menu->addItem(title, value);
        // findData returns -1 for a value not in the list, which leaves the pop-up with no item
        // selected.
        menu->setCurrentIndex(menu->findData(control.value));
        // activated fires only when the user picks an item, not on setCurrentIndex, so the reset
        // below must call setControl itself.
        QObject::connect(menu, &QComboBox::activated, menu, [&device, id, menu](int index) {
            device.setControl(id, menu->itemData(index).toInt());
        });
        resets.push_back([menu, control, &device, id] {
            menu->setCurrentIndex(menu->findData(control.defaultValue));
            device.setControl(id, control.defaultValue);
        });
        return menu;
    }
    // A button has no state to restore, so it adds no reset; each click sends 1.
    case CameraControl::Type::Button: {
        auto *button = new QPushButton(control.name, parent);
        QObject::connect(button, &QPushButton::clicked, button, [&device, id] { device.setControl(id, 1); });
        return button;
    }
    // Integer controls fall through to the slider row below.
    case CameraControl::Type::Integer:
        break;
    }
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *slider = new QSlider(Qt::Horizontal, row);
    slider->setRange(control.minimum, control.maximum);
    slider->setSingleStep(control.step);
    // The page step is a tenth of the range but never less than the single step: a range of 0 to
    // 255 with step 1 gives 25.
    slider->setPageStep(std::max(control.step, (control.maximum - control.minimum) / 10));
    slider->setValue(control.value);
    slider->setObjectName(objectNameFor(control) + QStringLiteral("Slider"));
    auto *label = new PlainLabel(QString::number(control.value), row);
    // The label is as wide as the maximum's digits plus 4 pixels, so its size stays the same as
    // the value changes.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString::number(control.maximum)) + 4);
    layout->addWidget(slider, 1);
    layout->addWidget(label);
    QObject::connect(slider, &QSlider::valueChanged, slider, [&device, id, label](int value) {
        label->setNum(value);
        device.setControl(id, value);
    });
    // setValue emits valueChanged only when the value differs, and that handler then updates both
    // the label and the camera.
    resets.push_back([slider, control] { slider->setValue(control.defaultValue); });
    return row;
}

} // namespace

CameraSettingsDialog::CameraSettingsDialog() = default;
CameraSettingsDialog::~CameraSettingsDialog() = default;

std::unique_ptr<QDialog> CameraSettingsDialog::makeDialog(CaptureDevice &device, QWidget *parent) {
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setObjectName(QStringLiteral("CameraSettingsDialog"));
    dialog->setWindowTitle(QObject::tr("Camera Settings - %1").arg(device.name()));
    auto *content = new QWidget;
    auto *form = new QFormLayout(content);
    // The list is shared so that the Restore Defaults lambda keeps it alive after this function
    // returns; it is filled in the order of the controls.
    auto resets = std::make_shared<std::vector<std::function<void()>>>();
    for (const CameraControl &control : device.controls()) {
        QWidget *editor = makeEditor(device, control, content, *resets);
        editor->setObjectName(objectNameFor(control));
        // A button shows its name on itself, so its row gets an empty label.
        form->addRow(control.type == CameraControl::Type::Button ? QString()
                                                                 : control.name + QLatin1Char(':'),
                     editor);
    }
    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::RestoreDefaults | QDialogButtonBox::Close);
    QObject::connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, dialog.get(),
                     [resets] {
                         // Runs the resets in the order of the controls; buttons have none and are
                         // left alone.
                         for (const auto &reset : *resets)
                             reset();
                     });
    // Close emits rejected, and reject ends exec in runSettingsDialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    auto *layout = new QVBoxLayout(dialog.get());
    layout->addWidget(scroll);
    layout->addWidget(buttons);
    dialog->resize(420, 360);
    return dialog;
}

void CameraSettingsDialog::runSettingsDialog(CaptureDevice &device) {
    // The dialog is modal over the active window and is destroyed, with its widgets and
    // connections, when exec returns.
    const std::unique_ptr<QDialog> dialog = makeDialog(device, QApplication::activeWindow());
    dialog->exec();
}

void CameraSettingsDialog::beep() {
    systembeep::beep();
}
