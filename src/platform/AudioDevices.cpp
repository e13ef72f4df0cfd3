#include "platform/AudioDevices.h"

#include "platform/AudioDeviceDelegate.h"
#include "platform/AudioDevicesDelegate.h"
#include "platform/voicekit/PulseConnection.h"

#include <QMetaObject>
#include <algorithm>

AudioDevices *AudioDevices::s_instance = nullptr;

namespace {
constexpr int kCoalesceMs = 50;
// Pauses between attempts to reach a sound server that went away: from a restart's worth to a few seconds.
constexpr int kFirstRetryMs = 200;
constexpr int kLongestRetryMs = 5000;
constexpr char kClientName[] = "Orvo devices";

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

// From the server's thread, with its loop locked: the news goes into atomic bits and one queued call
// takes it to the facility's thread. The call carries nothing and names the facility, which is safe:
// the facility detaches the connection's handlers, under the same lock, before it goes.
void AudioDevices::post(int news) {
    if (news_.fetch_or(news, std::memory_order_release) == 0)
        QMetaObject::invokeMethod(this, "takeServerNews", Qt::QueuedConnection);
}

void AudioDevices::takeServerNews() {
    const int news = news_.exchange(0, std::memory_order_acquire);
    const quint64 state = connectionState_.exchange(0, std::memory_order_acquire);
    if (state != 0) connectionChanged(state >> 1, (state & 1) != 0);
    if (!live_) return;
    if (news & kListNews) listTimer_.start();
    if (news & kChangeNews) changeTimer_.start();
}

AudioDevices *AudioDevices::sharedInstance() {
    if (!s_instance) s_instance = new AudioDevices;
    return s_instance;
}

void AudioDevices::dispose() {
    delete s_instance;
    s_instance = nullptr;
}

AudioDevices::AudioDevices()
    : backoffMs_(kFirstRetryMs) {
    listTimer_.setSingleShot(true);
    listTimer_.setInterval(kCoalesceMs);
    changeTimer_.setSingleShot(true);
    changeTimer_.setInterval(kCoalesceMs);
    retryTimer_.setSingleShot(true);
    connect(&listTimer_, &QTimer::timeout, this, &AudioDevices::deviceListChanged);
    connect(&changeTimer_, &QTimer::timeout, this, &AudioDevices::refresh);
    connect(&retryTimer_, &QTimer::timeout, this, &AudioDevices::retry);
    // The first list is there when the constructor returns.
    connection_ = open(true);
    if (connection_)
        adopt();
    else
        scheduleRetry();
}

AudioDevices::~AudioDevices() {
    // The devices handed out may keep the connection, and its thread, alive: its handlers, which
    // reach this object, go first, so none runs while the object is taken apart.
    dropConnection();
    for (const auto &d : devices_)
        d->present_ = false;
    if (s_instance == this) s_instance = nullptr;
}

std::shared_ptr<voicekit::PulseConnection> AudioDevices::open(bool wait) {
    const quint64 attempt = ++attempt_;
    // The latest state of the latest attempt wins: a connection that failed stays failed.
    auto onState = [this, attempt](bool ready) {
        connectionState_.store(attempt << 1 | (ready ? 1 : 0), std::memory_order_release);
        post(kStateNews);
    };
    if (wait) return voicekit::PulseConnection::connect(kClientName, 3000, onState);
    return voicekit::PulseConnection::start(kClientName, onState);
}

void AudioDevices::connectionChanged(quint64 attempt, bool ready) {
    if (attempt != attempt_ || !connection_) return; // news of a connection already dropped
    if (ready) {
        if (!live_) adopt();
        return;
    }
    if (live_)
        lose();
    else
        dropConnection(); // an attempt that failed
    scheduleRetry();
}

void AudioDevices::scheduleRetry() {
    retryTimer_.start(backoffMs_);
    backoffMs_ = std::min(backoffMs_ * 2, kLongestRetryMs);
}

void AudioDevices::adopt() {
    connection_->subscribe([this](pa_subscription_event_type_t t, uint32_t) { post(newsOf(t)); });
    live_ = true;
    backoffMs_ = kFirstRetryMs;
    refresh();
    // The devices of a server that came back are news for whoever lists them (nobody listens yet
    // when the constructor makes the first connection).
    tellListChanged();
}

// The server went away: its devices with it.
void AudioDevices::lose() {
    live_ = false;
    dropConnection();
    for (const auto &d : devices_)
        d->present_ = false;
    devices_.clear();
    defaultSink_.clear();
    defaultSource_.clear();
    listTimer_.stop();
    changeTimer_.stop();
    tellListChanged();
}

void AudioDevices::dropConnection() {
    if (connection_) connection_->detach();
    connection_.reset();
}

void AudioDevices::retry() {
    if (connection_) return;
    connection_ = open(false);
    if (!connection_) scheduleRetry();
}

void AudioDevices::tellListChanged() {
    if (delegate_) delegate_->audioDeviceListChanged();
}

int AudioDevices::newsOf(int event) {
    const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A server event may have moved the defaults; a device that came or went changes the list.
    if (facility != PA_SUBSCRIPTION_EVENT_SERVER &&
        (type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE))
        return kListNews;
    return kChangeNews;
}

void AudioDevices::deviceListChanged() {
    refresh();
    tellListChanged();
}

void AudioDevices::refresh() {
    if (!live_) return;
    ListQuery q{connection_.get(), {}, {}, {}};
    {
        voicekit::PulseConnection::Lock lock(*connection_);
        pa_context *c = connection_->context();
        if (!connection_->wait(pa_context_get_sink_info_list(c, &sinkCallback, &q)) ||
            !connection_->wait(pa_context_get_source_info_list(c, &sourceCallback, &q)) ||
            !connection_->wait(pa_context_get_server_info(c, &serverCallback, &q)))
            return;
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

std::shared_ptr<AudioDevice> AudioDevices::deviceWithUID(const QString &uid) const {
    for (const auto &d : devices_)
        if (d->uid() == uid) return d;
    return nullptr;
}

std::shared_ptr<AudioDevice> AudioDevices::deviceWithModelUID(const QString &modelUID) const {
    for (const auto &d : devices_)
        if (d->modelUID() == modelUID) return d;
    return nullptr;
}

std::shared_ptr<AudioDevice> AudioDevices::defaultInputDevice() const {
    for (const auto &d : devices_)
        if (d->isInput() && d->uid() == defaultSource_) return d;
    return nullptr;
}

std::shared_ptr<AudioDevice> AudioDevices::defaultOutputDevice() const {
    for (const auto &d : devices_)
        if (d->isOutput() && d->uid() == defaultSink_) return d;
    return nullptr;
}
