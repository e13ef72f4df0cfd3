#pragma once

#include <QObject>
#include <QString>
#include <memory>

// One remote participant of a call: who the member is and the address that reaches it. The presence
// client makes one from an invitation; the call subsystem hands out richer participants of its own
// (see CallServices::makeParticipant). Main thread only.
class CallParticipant {
public:
    CallParticipant(qint32 userID, const QString &name, const QString &ipAddress, quint16 basePort,
                    const QString &localIPAddress, bool isBehindFirewall, bool isHosting, bool usingConfNode);
    virtual ~CallParticipant() = default;

    qint32 userID() const { return userID_; }
    void setUserID(qint32 userID) { userID_ = userID; }
    const QString &name() const { return name_; }
    void setName(const QString &name) { name_ = name; }
    // The member's own address for a peer link; the relay node's address when usingConfNode.
    const QString &ipAddress() const { return ipAddress_; }
    void setIPAddress(const QString &address) { ipAddress_ = address; }
    // The peer data link listens on basePort + 1; the relay node's port when usingConfNode.
    quint16 basePort() const { return basePort_; }
    void setBasePort(quint16 port) { basePort_ = port; }
    const QString &localIPAddress() const { return localIPAddress_; }
    bool isBehindFirewall() const { return isBehindFirewall_; }
    // This member hosts the call: the record was made from an invitation this side received.
    bool isHosting() const { return isHosting_; }
    bool usingConfNode() const { return usingConfNode_; }
    void setUsingConfNode(bool using_) { usingConfNode_ = using_; }
    // UDP port of the member's voice channel, both ways; 0 until assigned.
    quint16 voicePort() const { return voicePort_; }
    void setVoicePort(quint16 port) { voicePort_ = port; }
    // The relay node link the participant's media goes through, shared with others on the same node.
    const std::shared_ptr<QObject> &conferenceNodeController() const { return conferenceNodeController_; }
    void setConferenceNodeController(std::shared_ptr<QObject> link) {
        conferenceNodeController_ = std::move(link);
    }

private:
    qint32 userID_;
    QString name_;
    QString ipAddress_;
    quint16 basePort_;
    QString localIPAddress_;
    bool isBehindFirewall_;
    bool isHosting_;
    bool usingConfNode_;
    quint16 voicePort_ = 0;
    std::shared_ptr<QObject> conferenceNodeController_;
};

using CallParticipantPtr = std::shared_ptr<CallParticipant>;
