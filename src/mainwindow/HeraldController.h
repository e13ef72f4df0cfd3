#pragma once

#include "session/MessageEventReporter.h"
#include "session/PalEventReporter.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class DesktopNotifier;

// Tells the member about pal and message events through the desktop's notification service: one
// notice per event, under a fixed notification name. A click on a pal's notice brings the main
// window forward, on a message's the quick messages. Main thread only.
class HeraldController : public PalEventReporter, public MessageEventReporter {
public:
    // The notification names, in the order of the registration.
    static const QStringList &notificationNames();

    static HeraldController *sharedInstance(); // made on first use
    static void dispose();

    // Registers the notification names with the notifier.
    explicit HeraldController(DesktopNotifier &notifier);
    ~HeraldController() override;

    // What the registration answers: every notification name under "AllNotifications".
    QVariantMap registrationDictionary() const;

    void palCameOnline(const QString &name) override;
    void palBecameAvailable(const QString &name) override;
    void palWentAway(const QString &name) override;
    void palIsDND(const QString &name) override;
    void palWentOffline(const QString &name) override;
    void quickMessageReceived(const QString &text, const QString &name, const QByteArray &image) override;
    void systemMessageReceived(const QString &text, const QByteArray &image) override;

    // The icon of a message's notice: none without a readable picture or when it cannot be converted.
    static QImage iconForPicture(const QByteArray &picture);

    // Where clicks lead; the main window's by default.
    void setClickHandlers(std::function<void()> palClick, std::function<void()> messageClick);

private:
    void palNotice(const QString &notificationName, const QString &title, const QString &description);
    void messageNotice(const QString &notificationName, const QString &title, const QString &text,
                       const QByteArray &picture);

    DesktopNotifier &notifier_;
    std::function<void()> palClick_;
    std::function<void()> messageClick_;
    static HeraldController *s_instance;
};
