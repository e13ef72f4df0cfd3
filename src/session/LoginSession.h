#pragma once

#include "messages/MessageStoreContext.h"
#include "session/PalGroup.h"
#include "session/PalUser.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <memory>
#include <optional>

class QMManager;
class PalEventReporter;
class CaptionHost;

// Records shared between holders: a setter keeps the very object it is given.
using Record = QVariantMap;
using RecordPtr = std::shared_ptr<QVariantMap>;
using RecordList = QList<QVariantMap>;
using RecordListPtr = std::shared_ptr<RecordList>;

// Per-user defaults: the key word, a blank (or an underscore) and the login name in place of %@.
namespace userkeys {
inline const QString awayMessageSubject = QStringLiteral("awayMessageSubject %@");
inline const QString awayMessageBody = QStringLiteral("awayMessageBody %@");
inline const QString sendWelcomeMessageOnCall = QStringLiteral("sendWelcomeMessageOnCall %@");
inline const QString saveOutgoingMessages = QStringLiteral("saveOutgoingMessages %@");
inline const QString callWelcomeMessage = QStringLiteral("callWelcomeMessage %@");
inline const QString invitationSoundEnabled = QStringLiteral("invitationSoundEnabled %@");
inline const QString enterVideoChat2SoundEnabled = QStringLiteral("enterVideoChat2SoundEnabled %@");
inline const QString leaveVideoChatSoundEnabled = QStringLiteral("leaveVideoChatSoundEnabled %@");
inline const QString receiveMessageSoundEnabled = QStringLiteral("receiveMessageSoundEnabled %@");
inline const QString positiveRatingSoundEnabled = QStringLiteral("positiveRatingSoundEnabled %@");
inline const QString negativeRatingSoundEnabled = QStringLiteral("negativeRatingSoundEnabled %@");
inline const QString adminMessageSoundEnabled = QStringLiteral("adminMessageSoundEnabled %@");
inline const QString invitationSoundName = QStringLiteral("invitationSoundName %@");
inline const QString enterVideoChat2SoundName = QStringLiteral("enterVideoChat2SoundName %@");
inline const QString leaveVideoChatSoundName = QStringLiteral("leaveVideoChatSoundName %@");
inline const QString receiveMessageSoundName = QStringLiteral("receiveMessageSoundName %@");
inline const QString positiveRatingSoundName = QStringLiteral("positiveRatingSoundName %@");
inline const QString negativeRatingSoundName = QStringLiteral("negativeRatingSoundName %@");
inline const QString adminMessageSoundName = QStringLiteral("adminMessageSoundName %@");
inline const QString textCaption = QStringLiteral("textCaption %@");
inline const QString iconCaption = QStringLiteral("iconCaption %@");
inline const QString autoAwayEnabled = QStringLiteral("autoAwayEnabled %@");
inline const QString autoAwayDelay = QStringLiteral("autoAwayDelay %@");
inline const QString dontScramblePals = QStringLiteral("dontScramblePals %@");
inline const QString showOnRendezvous = QStringLiteral("showOnRendezvous %@");
inline const QString chatFontSize = QStringLiteral("chatFontSize %@");
inline const QString minimumQMFontSize = QStringLiteral("minimumQMFontSize %@");
inline const QString listViewFontSize = QStringLiteral("listViewFontSize %@");
inline const QString listViewRowHeight = QStringLiteral("listViewRowHeight %@");
inline const QString videoChatZoomEnabled = QStringLiteral("videoChatZoomEnabled %@");
inline const QString recentServers = QStringLiteral("Recent Servers %@");
inline const QString recentMyPlaces = QStringLiteral("Recent MyPlaces %@");
} // namespace userkeys

// The state of the member's session, from login to logout. One per process; main thread only.
class LoginSession : public QObject, public MessageStoreContext {
public:
    // Login states.
    enum LoginState { NoSession = 0, CheckingName = 1, CreatingAccount = 2, Authenticating = 3, Running = 4 };

    static LoginSession *sharedInstance(); // nullptr until one exists
    static void dispose();
    explicit LoginSession(QObject *parent = nullptr); // registers itself, dropping any previous one
    ~LoginSession() override;

    // Back to login state 0 and empty values; closes the message stores.
    void reset();
    // Registers the per-user defaults of userName and hands the stored captions to the camera.
    void setupUserDefaults();
    // The per-user key: format with %@ replaced by userName ("autoAwayDelay %@").
    QString userDefaultsKey(const QString &format) const;

    // Identity.
    const QString &userName() const { return userName_; }
    void setUserName(const QString &v) { userName_ = v; }
    qint32 userID() const { return userID_; }
    void setUserID(qint32 v) { userID_ = v; }
    const QString &sessionID() const { return sessionID_; }
    void setSessionID(const QString &v) { sessionID_ = v; }
    const QString &password() const { return password_; }
    void setPassword(const QString &v) { password_ = v; }
    const QString &dtsSessionID() const { return dtsSessionID_; }
    void setDtsSessionID(const QString &v) { dtsSessionID_ = v; }

    // Login and online state.
    int loginState() const { return loginState_; }
    void setLoginState(int state); // entering 4 (again, too) runs setupUserDefaults
    int onlineState() const { return onlineState_; }
    void setOnlineState(int state) { onlineState_ = state; } // stores only
    int OrvoOnlineState() const;                             // the letter code sent for onlineState
    void setOrvoOnlineState(int letter);                     // applies a letter code read from the service

    // Addresses. localIPAddress: the stored one, else the primary interface's IPv4 address, else null.
    QString localIPAddress() const;
    void setLocalIPAddress(const QString &v) { localIPAddress_ = v; }
    const QString &realIPAddress() const { return realIPAddress_; }
    void setRealIPAddress(const QString &v) { realIPAddress_ = v; }

    // Account settings from the login reply.
    const QString &displayName() const { return displayName_; }
    void setDisplayName(const QString &v) { displayName_ = v; }
    const QString &emailAddress() const { return emailAddress_; }
    void setEmailAddress(const QString &v) { emailAddress_ = v; }
    const QString &directoryComment() const { return directoryComment_; }
    void setDirectoryComment(const QString &v) { directoryComment_ = v; }
    bool showInDirectory() const { return showInDirectory_; }
    void setShowInDirectory(bool v) { showInDirectory_ = v; }
    bool lockedToHomeDirectory() const { return lockedToHomeDirectory_; }
    void setLockedToHomeDirectory(bool v) { lockedToHomeDirectory_ = v; }
    bool onlyQMFromPals() const { return onlyQMFromPals_; }
    void setOnlyQMFromPals(bool v) { onlyQMFromPals_ = v; }
    bool onlyVCFromPals() const { return onlyVCFromPals_; }
    void setOnlyVCFromPals(bool v) { onlyVCFromPals_ = v; }
    bool scrambleQMs() const override { return scrambleQMs_; }
    void setScrambleQMs(bool v) { scrambleQMs_ = v; }
    int scrambleLevel() const override { return scrambleLevel_; }
    void setScrambleLevel(int v) { scrambleLevel_ = v; }
    int scrambleNegativeUserLevel() const { return scrambleNegativeUserLevel_; }
    void setScrambleNegativeUserLevel(int v) { scrambleNegativeUserLevel_ = v; }

    // Server clock.
    qint64 gmtDelta() const { return gmtDelta_; }
    void setGMTDelta(qint64 seconds) { gmtDelta_ = seconds; }
    QDateTime date() const override; // the local clock plus gmtDelta

    bool isNewVersionAvailable() const { return isNewVersionAvailable_; }
    void setIsNewVersionAvailable(bool v) { isNewVersionAvailable_ = v; }

    // Pals and groups (shared objects; membership by identity). The list of all pals changes through
    // setPals and the pal-list operations below only: palForID reads an index of it.
    const PalListPtr &pals() const { return pals_; }
    void setPals(PalListPtr v);
    const PalListPtr &rendezvousPals() const { return rendezvousPals_; }
    void setRendezvousPals(PalListPtr v) { rendezvousPals_ = std::move(v); }
    const PalGroupListPtr &palGroups() const { return palGroups_; }
    void setPalGroups(PalGroupListPtr v) { palGroups_ = std::move(v); }
    const PalGroupPtr &rendezvousGroup() const { return rendezvousGroup_; }
    void setRendezvousGroup(PalGroupPtr v) { rendezvousGroup_ = std::move(v); }
    const PalGroupPtr &offlineGroup() const { return offlineGroup_; }
    void setOfflineGroup(PalGroupPtr v) { offlineGroup_ = std::move(v); }

    // Refuse list: records with "userID", "name", "date".
    const RecordListPtr &refusedUsers() const { return refusedUsers_; }
    void setRefusedUsers(RecordListPtr v) { refusedUsers_ = std::move(v); }
    bool isUserRefused(qint64 userID) const;

    // Directory.
    const RecordListPtr &directoryUsers() const { return directoryUsers_; }
    void setDirectoryUsers(RecordListPtr v); // also sets detailedDirectoryIndex to 0
    const RecordListPtr &directoryServers() const { return directoryServers_; }
    void setDirectoryServers(RecordListPtr v) { directoryServers_ = std::move(v); }
    int detailedDirectoryIndex() const { return detailedDirectoryIndex_; }
    void setDetailedDirectoryIndex(int v) { detailedDirectoryIndex_ = v; }
    int onlineUsersCount() const { return onlineUsersCount_; }
    void setOnlineUsersCount(int v) { onlineUsersCount_ = v; }
    int listedUsersCount() const { return listedUsersCount_; }
    void setListedUsersCount(int v) { listedUsersCount_ = v; }
    // Server record: "ip_address", "port", "description"; nothing after reset.
    const std::optional<QVariantMap> &homeDirectory() const { return homeDirectory_; }
    void setHomeDirectory(const std::optional<QVariantMap> &v) { homeDirectory_ = v; }

    // Own profile and MyPlace (shared records; null when there is none).
    const RecordPtr &profile() const { return profile_; }
    void setProfile(RecordPtr v) { profile_ = std::move(v); }
    const RecordPtr &myPlace() const { return myPlace_; }
    void setMyPlace(RecordPtr v) { myPlace_ = std::move(v); }
    QString location() const; // the profile's "location", or the empty text
    void setLocation(const QString &location);
    void setLargeImage(const QVariantMap &dictionary); // copies its "largeImage" into the profile
    void setSmallImage(const QVariantMap &dictionary); // copies its "smallImage" into the profile
    bool isMyInterest(const QString &interest) const;
    // The own texts made fit to show, as another member's are where they enter; the getters above answer
    // them as the member typed them, which is how they are sent and edited.
    QString shownUserName() const;
    QString shownDisplayName() const;
    QString shownLocation() const;
    QString shownEmailAddress() const;
    QVariantMap shownProfile() const; // empty without a profile; its first interests only
    QVariantMap shownMyPlace() const; // empty without a MyPlace

    // The global default "basePort", truncated to 16 bits.
    quint16 basePort() const;

    // Recent directory servers and MyPlaces, newest first, at most 10 each.
    QVariantList recentServers() const;
    void addRecentServer(const QVariantMap &server);
    QVariantList recentMyPlaces() const;
    void addRecentMyPlace(const QVariantMap &myPlace);

    // Message stores, open while a session runs.
    void openQMDatabases();
    void closeQMDatabases();
    const std::shared_ptr<QMManager> &inbox() const { return inbox_; }
    const std::shared_ptr<QMManager> &outbox() const { return outbox_; }

    // IDs of the quick messages waiting on the server; null after reset.
    const std::shared_ptr<QList<qint64>> &quickMessageIDs() const { return quickMessageIDs_; }
    void setQuickMessageIDs(std::shared_ptr<QList<qint64>> v) { quickMessageIDs_ = std::move(v); }

    // The machine fingerprint: the primary Ethernet address as 12 lower-case hex digits.
    static QString fingerprintString();

    // Pal-list operations. Callers post the will/did-change notifications around them.
    // A null group (the pal's group ID names none of the account's groups) still keeps the pal in
    // pals(), and among the Offline group's active pals while it is not visible.
    void addPal(const PalUserPtr &pal, const PalGroupPtr &inGroup);
    // The pals of a login reply, in its order, each filed as addPal files it with the group
    // palGroupForID finds for it; the newcomers are sorted once for all the lists they join.
    void addPals(const PalList &pals);
    void addRendezvousPal(const PalUserPtr &pal);
    void addPalGroup(const PalGroupPtr &group);
    void deletePal(const PalUserPtr &pal);
    void deleteRendezvousPalByName(const QString &loginName);
    void deletePalGroup(const PalGroupPtr &group);
    void renamePal(const PalUserPtr &pal, const QString &name);
    void renamePalGroup(const PalGroupPtr &group, const QString &name);
    void movePal(const PalUserPtr &pal, const PalGroupPtr &toGroup);
    void updatePalState(const PalUserPtr &pal, int state, bool showNotifications);
    PalUserPtr palForID(qint64 userID) const;
    PalGroupPtr palGroupForID(qint64 groupID) const;
    PalGroupPtr palGroupForName(const QString &name) const;
    bool palGroupsMaximumReached() const;
    bool isPal(qint64 userID) const override { return palForID(userID) != nullptr; }
    bool dontScramblePals() const override; // the per-user default, on when absent

    // Where pal events and captions go (the desktop notifier and the camera register themselves).
    void setPalEventReporter(PalEventReporter *reporter) { palEventReporter_ = reporter; }
    PalEventReporter *palEventReporter() const { return palEventReporter_; }
    void setCaptionHost(CaptionHost *host) { captionHost_ = host; }
    CaptionHost *captionHost() const { return captionHost_; }

private:
    // Files a new pal under a group: answers the group lists it joins (null when none), its group's pals
    // and the active pals that show it, for the caller to put it in.
    std::array<PalList *, 2> fileUnder(const PalUserPtr &pal, const PalGroupPtr &inGroup);
    QVariantList recentList(const QString &keyFormat, const QStringList &keys) const;
    void forgetPalIndex();
    void rebuildPalIndex() const;

    static LoginSession *s_instance;

    QString userName_;
    qint32 userID_ = 0;
    QString sessionID_;
    QString password_;
    QString dtsSessionID_;
    int loginState_ = 0;
    int onlineState_ = 0;
    QString localIPAddress_;
    QString realIPAddress_;
    QString displayName_;
    QString emailAddress_;
    QString directoryComment_;
    bool showInDirectory_ = false;
    bool lockedToHomeDirectory_ = false;
    bool onlyQMFromPals_ = false;
    bool onlyVCFromPals_ = false;
    bool scrambleQMs_ = false;
    int scrambleLevel_ = 0;
    int scrambleNegativeUserLevel_ = 0;
    qint64 gmtDelta_ = 0;
    bool isNewVersionAvailable_ = false;
    PalListPtr pals_;
    // The first pal of pals_ with each ID, emptied when pals_ changes and built again on the next look-up.
    mutable QHash<qint64, PalUserPtr> palIndex_;
    PalListPtr rendezvousPals_;
    PalGroupListPtr palGroups_;
    PalGroupPtr rendezvousGroup_;
    PalGroupPtr offlineGroup_;
    RecordListPtr refusedUsers_;
    RecordListPtr directoryUsers_;
    RecordListPtr directoryServers_;
    int detailedDirectoryIndex_ = 0;
    int onlineUsersCount_ = 0;
    int listedUsersCount_ = 0;
    std::optional<QVariantMap> homeDirectory_;
    RecordPtr profile_;
    RecordPtr myPlace_;
    std::shared_ptr<QMManager> inbox_;
    std::shared_ptr<QMManager> outbox_;
    std::shared_ptr<QList<qint64>> quickMessageIDs_;
    PalEventReporter *palEventReporter_ = nullptr;
    CaptionHost *captionHost_ = nullptr;
};
