#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class AudioDeviceDelegate;
namespace voicekit {
class PulseConnection;
}

// One sound device of the sound server: a sink (output) or a source (input). The facility keeps one
// object per device and updates it in place; holders keep theirs even after the device is gone.
class AudioDevice {
public:
    enum class Direction { Recording, Playback };
    struct DataSource {
        quint32 number; // stable across runs: derived from the port's name
        QString name;
    };

    QString uid() const { return uid_; }
    QString modelUID() const { return modelUID_; }
    QString name() const { return name_; }
    // The number the voice engine's device selection takes.
    quint32 deviceID() const { return deviceID_; }
    bool isInput() const { return input_; }
    bool isOutput() const { return !input_; }
    bool present() const { return present_; }

    QList<DataSource> dataSources(Direction direction) const;
    std::optional<quint32> dataSource(Direction direction) const;
    bool setDataSource(Direction direction, quint32 number);

    int channelCount(Direction direction) const;
    // 0.0-1.0; channel 0 is the master volume, 1..n each channel. None for the wrong direction.
    std::optional<float> volume(Direction direction, int channel) const;
    bool setVolume(Direction direction, int channel, float volume);

    AudioDeviceDelegate *delegate() const { return delegate_; }
    void setDelegate(AudioDeviceDelegate *delegate) { delegate_ = delegate; }

    static quint32 dataSourceNumber(const QString &portName);

private:
    friend class AudioDevices;
    bool serves(Direction direction) const { return (direction == Direction::Recording) == input_; }
    // Latest volumes from the server (in 1/65536 steps), for change detection.
    std::vector<quint32> channelVolumes_;
    QString uid_;
    QString modelUID_;
    QString name_;
    quint32 deviceID_ = 0;
    bool input_ = false;
    bool present_ = true;
    QList<DataSource> dataSources_;
    QStringList portNames_; // the server's names of the data sources, in the same order
    QString activePort_;
    AudioDeviceDelegate *delegate_ = nullptr;
    std::weak_ptr<voicekit::PulseConnection> connection_;
};
