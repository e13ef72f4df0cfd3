/*
 * Fills the Audio pane's two device pop-ups from the machine's device list and stores a choice as
 * soon as it is made. setupDevicePopupButton describes each device to AudioDeviceMenu::build and
 * records one Choice per returned item, in the same order. As a result, a pop-up index points
 * straight into inputChoices_ or outputChoices_. changeDevice reads that Choice back, writes it
 * through storeChoice, synchronizes the defaults and asks the controller to apply them. An
 * observer registered in loadView rebuilds both pop-ups whenever the device list changes.
 */
#include "setup/AudioPrefsPanel.h"

#include "media/AudioController.h"
#include "media/windows/AudioRecordController.h"
#include "platform/AudioDevices.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/windows/InterfaceForm.h"
#include "setup/AudioDeviceMenu.h"
#include "ui_AudioPrefsPanel.h"
#include "ui_AudioRecordPanel.h"

#include <QVBoxLayout>

AudioPrefsPanel::AudioPrefsPanel(Collaborators collaborators)
    : PreferencePane({QStringLiteral("AudioPrefsPanel"), tr("Audio"),
                      tr("Change audio capture and playback settings"), QStringLiteral("PreferencesAudio")},
                     collaborators.services)
    , c_(std::move(collaborators))
    , ui_(std::make_unique<Ui::AudioPrefsPanel>())
    , recordForm_(std::make_unique<Ui::AudioRecordPanel>()) {}

AudioPrefsPanel::~AudioPrefsPanel() {
    // The observer's lambda captures this, so it must be removed before the pane is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void AudioPrefsPanel::storeChoice(UserDefaults &defaults, bool input, const QString &uid,
                                  const QString &modelUID, std::optional<quint32> source) {
    if (!uid.isEmpty()) defaults.setString(uid, input ? audiokeys::inputDevice : audiokeys::outputDevice);
    if (!modelUID.isEmpty())
        defaults.setString(modelUID, input ? audiokeys::inputModel : audiokeys::outputModel);
    const QString sourceKey = input ? audiokeys::inputSource : audiokeys::outputSource;
    // A source of 0 is treated as none. Its key is removed, so hasStoredValue is false on the next
    // rebuild and the device's first source is used.
    if (source && *source != 0)
        defaults.setInteger(*source, sourceKey);
    else
        defaults.removeObject(sourceKey);
}

void AudioPrefsPanel::loadView(QWidget &view) {
    InterfaceForm::setUp(*ui_, &view);
    // The layout is parented to the holder, which takes ownership of it and of the loaded panel.
    auto *layout = new QVBoxLayout(ui_->recordPanelHolder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(AudioRecordController::loadPanel(ui_->recordPanelHolder, *recordForm_));
    // The pane's own pop-up chooses the microphone; a clip tried here is sent nowhere.
    recordForm_->inputLabel->hide();
    recordForm_->inputPopUpButton->hide();
    recordForm_->sendAudioCheckbox->hide();
    // awakeFromNib is given the form after its input controls have been hidden.
    recorder_ = std::make_unique<AudioRecordController>();
    recorder_->awakeFromNib(*recordForm_);

    connect(ui_->inputDevicePopUp, &QComboBox::activated, this, &AudioPrefsPanel::changeInputDevice);
    connect(ui_->outputDevicePopUp, &QComboBox::activated, this, &AudioPrefsPanel::changeOutputDevice);
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(AudioControllerDeviceListChanged), nullptr,
        [this](const Notification &) { setupDevicePopUpButtons(); });
}

void AudioPrefsPanel::setup(bool) {
    setupDevicePopUpButtons();
}

void AudioPrefsPanel::setupDevicePopUpButtons() {
    // The form's widgets stay null until loadView has set them up, so a call made before then does
    // nothing.
    if (!ui_->inputDevicePopUp) return;
    AudioController *controller = c_.controller;
    setupDevicePopupButton(*ui_->inputDevicePopUp, inputChoices_,
                           controller ? controller->currentInputDevice() : nullptr, true);
    setupDevicePopupButton(*ui_->outputDevicePopUp, outputChoices_,
                           controller ? controller->currentOutputDevice() : nullptr, false);
}

void AudioPrefsPanel::setupDevicePopupButton(QComboBox &popUp, std::vector<Choice> &choices,
                                             const std::shared_ptr<AudioDevice> &current, bool input) {
    popUp.clear();
    choices.clear();
    const auto direction = input ? AudioDevice::Direction::Recording : AudioDevice::Direction::Playback;
    // Without a controller the list is empty, and both pop-ups show "No devices available".
    const QList<std::shared_ptr<AudioDevice>> devices =
        c_.devices && c_.controller ? c_.devices->devices() : QList<std::shared_ptr<AudioDevice>>();
    QList<AudioDeviceMenu::Device> listed;
    int currentIndex = -1;
    for (const std::shared_ptr<AudioDevice> &device : devices) {
        // A device matches the current one by uid and input flag. Every device is appended, so
        // currentIndex also indexes devices.
        if (current && device->uid() == current->uid() && device->isInput() == current->isInput())
            currentIndex = int(listed.size());
        listed.append({device->name(), device->channelCount(direction), device->dataSources(direction)});
    }
    const QString sourceKey = input ? audiokeys::inputSource : audiokeys::outputSource;
    std::optional<quint32> stored;
    // The stored source is read as unsigned to match the data source numbers.
    if (defaults().hasStoredValue(sourceKey)) stored = defaults().objectForKey(sourceKey).toUInt();
    const AudioDeviceMenu::Menu menu = AudioDeviceMenu::build(listed, currentIndex, stored);
    for (const AudioDeviceMenu::Item &item : menu.items) {
        popUp.addItem(item.title);
        // item.device can index devices directly because listed mirrors devices one for one.
        choices.push_back({devices[item.device], item.source});
    }
    // The placeholder item has no Choice, so choosing it is ignored by changeDevice's range check.
    if (choices.empty()) {
        popUp.addItem(tr("No devices available"));
        popUp.setEnabled(false);
        return;
    }
    popUp.setEnabled(true);
    if (menu.selected >= 0) popUp.setCurrentIndex(menu.selected);
}

void AudioPrefsPanel::changeInputDevice() {
    changeDevice(*ui_->inputDevicePopUp, inputChoices_, true);
}

void AudioPrefsPanel::changeOutputDevice() {
    changeDevice(*ui_->outputDevicePopUp, outputChoices_, false);
}

void AudioPrefsPanel::changeDevice(const QComboBox &popUp, const std::vector<Choice> &choices, bool input) {
    const int item = popUp.currentIndex();
    // This also covers the disabled placeholder, where choices is empty.
    if (item < 0 || size_t(item) >= choices.size()) return;
    const Choice &choice = choices[size_t(item)];
    storeChoice(defaults(), input, choice.device->uid(), choice.device->modelUID(), choice.source);
    defaults().synchronize();
    if (c_.controller) c_.controller->syncAudioSettings();
}
