#pragma once

#include "platform/AudioDevice.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>

class AudioDevicesDelegate;
namespace voicekit {
class PulseConnection;
}

// The sound server's devices: lists them, finds them by unique or model ID, tells the defaults, and
// delivers device-list, volume and data-source changes on the thread this object lives in.
class AudioDevices : public QObject {
    Q_OBJECT
public:
    static AudioDevices *sharedInstance();
    static void dispose();
    ~AudioDevices() override;

    bool connected() const { return connection_ != nullptr; }
    QList<std::shared_ptr<AudioDevice>> devices();
    std::shared_ptr<AudioDevice> deviceWithUID(const QString &uid);
    std::shared_ptr<AudioDevice> deviceWithModelUID(const QString &modelUID);
    std::shared_ptr<AudioDevice> defaultInputDevice();
    std::shared_ptr<AudioDevice> defaultOutputDevice();

    AudioDevicesDelegate *delegate() const { return delegate_; }
    void setDelegate(AudioDevicesDelegate *delegate) { delegate_ = delegate; }
    // Callbacks go to the given thread from now on (call from the thread the object is on).
    void deliverNotificationsOn(QThread *thread) { moveToThread(thread); }

private:
    AudioDevices();
    bool ensureConnected();
    // Re-reads the server's devices; answers which held devices changed volume or data source.
    void refresh();
    void serverEvent(int facility, int type);
    void deviceListChanged();

    std::shared_ptr<voicekit::PulseConnection> connection_;
    QList<std::shared_ptr<AudioDevice>> devices_;
    QString defaultSink_;
    QString defaultSource_;
    AudioDevicesDelegate *delegate_ = nullptr;
    QTimer listTimer_; // a burst of server events makes one list change
    QTimer changeTimer_;

    static AudioDevices *s_instance;
};
