#pragma once

#include "platform/AudioDevice.h"
#include "setup/PreferencePane.h"

#include <memory>
#include <optional>
#include <vector>

class AudioController;
class AudioDevices;
class AudioRecordController;
class QComboBox;
namespace Ui {
class AudioPrefsPanel;
class AudioRecordPanel;
} // namespace Ui

// The Audio pane: the microphone and the speaker (and the device's jack or port), each chosen from a
// pop-up and applied at once, and the clip-recording panel to try the microphone. Global settings, in
// every login state; a choice is not undone by Cancel. The pop-ups follow the machine's device list.
class AudioPrefsPanel : public PreferencePane {
    Q_OBJECT
public:
    struct Collaborators {
        PaneServices services;
        AudioController *controller = nullptr; // none: no devices offered
        AudioDevices *devices = nullptr;
    };
    // Stores a choice for a direction: the identifiers only when not empty, the data source when there
    // is one (otherwise its key goes).
    static void storeChoice(UserDefaults &defaults, bool input, const QString &uid, const QString &modelUID,
                            std::optional<quint32> source);

    explicit AudioPrefsPanel(Collaborators collaborators);
    ~AudioPrefsPanel() override;

    void setupDevicePopUpButtons();
    void changeInputDevice();
    void changeOutputDevice();

protected:
    void loadView(QWidget &view) override;
    void setup(bool live) override;
    void save(bool) override {}

private:
    struct Choice {
        std::shared_ptr<AudioDevice> device;
        std::optional<quint32> source;
    };
    void setupDevicePopupButton(QComboBox &popUp, std::vector<Choice> &choices,
                                const std::shared_ptr<AudioDevice> &current, bool input);
    void changeDevice(const QComboBox &popUp, const std::vector<Choice> &choices, bool input);

    Collaborators c_;
    std::unique_ptr<Ui::AudioPrefsPanel> ui_;
    std::unique_ptr<Ui::AudioRecordPanel> recordForm_;
    std::unique_ptr<AudioRecordController> recorder_;
    std::vector<Choice> inputChoices_;
    std::vector<Choice> outputChoices_;
};
