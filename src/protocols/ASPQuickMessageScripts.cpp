// Quick messages and video mail: "sendQM", "sendVmail", and the fetch chain of "retrieveQMList",
// "retrieveQM" and "removeQM".

#include "protocols/ASPScriptsController.h"

#include "messages/QMManager.h"
#include "messages/QuickMessage.h"
#include "messages/QuickMessageNotifications.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "protocols/ASPValues.h"
#include "protocols/QuickMessageFields.h"
#include "protocols/ReplyFieldBounds.h"
#include "protocols/SessionServices.h"
#include "session/LoginSession.h"
#include "session/MessageEventReporter.h"

namespace {

const QString kLog = QStringLiteral("[ASP]");

// The client's own code for a load that failed.
constexpr int kLoadFailed = 999;
// The poll runs every 180 s; a list fetched more recently than this makes its fetch unnecessary.
constexpr qint64 kPeriodicListSeconds = 175;

int returnCodeOf(const QVariantMap &params) {
    return params.value(aspkeys::returnCode, 0).toInt();
}

qint64 messageIDOf(const RecordPtr &request) {
    return request ? request->value(qmfields::messageID).toLongLong() : 0;
}

// record: the client's session record.
RecordPtr messageRequest(RecordPtr record, qint64 messageID) {
    record->insert(qmfields::messageID, messageID);
    return record;
}

QDateTime sessionDate(const LoginSession &session) {
    return session.date();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Sending

void ASPScriptsController::sendQM(const QVariantMap &message) {
    RecordPtr record = sessionRecord();
    qmfields::addQuickMessageFields(*record, message);
    // Pictures and clips go as file parts straight from memory.
    sendASPCommand(QStringLiteral("sendQM"), record, true);
}

void ASPScriptsController::sendVMail(const QVariantMap &mail) {
    RecordPtr record = sessionRecord();
    qmfields::addVideoMailFields(*record, mail);
    sendASPCommand(QStringLiteral("sendVmail"), record, true);
}

void ASPScriptsController::handle_SendQM(const RecordPtr &request, const QVariantMap &params) {
    const int code = returnCodeOf(params);
    const QString uuid = request ? request->value(qmfields::uuid).toString() : QString();
    // Why the last failed load failed, once any has.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kQMStatusNotification), this,
                                             quickmessage::sendStatus(uuid, code, loadFailReason_));
}

void ASPScriptsController::handle_SendVmail(const RecordPtr &request, const QVariantMap &params) {
    const QString uuid = request ? request->value(qmfields::uuid).toString() : QString();
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kVMailStatusNotification), this,
        {{qmstatuskeys::uuid, uuid}, {qmstatuskeys::returnCode, returnCodeOf(params)}});
}

// ---------------------------------------------------------------------------------------------
// Fetching waiting messages

void ASPScriptsController::retrieveQMList() {
    lastQMListRetrieveDate_ = QDateTime::currentDateTimeUtc();
    sendASPCommand(QStringLiteral("retrieveQMList"), sessionRecord(), false);
}

void ASPScriptsController::retrieveQMListPeriodic() {
    if (lastQMListRetrieveDate_.isValid() &&
        lastQMListRetrieveDate_.secsTo(QDateTime::currentDateTimeUtc()) < kPeriodicListSeconds)
        return;
    retrieveQMList();
}

RecordPtr ASPScriptsController::retrieveQM(qint64 messageID) {
    RecordPtr request = messageRequest(sessionRecord(), messageID);
    sendASPCommand(QStringLiteral("retrieveQM"), request, false);
    return request;
}

RecordPtr ASPScriptsController::removeQM(qint64 messageID) {
    RecordPtr request = messageRequest(sessionRecord(), messageID);
    sendASPCommand(QStringLiteral("removeQM"), request, false);
    return request;
}

void ASPScriptsController::handle_RetrieveQMList(const RecordPtr &, const QVariantMap &params) {
    const int code = returnCodeOf(params);
    if (code != 0 && code != kLoadFailed)
        Log::line(kLog, QStringLiteral("retrieving qm list failed, error %1").arg(code));
    LoginSession *session = &with_.session;
    if (!session) return;
    auto ids = std::make_shared<QList<qint64>>();
    QSet<qint64> listed;
    const qint64 count = params.value(qmfields::messageCount, 0).toLongLong();
    moreQMsListed_ = count > ReplyFieldBounds::kMostWaitingMessages;
    qmsRemovedSinceList_ = 0;
    for (const int index : aspvalues::entryIndices(params, count, {QLatin1StringView("lngQMID")})) {
        const qint64 id = params.value(qmfields::messageID + QString::number(index)).toLongLong();
        // The message in flight is the chain's already; a list names each message once.
        const bool removed = storedQMIDs_.contains(id) && !unremovedQMIDs_.contains(id);
        if ((qmStep_ && messageIDOf(qmStep_) == id) || removed || listed.contains(id)) continue;
        listed.insert(id);
        ids->append(id);
    }
    session->setQuickMessageIDs(ids);
    fetchNextQM();
}

void ASPScriptsController::fetchNextQM() {
    if (qmStep_) return; // the chain goes on from that step's reply
    const LoginSession *session = &with_.session;
    const auto &ids = session ? session->quickMessageIDs() : nullptr;
    if (!ids || ids->isEmpty()) {
        if (moreQMsListed_ && qmsRemovedSinceList_ > 0) {
            moreQMsListed_ = false;
            retrieveQMList();
        }
        return;
    }
    const qint64 id = ids->takeFirst();
    qmStep_ = unremovedQMIDs_.contains(id) ? removeQM(id) : retrieveQM(id);
}

void ASPScriptsController::requestEnded(const RecordPtr &request) {
    if (!request || request != qmStep_) return;
    qmStep_.reset();
    Log::line(kLog, QStringLiteral("%1 of quick message %2 got no reply that could be read; fetching goes on "
                                   "at the next list")
                        .arg(request->value(aspkeys::scriptName).toString())
                        .arg(messageIDOf(request)));
}

void ASPScriptsController::handle_RetrieveQM(const RecordPtr &request, const QVariantMap &params) {
    const qint64 id = messageIDOf(request);
    if (request && request == qmStep_) qmStep_.reset();
    const int code = returnCodeOf(params);
    if (code != 0) {
        // The message stays on the service and is listed again later.
        Log::line(kLog, QStringLiteral("failed to retrieve quick message %1, error %2").arg(id).arg(code));
        fetchNextQM();
        return;
    }
    if (!qmfields::carriesMessage(params)) {
        Log::line(kLog,
                  QStringLiteral("quick message %1 came without a message; it stays on the service").arg(id));
        fetchNextQM();
        return;
    }
    QVariantMap message = qmfields::receivedQuickMessage(params, sessionDate(with_.session));
    // The store takes the text and the picture out of the record; the announcement shows them.
    const QString text = message.value(qmkeys::body).toString();
    const QByteArray picture = message.value(qmkeys::jpegImage).toByteArray();
    // Only a message the inbox holds may leave the service.
    bool held = false;
    if (!storeReceivedQM(message, qmfields::receivedMessageUuid(id, params), held)) {
        Log::line(kLog, QStringLiteral("failed to store quick message %1; it stays on the service").arg(id));
        fetchNextQM();
        return;
    }
    storedQMIDs_.insert(id);
    unremovedQMIDs_.insert(id);
    if (held)
        Log::line(kLog, QStringLiteral("quick message %1 is in the inbox already; removing it").arg(id));
    else
        announceReceivedQM(message, text, picture);
    qmStep_ = removeQM(id);
}

bool ASPScriptsController::storeReceivedQM(QVariantMap &message, const QString &uuid, bool &held) {
    const LoginSession *session = &with_.session;
    const std::shared_ptr<QMManager> inbox = session ? session->inbox() : nullptr;
    if (!inbox) return false;
    // A message stored before the program ended, and fetched again because its removal never completed,
    // is the same message: the inbox keeps one copy.
    held = inbox->holdsMessage(uuid);
    return held || inbox->addMessage(message, true, uuid);
}

void ASPScriptsController::announceReceivedQM(const QVariantMap &message, const QString &text,
                                              const QByteArray &picture) {
    const bool system = quickmessage::intValue(message, qmkeys::messageType) == quickmessage::System;
    if (SessionServices *sounds = with_.sounds)
        sounds->playSoundWithPrefsKey(system ? QStringLiteral("adminMessageSound")
                                             : QStringLiteral("receiveMessageSound"));
    if (MessageEventReporter *notifier = with_.messageEvents) {
        if (system)
            notifier->systemMessageReceived(text, picture);
        else
            notifier->quickMessageReceived(text, message.value(qmkeys::name).toString(), picture);
    }
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNewInboxMessageNotification), this,
                                             message);
}

void ASPScriptsController::handle_RemoveQM(const RecordPtr &request, const QVariantMap &params) {
    const qint64 id = messageIDOf(request);
    if (request && request == qmStep_) qmStep_.reset();
    const int code = returnCodeOf(params);
    if (code == 0) {
        unremovedQMIDs_.remove(id);
        ++qmsRemovedSinceList_;
    } else {
        Log::line(kLog, QStringLiteral("removeQM failed, error %1").arg(code));
    }
    fetchNextQM();
}
