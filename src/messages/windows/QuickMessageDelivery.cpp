/*
 * Tracks sent quick messages until a status notification with the same uuid arrives. start creates
 * a delivery and records it in a static list of guarded pointers; each delivery observes the
 * status notification from construction, and on its match stops observing, updates the outbox and
 * inbox on acceptance, schedules its own deletion and then calls the outcome. disposeAll deletes
 * all still listed, and pendingCount prunes entries already deleted.
 */
#include "messages/windows/QuickMessageDelivery.h"

#include "messages/QMManager.h"
#include "messages/QuickMessage.h"
#include "messages/QuickMessageNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"

#include <QPointer>
#include <algorithm>
#include <vector>

namespace {
std::vector<QPointer<QuickMessageDelivery>> &pending() {
    // A function-local static, built on first use; its QPointer entries turn null when their
    // delivery is deleted, whether by deleteLater or disposeAll.
    static std::vector<QPointer<QuickMessageDelivery>> list;
    return list;
}
} // namespace

QuickMessageDelivery *QuickMessageDelivery::start(const QVariantMap &message,
                                                  const std::optional<QString> &repliedUUID,
                                                  Outcome outcome) {
    auto *delivery = new QuickMessageDelivery(message, repliedUUID, std::move(outcome));
    pending().emplace_back(delivery);
    return delivery;
}

void QuickMessageDelivery::disposeAll() {
    std::vector<QPointer<QuickMessageDelivery>> list;
    // Swapping first leaves the shared list empty before any deletion, so a start during disposal
    // lands in a fresh list; null entries delete nothing.
    list.swap(pending());
    for (const QPointer<QuickMessageDelivery> &delivery : list)
        delete delivery.data();
}

int QuickMessageDelivery::pendingCount() {
    auto &list = pending();
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto &d) { return d.isNull(); }),
               list.end());
    return int(list.size());
}

QuickMessageDelivery::QuickMessageDelivery(const QVariantMap &message,
                                           const std::optional<QString> &repliedUUID, Outcome outcome)
    : message_(message)
    , uuid_(message.value(qmkeys::uuid).toString())
    , repliedUUID_(repliedUUID)
    , outcome_(std::move(outcome)) {
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(kQMStatusNotification), nullptr,
        [this](const Notification &notification) { handleStatus(notification.userInfo); });
}

QuickMessageDelivery::~QuickMessageDelivery() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void QuickMessageDelivery::handleStatus(const QVariantMap &status) {
    const QString uuid = status.value(qmstatuskeys::uuid).toString();
    // An empty uuid on either side never matches, so such a delivery waits until disposeAll.
    if (uuid.isEmpty() || uuid_.isEmpty() || uuid != uuid_) return;
    // Observing ends before anything else, so a repeated status for the same uuid is not handled
    // twice.
    NotificationCenter::defaultCenter().removeObserver(this);
    // Only an Accepted return code touches the stores; the outcome hears every matching status,
    // accepted or not.
    if (quickmessage::intValue(status, qmstatuskeys::returnCode) == quickmessage::Accepted)
        completeSuccessfulSend();
    // The outcome may close the window that made this delivery; this object goes at the next turn.
    const Outcome outcome = std::move(outcome_);
    outcome_ = nullptr;
    deleteLater();
    if (outcome) outcome(status);
}

void QuickMessageDelivery::completeSuccessfulSend() {
    keepOutboxCopy();
    markReplied();
}

void QuickMessageDelivery::keepOutboxCopy() {
    const LoginSession *session = LoginSession::sharedInstance();
    if (!session || !session->outbox()) return;
    if (!UserDefaults::standardUserDefaults().boolForKey(
            session->userDefaultsKey(userkeys::saveOutgoingMessages)))
        return;
    QVariantMap copy = message_;
    // The new-outbox notification is posted only when addMessage reports success.
    if (!session->outbox()->addMessage(copy, false)) return;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNewOutboxMessageNotification), this);
}

void QuickMessageDelivery::markReplied() {
    const LoginSession *session = LoginSession::sharedInstance();
    if (!repliedUUID_ || !session || !session->inbox()) return;
    // The answered message as the inbox lists it now; one deleted meanwhile stays deleted.
    const QList<QMRecord> &messages = session->inbox()->messages();
    const auto found = std::find_if(messages.begin(), messages.end(), [&](const QMRecord &record) {
        return record->value(qmkeys::uuid).toString() == *repliedUUID_;
    });
    if (found == messages.end()) return;
    const QMRecord record = *found;
    // An already replied message is left as is, with no update and no notification.
    if (quickmessage::boolValue(*record, qmkeys::hasReplied)) return;
    record->insert(qmkeys::hasReplied, true);
    session->inbox()->updateMessage(record);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNewInboxMessageNotification));
}
