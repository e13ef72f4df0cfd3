#include "platform/AudioDevices.h"

#include "platform/AudioDeviceDelegate.h"
#include "platform/AudioDevicesDelegate.h"
#include "platform/voicekit/PulseConnection.h"

#include <QMetaObject>
#include <QPointer>

AudioDevices *AudioDevices::s_instance = nullptr;

namespace {
constexpr int kCoalesceMs = 50;

// What the server says of one sink or source, copied out of its callback.
struct DeviceInfo {
    bool input = false;
    quint32 index = 0;
    QString name;
    QString description;
    QString modelUID;
    QList<AudioDevice::DataSource> ports;
    QStringList portNames;
    QString activePort;
    std::vector<quint32> volumes;
};

struct ListQuery {
    voicekit::PulseConnection *connection;
    std::vector<DeviceInfo> devices;
    QString defaultSink;
    QString defaultSource;
};

QString modelFor(const pa_proplist *props, const char *driver, const char *description) {
    const char *vendor = pa_proplist_gets(props, PA_PROP_DEVICE_VENDOR_ID);
    const char *product = pa_proplist_gets(props, PA_PROP_DEVICE_PRODUCT_ID);
    if (vendor && product) {
        const char *profile = pa_proplist_gets(props, PA_PROP_DEVICE_PROFILE_NAME);
        return QStringLiteral("%1:%2:%3")
            .arg(QString::fromUtf8(vendor), QString::fromUtf8(product),
                 QString::fromUtf8(profile ? profile : ""));
    }
    // Virtual devices have no hardware IDs; their driver and description stand for the model.
    return QStringLiteral("%1:%2").arg(QString::fromUtf8(driver ? driver : ""),
                                       QString::fromUtf8(description ? description : ""));
}

template <typename Info> DeviceInfo describe(const Info *info, bool input) {
    DeviceInfo d;
    d.input = input;
    d.index = info->index;
    d.name = QString::fromUtf8(info->name);
    d.description = QString::fromUtf8(info->description ? info->description : info->name);
    d.modelUID = modelFor(info->proplist, info->driver, info->description);
    for (uint32_t i = 0; i < info->n_ports; ++i) {
        const QString port = QString::fromUtf8(info->ports[i]->name);
        d.ports.append({AudioDevice::dataSourceNumber(port), QString::fromUtf8(info->ports[i]->description)});
        d.portNames.append(port);
    }
    if (info->active_port) d.activePort = QString::fromUtf8(info->active_port->name);
    for (uint8_t c = 0; c < info->volume.channels; ++c)
        d.volumes.push_back(info->volume.values[c]);
    return d;
}

void sinkCallback(pa_context *, const pa_sink_info *info, int eol, void *userdata) {
    auto *q = static_cast<ListQuery *>(userdata);
    if (eol == 0 && info) q->devices.push_back(describe(info, false));
    if (eol != 0) q->connection->signal();
}

void sourceCallback(pa_context *, const pa_source_info *info, int eol, void *userdata) {
    auto *q = static_cast<ListQuery *>(userdata);
    // A sink's monitor is no microphone.
    if (eol == 0 && info && info->monitor_of_sink == PA_INVALID_INDEX)
        q->devices.push_back(describe(info, true));
    if (eol != 0) q->connection->signal();
}

void serverCallback(pa_context *, const pa_server_info *info, void *userdata) {
    auto *q = static_cast<ListQuery *>(userdata);
    if (info) {
        q->defaultSink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
        q->defaultSource = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
    }
    q->connection->signal();
}
} // namespace

AudioDevices *AudioDevices::sharedInstance() {
    if (!s_instance) s_instance = new AudioDevices;
    return s_instance;
}

void AudioDevices::dispose() {
    delete s_instance;
    s_instance = nullptr;
}

AudioDevices::AudioDevices() {
    listTimer_.setSingleShot(true);
    listTimer_.setInterval(kCoalesceMs);
    changeTimer_.setSingleShot(true);
    changeTimer_.setInterval(kCoalesceMs);
    connect(&listTimer_, &QTimer::timeout, this, &AudioDevices::deviceListChanged);
    connect(&changeTimer_, &QTimer::timeout, this, &AudioDevices::refresh);
    ensureConnected();
}

AudioDevices::~AudioDevices() {
    // The server's thread stops first, so no event is queued for a dead object.
    connection_.reset();
    for (const auto &d : devices_)
        d->present_ = false;
    if (s_instance == this) s_instance = nullptr;
}

bool AudioDevices::ensureConnected() {
    if (connection_ && connection_->alive()) return true;
    connection_.reset();
    std::shared_ptr<voicekit::PulseConnection> connection =
        voicekit::PulseConnection::connect("Orvo devices");
    if (!connection) return false;
    QPointer<AudioDevices> self(this);
    // On the server's thread: hand the event to our thread and return at once.
    connection->subscribe([self](pa_subscription_event_type_t t, uint32_t) {
        const int facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const int type = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, facility, type] {
                    if (self) self->serverEvent(facility, type);
                },
                Qt::QueuedConnection);
    });
    connection_ = connection;
    refresh();
    return true;
}

void AudioDevices::serverEvent(int facility, int type) {
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        changeTimer_.start(); // the defaults may have moved
        return;
    }
    if (type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE)
        listTimer_.start();
    else
        changeTimer_.start();
}

void AudioDevices::deviceListChanged() {
    refresh();
    if (delegate_) delegate_->audioDeviceListChanged();
}

void AudioDevices::refresh() {
    if (!connection_) return;
    ListQuery q{connection_.get(), {}, {}, {}};
    {
        voicekit::PulseConnection::Lock lock(*connection_);
        pa_context *c = connection_->context();
        connection_->wait(pa_context_get_sink_info_list(c, &sinkCallback, &q));
        connection_->wait(pa_context_get_source_info_list(c, &sourceCallback, &q));
        connection_->wait(pa_context_get_server_info(c, &serverCallback, &q));
    }
    defaultSink_ = q.defaultSink;
    defaultSource_ = q.defaultSource;

    struct Change {
        std::shared_ptr<AudioDevice> device;
        int volumeChannel; // -1: none
        bool dataSource;
    };
    std::vector<Change> changes;
    QList<std::shared_ptr<AudioDevice>> present;
    for (const DeviceInfo &info : q.devices) {
        std::shared_ptr<AudioDevice> device;
        for (const auto &d : devices_)
            if (d->input_ == info.input && d->uid_ == info.name) device = d;
        if (device) {
            int changed = -1, count = 0;
            for (size_t c = 0; c < info.volumes.size(); ++c)
                if (c >= device->channelVolumes_.size() || device->channelVolumes_[c] != info.volumes[c]) {
                    changed = static_cast<int>(c) + 1;
                    ++count;
                }
            if (count > 1) changed = 0;
            const bool portChanged = device->activePort_ != info.activePort;
            if (changed >= 0 || portChanged) changes.push_back({device, changed, portChanged});
        } else {
            device = std::shared_ptr<AudioDevice>(new AudioDevice);
            device->connection_ = connection_;
        }
        device->uid_ = info.name;
        device->modelUID_ = info.modelUID;
        device->name_ = info.description;
        device->deviceID_ = info.index;
        device->input_ = info.input;
        device->present_ = true;
        device->dataSources_ = info.ports;
        device->portNames_ = info.portNames;
        device->activePort_ = info.activePort;
        device->channelVolumes_ = info.volumes;
        present.append(device);
    }
    for (const auto &d : devices_)
        if (!present.contains(d)) d->present_ = false;
    devices_ = present;

    for (const Change &change : changes) {
        const auto direction =
            change.device->input_ ? AudioDevice::Direction::Recording : AudioDevice::Direction::Playback;
        if (AudioDeviceDelegate *d = change.device->delegate(); d && change.volumeChannel >= 0)
            d->audioDeviceVolumeChanged(change.device.get(), direction, change.volumeChannel);
        if (AudioDeviceDelegate *d = change.device->delegate(); d && change.dataSource)
            d->audioDeviceDataSourceChanged(change.device.get(), direction);
    }
}

QList<std::shared_ptr<AudioDevice>> AudioDevices::devices() {
    if (!connection_) ensureConnected();
    return devices_;
}

std::shared_ptr<AudioDevice> AudioDevices::deviceWithUID(const QString &uid) {
    for (const auto &d : devices())
        if (d->uid() == uid) return d;
    return nullptr;
}

std::shared_ptr<AudioDevice> AudioDevices::deviceWithModelUID(const QString &modelUID) {
    for (const auto &d : devices())
        if (d->modelUID() == modelUID) return d;
    return nullptr;
}

std::shared_ptr<AudioDevice> AudioDevices::defaultInputDevice() {
    for (const auto &d : devices())
        if (d->isInput() && d->uid() == defaultSource_) return d;
    return nullptr;
}

std::shared_ptr<AudioDevice> AudioDevices::defaultOutputDevice() {
    for (const auto &d : devices())
        if (d->isOutput() && d->uid() == defaultSink_) return d;
    return nullptr;
}
