#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

class AccountBook;
class PresenceServer;
class ProfileScripts;
class RequestLog;
class ScriptTable;
class ScriptReply;
struct MemberAccount;
struct ScriptRequest;

// The quick-message and video-mail scripts: a sent message is held for its recipient, who hears of it
// through the presence server ("NMS") when logged in, lists the waiting messages, fetches each and has it
// removed. Video mail is checked and logged; the stand-in mails nothing.
class QuickMessageScripts {
public:
    static constexpr int kInvalidSession = 101;
    static constexpr int kUserNotFound = 104;
    static constexpr int kBadAddress = 105;
    // No such message waits for the member; the client only logs it.
    static constexpr int kMessageNotFound = 160;
    // What one member may have waiting; the sender hears of a full box as a failure.
    static constexpr qsizetype kMaxWaiting = 200;
    static constexpr int kBoxFull = 161;

    QuickMessageScripts(const AccountBook &accounts, PresenceServer &presence, ProfileScripts &profiles,
                        RequestLog &log);
    void addTo(ScriptTable &table);

    ScriptReply sendQM(const ScriptRequest &request);
    ScriptReply sendVmail(const ScriptRequest &request);
    ScriptReply retrieveQMList(const ScriptRequest &request);
    ScriptReply retrieveQM(const ScriptRequest &request);
    ScriptReply removeQM(const ScriptRequest &request);

    qsizetype waitingFor(qint32 userID) const { return waiting_.value(userID).size(); }
    // {"cmd": "holdMessages", "from": "brian", "to": "alice", "count": 505}: as many messages ("Note 1" on)
    // wait for the member as if the sender had sent them, past what a box takes. Answers the reason when
    // it cannot.
    std::optional<QString> holdMessages(const QJsonObject &command);

private:
    // A held message: its ID and the reply fields it is handed out with.
    struct Held {
        qint64 id = 0;
        QList<QPair<QString, QString>> fields;
        QList<QPair<QString, QByteArray>> files;
    };
    const MemberAccount *caller(const ScriptRequest &request) const;
    qsizetype indexOf(qint32 userID, qint64 messageID) const;

    const AccountBook &accounts_;
    PresenceServer &presence_;
    ProfileScripts &profiles_;
    RequestLog &log_;
    QHash<qint32, QList<Held>> waiting_; // by recipient, oldest first
    qint64 nextID_ = 5001;
};
