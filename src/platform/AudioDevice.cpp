/*
 * Reads and changes one device's ports and volumes by asking the sound server over the connection
 * it shares with the facility. Each call that reaches the server first locks the weak connection
 * into a strong one, so once the facility drops it these calls give nothing or false. Each then
 * picks the source or the sink request by input_, holds the connection's lock and waits for the
 * callback. Port choice maps a number derived from the port's name back to that name through the
 * parallel dataSources_ and portNames_ lists.
 */
#include "platform/AudioDevice.h"

#include "platform/voicekit/PulseConnection.h"
#include "platform/voicekit/PulseVolumeQuery.h"

#include <algorithm>

using voicekit::successCallback;
using voicekit::volumeCallback;
using voicekit::VolumeQuery;

quint32 AudioDevice::dataSourceNumber(const QString &portName) {
    // FNV-1a of the port name: the same number for the same port in every run.
    quint32 hash = 2166136261u;
    // Hashes the UTF-8 bytes, so the same name gives the same number whatever the platform's
    // character width.
    for (const char c : portName.toUtf8()) {
        hash ^= static_cast<quint8>(c);
        hash *= 16777619u;
    }
    return hash;
}

QList<AudioDevice::DataSource> AudioDevice::dataSources(Direction direction) const {
    return serves(direction) ? dataSources_ : QList<DataSource>{};
}

std::optional<quint32> AudioDevice::dataSource(Direction direction) const {
    if (!serves(direction) || activePort_.isEmpty()) return std::nullopt;
    return dataSourceNumber(activePort_);
}

bool AudioDevice::setDataSource(Direction direction, quint32 number) {
    const auto connection = connection_.lock();
    if (!connection || !serves(direction)) return false;
    qsizetype index = -1;
    // Bounded by both parallel lists; there is no break, so if two port names share a number the
    // later port is chosen.
    for (qsizetype i = 0; i < dataSources_.size() && i < portNames_.size(); ++i)
        if (dataSources_[i].number == number) index = i;
    if (index < 0) return false;
    const QByteArray port = portNames_[index].toUtf8();
    // The lock is held while the request is issued and while wait() blocks on its callback.
    voicekit::PulseConnection::Lock lock(*connection);
    pa_context *c = connection->context();
    pa_operation *op = input_ ? pa_context_set_source_port_by_index(c, deviceID_, port.constData(),
                                                                    &successCallback, connection.get())
                              : pa_context_set_sink_port_by_index(c, deviceID_, port.constData(),
                                                                  &successCallback, connection.get());
    return connection->wait(op);
}

int AudioDevice::channelCount(Direction direction) const {
    return serves(direction) ? static_cast<int>(channelVolumes_.size()) : 0;
}

std::optional<float> AudioDevice::volume(Direction direction, int channel) const {
    const auto connection = connection_.lock();
    if (!connection || !serves(direction)) return std::nullopt;
    VolumeQuery q{connection.get()};
    {
        voicekit::PulseConnection::Lock lock(*connection);
        pa_context *c = connection->context();
        connection->wait(
            input_ ? pa_context_get_source_info_by_index(c, deviceID_, &volumeCallback<pa_source_info>, &q)
                   : pa_context_get_sink_info_by_index(c, deviceID_, &volumeCallback<pa_sink_info>, &q));
    }
    // Channel 0 is the master, 1..channels each channel, so channels itself is a valid index.
    if (!q.found || channel < 0 || channel > q.volume.channels) return std::nullopt;
    // The master reports the loudest channel; channel n reads values[n-1].
    const pa_volume_t v = channel == 0 ? pa_cvolume_max(&q.volume) : q.volume.values[channel - 1];
    // Volumes above normal are clamped: a value of 1.5 times PA_VOLUME_NORM reports 1.0.
    return std::min(1.0f, static_cast<float>(v) / PA_VOLUME_NORM);
}

bool AudioDevice::setVolume(Direction direction, int channel, float volume) {
    const auto connection = connection_.lock();
    if (!connection || !serves(direction) || volume < 0.0f || volume > 1.0f) return false;
    VolumeQuery q{connection.get()};
    // One lock spans the read and the write, so the new volume starts from the values just read.
    voicekit::PulseConnection::Lock lock(*connection);
    pa_context *c = connection->context();
    connection->wait(
        input_ ? pa_context_get_source_info_by_index(c, deviceID_, &volumeCallback<pa_source_info>, &q)
               : pa_context_get_sink_info_by_index(c, deviceID_, &volumeCallback<pa_sink_info>, &q));
    if (!q.found || channel < 0 || channel > q.volume.channels) return false;
    // Rounds to the nearest step: 0.5 gives 32768.5, which truncates to 32768.
    const auto v = static_cast<pa_volume_t>(volume * PA_VOLUME_NORM + 0.5f);
    // Setting the master gives every channel the same value, so any balance between them is lost.
    if (channel == 0)
        pa_cvolume_set(&q.volume, q.volume.channels, v);
    else
        q.volume.values[channel - 1] = v;
    pa_operation *op = input_ ? pa_context_set_source_volume_by_index(c, deviceID_, &q.volume,
                                                                      &successCallback, connection.get())
                              : pa_context_set_sink_volume_by_index(c, deviceID_, &q.volume, &successCallback,
                                                                    connection.get());
    return connection->wait(op);
}
