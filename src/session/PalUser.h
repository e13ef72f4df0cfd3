#pragma once

#include <QList>
#include <QString>
#include <memory>

// One pal of the account's buddy list. Pals are shared: the same object sits in the session's
// list of all pals, in its group's pals and in one active-pals list, and membership is by identity.
class PalUser {
public:
    // A pal with these, addresses empty, base port 0 and state 98 ("b", offline); no login name.
    static std::shared_ptr<PalUser> userWithUserID(qint32 userID, qint32 groupID, const QString &name);
    PalUser();

    // Set only for pals found on the local network (their service name); null otherwise.
    const QString &loginName() const { return loginName_; }
    void setLoginName(const QString &loginName) { loginName_ = loginName; }
    qint32 userID() const { return userID_; }
    void setUserID(qint32 userID) { userID_ = userID; }
    qint32 groupID() const { return groupID_; }
    void setGroupID(qint32 groupID) { groupID_ = groupID; }
    const QString &name() const { return name_; }
    void setName(const QString &name) { name_ = name; }
    const QString &ipAddress() const { return ipAddress_; }
    void setIpAddress(const QString &ipAddress) { ipAddress_ = ipAddress; }
    const QString &localIPAddress() const { return localIPAddress_; }
    void setLocalIPAddress(const QString &localIPAddress) { localIPAddress_ = localIPAddress; }
    quint16 basePort() const { return basePort_; }
    void setBasePort(quint16 basePort) { basePort_ = basePort; }
    // The state letter code as received (see OnlineState.h).
    int onlineState() const { return onlineState_; }
    void setOnlineState(int onlineState) { onlineState_ = onlineState; }
    bool hideFromPal() const { return hideFromPal_; }
    void setHideFromPal(bool hideFromPal) { hideFromPal_ = hideFromPal; }

private:
    QString loginName_;
    qint32 userID_ = 0;
    qint32 groupID_ = 0;
    QString name_ = QStringLiteral("");
    QString ipAddress_ = QStringLiteral("");
    QString localIPAddress_ = QStringLiteral("");
    quint16 basePort_ = 0;
    int onlineState_ = 98;
    bool hideFromPal_ = false;
};

using PalUserPtr = std::shared_ptr<PalUser>;
using PalList = QList<PalUserPtr>;
using PalListPtr = std::shared_ptr<PalList>;
