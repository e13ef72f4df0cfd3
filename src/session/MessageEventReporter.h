#pragma once

#include "foundation/ServiceSlot.h"

#include <QByteArray>
#include <QString>

// Where the quick-message receive path reports each message it fetched, for the desktop notifier.
// The notifier registers itself; without one, events go nowhere. Main thread only.
class MessageEventReporter : public ServiceSlot<MessageEventReporter> {
public:
    virtual ~MessageEventReporter() = default;
    // A member's message: its plain text, the sender's name and its picture (JPEG bytes, may be empty).
    virtual void quickMessageReceived(const QString &text, const QString &name, const QByteArray &image) = 0;
    // A message of the service itself.
    virtual void systemMessageReceived(const QString &text, const QByteArray &image) = 0;
};
