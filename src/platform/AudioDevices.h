#pragma once

#include "platform/AudioDevice.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>

class AudioDevicesDelegate;
namespace voicekit {
class PulseConnection;
}

// The sound server's devices: lists them, finds them by unique or model ID, tells the defaults, and
// delivers device-list, volume and data-source changes on the thread this object lives in.
// When the sound server goes away the list empties; the facility reconnects with a growing pause
// between attempts and lists the new server's devices, telling the delegate each time.
class AudioDevices : public QObject {
    Q_OBJECT
public:
    static AudioDevices *sharedInstance();
    static void dispose();
    ~AudioDevices() override;

    bool connected() const { return live_; }
    QList<std::shared_ptr<AudioDevice>> devices() const { return devices_; }
    std::shared_ptr<AudioDevice> deviceWithUID(const QString &uid) const;
    std::shared_ptr<AudioDevice> deviceWithModelUID(const QString &modelUID) const;
    std::shared_ptr<AudioDevice> defaultInputDevice() const;
    std::shared_ptr<AudioDevice> defaultOutputDevice() const;

    AudioDevicesDelegate *delegate() const { return delegate_; }
    void setDelegate(AudioDevicesDelegate *delegate) { delegate_ = delegate; }
    // Callbacks go to the given thread from now on (call from the thread the object is on); the
    // facility's timers go with it.
    void deliverNotificationsOn(QThread *thread) { moveToThread(thread); }

private:
    AudioDevices();
    // A connection, told of on the server's thread whether it is ready; wait: until it is (or fails).
    std::shared_ptr<voicekit::PulseConnection> open(bool wait);
    void connectionChanged(quint64 attempt, bool ready);
    void adopt();
    void lose();
    // Lets go of the connection; its handlers stop first, though devices may still hold it.
    void dropConnection();
    void retry();
    void scheduleRetry();
    // News from the server's thread, taken on the facility's thread.
    enum News { kStateNews = 1, kListNews = 2, kChangeNews = 4 };
    void post(int news);
    Q_INVOKABLE void takeServerNews();
    static int newsOf(int event);
    // Re-reads the server's devices and tells the devices' delegates of volume and data-source changes.
    // A server that does not answer in time leaves the list as it was.
    void refresh();
    void deviceListChanged();
    void tellListChanged();

    std::shared_ptr<voicekit::PulseConnection> connection_;
    quint64 attempt_ = 0; // counts the connections made; events of an older one are stale
    // Written on the server's thread.
    std::atomic<int> news_{0};
    std::atomic<quint64> connectionState_{0}; // attempt << 1 | ready; 0: nothing new
    bool live_ = false;
    int backoffMs_;
    QList<std::shared_ptr<AudioDevice>> devices_;
    QString defaultSink_;
    QString defaultSource_;
    AudioDevicesDelegate *delegate_ = nullptr;
    // Children, so they move with the object to another thread.
    QTimer listTimer_{this}; // a burst of server events makes one list change
    QTimer changeTimer_{this};
    QTimer retryTimer_{this};

    static AudioDevices *s_instance;
};
