#pragma once

#include "platform/MultipartParser.h"
#include "protocols/PendingObject.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <optional>
#include <vector>

class AlertSheetPresenter;
class CommunityScriptServices;
class CreateAccountAssistant;
class HTTPClient;
class HTTPHandle;
class LoginProgress;
class LoginSession;
class MessageEventReporter;
class PalScriptWindows;
class PresenceConnection;
class ProfileCache;
class SessionFacade;
class SessionServices;
class QTimer;
class ReplyFieldBounds;
class QWidget;
struct Notification;

// Keys of the request records that the envelope itself reads or writes.
namespace aspkeys {
inline const QString scriptName = QStringLiteral("_scriptName");
inline const QString returnCode = QStringLiteral("intReturnCode");
inline const QString sessionID = QStringLiteral("uidSessionID");
inline const QString userID = QStringLiteral("lngUserID");
} // namespace aspkeys

// The web-service client: posts each script's request record to the service's web host, reads the
// reply (typed key-value lines or a multipart body) into a reply record and hands both records to
// that script's one handler, found in a fixed table. Main thread only.
class ASPScriptsController : public QObject {
    Q_OBJECT
public:
    // What the client works with, handed over by whoever makes it; it outlives the client.
    struct Collaborators {
        // The session whose member the scripts speak for and whose records the replies fill.
        LoginSession &session;
        // Posts the requests.
        HTTPClient &http;
        // What a program may lack; where one is null, the steps that need it are left out.
        ProfileCache *profiles = nullptr;                // keeps the members' profiles the service sends
        LoginProgress *loginProgress = nullptr;          // the login window's progress and its end
        CreateAccountAssistant *createAccount = nullptr; // the new-account assistant
        PalScriptWindows *palWindows = nullptr;          // the parents of the pal scripts' sheets
        AlertSheetPresenter *alerts = nullptr;           // error sheets (else the log)
        CommunityScriptServices *community = nullptr;    // rooms and MyPlaces the replies open
        MessageEventReporter *messageEvents = nullptr;   // desktop notices of received messages
        PresenceConnection *presence = nullptr;          // connects the presence client after a login
        SessionFacade *facade = nullptr;                 // begins the session once the login is through
        SessionServices *sounds = nullptr;               // the sounds of received messages
    };

    // The program's client: the one made last, while it lives (the program's owner makes it for the
    // program's session); null while there is none.
    static ASPScriptsController *sharedInstance();

    // The shared client while it lives, unless a later one takes its place.
    explicit ASPScriptsController(const Collaborators &collaborators, QObject *parent = nullptr);
    ~ASPScriptsController() override; // requests still loading are dropped

    // The scripts of the dispatch table, in its order.
    static QStringList scriptNames();

    // Posts the request. With a record, "_scriptName" is added to it, every entry present now goes
    // into the body (multipart when usingMime, else form-encoded), and the record is kept for the
    // handler; what a caller adds to the record afterwards reaches only the handler.
    void sendASPCommand(const QString &scriptName, const RecordPtr &dictionary, bool usingMime);
    // Reads a reply and runs its script's handler with the request record; false when the reply
    // was dropped (no line end, no ":" in the first line, an unknown script, or a script other
    // than the request's).
    bool parseResponse(const RecordPtr &request, const QByteArray &data);
    QVariantMap buildDictionaryURL(const QList<QByteArrayView> &lines) const;
    // Parts that the library names as a list's entries past its bound are left out.
    QVariantMap buildDictionaryMIME(const QList<MultipartParser::Part> &parts,
                                    const ReplyFieldBounds &bounds) const;

    void setLoadFailReason(const QString &reason) { loadFailReason_ = reason; }
    const QString &loadFailReason() const { return loadFailReason_; }
    const QString &userAgent() const { return userAgent_; }
    const std::vector<PendingObject> &pendingRequests() const { return pendingRequests_; }

    static std::optional<QDateTime> getCalendarDateFromResponse(const QVariantMap &response,
                                                                const QString &key);
    static qint32 getIntegerFromResponse(const QVariantMap &response, const QString &key);
    // A new request record beginning with the session fields ("uidSessionID", "lngUserID").
    RecordPtr sessionRecord() const;

    // Code 0 shows nothing; any other code one alert sheet on the window with the code's texts.
    void showASPError(int code, QWidget *window);

    // The login and account sequences (ASPLoginScripts.cpp).
    void authenticateUser(const QString &loginName, const QString &password);
    void checkLoginNameExists(const QString &loginName);
    void createUser(const QString &loginName, const QString &password, const QString &emailAddress,
                    const QString &displayName, const QString &directoryComment, bool receiveMailingList,
                    bool listInDirectory, std::optional<qint32> existingUserID,
                    const QString &homeDirectoryAddress, int homeDirectoryPortNumber,
                    const QString &cameraName = QString()); // the capture device's; empty: none
    void importPals(const QVariantList &entries);
    void importRefuses(const QVariantList &entries);
    void continueLoginSequence(int step);
    void dtsLoginReceived(const Notification &notification);
    void continueLoadingSession();
    void continueAccountCreateSequence(int step);
    bool isWaitingForPresenceLogin() const { return !dtsLoginTimeoutTimer_.isNull(); }
    // The pal, group and refuse-list scripts (ASPPalScripts.cpp). Additions take effect when the service
    // accepts them; renames, moves and the hide flag are changed by the caller first and put back when
    // the service refuses. A null or empty optional text is not sent.
    void addPal(std::optional<qint32> palUserID, qint32 palGroupID, const QString &palDisplayName,
                const QString &palLoginNameOrEmailAddress);
    void removePal(qint32 palUserID);
    // oldHideFromPal: the flag before the caller changed it, put back on refusal; never sent.
    void updatePal(qint32 palUserID, std::optional<qint32> palGroupID, const QString &palDisplayName,
                   bool hideFromPal, std::optional<qint32> oldGroupID, const QString &oldDisplayName,
                   std::optional<bool> oldHideFromPal = std::nullopt);
    void addPalGroup(const QString &groupName);
    void removePalGroup(qint32 palGroupID);
    void updatePalGroup(qint32 palGroupID, const QString &palGroupName, const QString &oldGroupName);
    void addRefuse(qint32 refuseUserID);
    void removeRefuse(qint32 refuseUserID);
    // The own profile upload (ASPUpdateProfile.cpp).
    void updateProfileWithImage(bool withImage);
    // A member's profile parts (ASPProfileScripts.cpp). Nothing is sent when no part is asked for; a
    // null cache ID is not sent. The reply fills the profile cache and posts "profileNotification".
    void retrieveProfileData(qint32 userID, bool largePic, bool smallPic, bool textData,
                             const QString &largePicCacheID, const QString &smallPicCacheID,
                             const QString &textCacheID);
    // Rates a member: 1 or 2 (positive, negative) after a quick message, 3 or 4 after a call.
    void rateUser(qint32 ratedUserID, int ratingType);

    // Quick messages and video mail (ASPQuickMessageScripts.cpp). Waiting messages are fetched by one
    // chain at a time: each is fetched, stored in the inbox, announced and only then removed from the
    // service before the next is fetched.
    void retrieveQMList();
    // The poll's fetch: skipped while the last list request is less than 175 s old.
    void retrieveQMListPeriodic();
    // Each answers the request record sent (the fetch chain follows its step by it).
    RecordPtr retrieveQM(qint64 messageID);
    RecordPtr removeQM(qint64 messageID);
    // Sends a quick-message record; "qmStatusNotification" tells the outcome, matched by the record's uuid.
    void sendQM(const QVariantMap &message);
    // Sends a video-mail record; "vmailStatusNotification" tells the outcome.
    void sendVMail(const QVariantMap &mail);
    const QDateTime &lastQMListRetrieveDate() const { return lastQMListRetrieveDate_; }

    // MyPlace rooms, directory chat rooms and the interest search (ASPCommunityScripts.cpp). A MyPlace
    // password is sent to the service but never logged.
    void authenticateMyPlace(qint64 myPlaceID, const std::optional<QString> &password);
    void retrieveMyPlace(qint64 myPlaceID, const std::optional<QString> &password);
    // Uploads the member's own MyPlace from the session; nothing without one.
    void updateMyPlaceWithImage(bool withImage, bool withAudio);
    void authenticateDirectoryChat(const QString &hostName, qint64 portNumber, const QString &name,
                                   const std::optional<QString> &interest);
    void getUsersByInterest(const QString &interest);

    // Account settings, the network diagnostic and usage statistics (ASPSettingsScripts.cpp).
    void updateUserSettings();
    void updateNetworkInfo(const QString &internetIPAddress, const QString &localIPAddress,
                           const QString &webIPAddress, bool isFirewall, bool isNAT, bool isProxy);
    // The reply is posted as "netDiagnosticHTTPNotification" with the diagnostic record.
    void retrieveNetDiagnosticInfo();
    // The usage counters, in the order of kStatisticsFields.
    static constexpr int kStatisticsCount = 25;
    static const char *const kStatisticsFields[kStatisticsCount];
    void uploadStatistics(const std::array<qint64, kStatisticsCount> &counters);

    // The HTTP client's callbacks.
    void URLHandleResourceDidFinishLoading(HTTPHandle *handle);
    void URLHandleResourceDidCancelLoading(HTTPHandle *handle);
    void URLHandleResourceDidFailLoadingWithReason(HTTPHandle *handle, const QString &reason);

protected:
    // The script handlers: the request record that was sent (null for a request without one) and
    // the reply record (possibly empty).
    virtual void handle_AuthenticateUser(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_CheckLoginNameExists(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_CreateUser(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_ImportPals(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_ImportRefuses(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_AddPal(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_RemovePal(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_UpdatePal(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_AddPalGroup(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_RemovePalGroup(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_UpdatePalGroup(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_AddRefuse(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_RemoveRefuse(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_RetrieveQMList(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_RetrieveQM(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_RemoveQM(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_SendQM(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_SendVmail(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_RetrieveProfileData(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_RateUser(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_UpdateProfile(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_AuthenticateMyPlace(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_RetrieveMyPlace(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_AuthenticateDirectoryChat(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_GetUsersByInterest(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_UpdateMyPlace(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_UpdateUserSettings(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_UpdateNetworkInfo(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_RetrieveNetDiagnosticInfo(const RecordPtr &request, const QVariantMap &params);
    virtual void handle_UploadStatistics(const RecordPtr &request, const QVariantMap &params);

private:
    using Handler = void (ASPScriptsController::*)(const RecordPtr &, const QVariantMap &);
    struct Script {
        const char *name;
        Handler handler;
    };
    static const Script kScripts[];
    static const Script *scriptForFileName(const QByteArray &fileNameBytes);
    // A reply of more fields outside its lists than any carries takes the path of a failed load: the login or
    // account step fails, any other script's handler sees code 999. Always true (the reply was handled).
    bool refuseTooLarge(const RecordPtr &request, const Script &script);

    RecordPtr takePendingRequest(HTTPHandle *handle);
    bool isReplyFor(const RecordPtr &request, const QByteArray &data) const;
    void loadFailed(const RecordPtr &request);
    // While an account is being created or a login authenticated: ends that step as a failed load
    // does (997 or 998) and answers true; false in any other state.
    bool failSequenceStep();
    // Handlers not written yet log the reply's return code.
    void unhandledReply(const char *scriptName, const QVariantMap &params);
    // The fetch chain's next step, unless one is waiting for its reply.
    void fetchNextQM();
    // A request has ended, its handler run or not: when it was the fetch chain's step in flight, the
    // step is over (a reply no handler could read leaves the chain to the next list).
    void requestEnded(const RecordPtr &request);
    // Stores a received message in the inbox unless the inbox holds it already (from a fetch whose removal
    // never completed); false when it could not be stored. held tells which.
    bool storeReceivedQM(QVariantMap &message, const QString &uuid, bool &held);
    // Sound, desktop notification and "newInboxMessage" for a stored message.
    void announceReceivedQM(const QVariantMap &message, const QString &text, const QByteArray &picture);

    // The Setup Pals window, brought forward, or the main window when there is none: where the pal
    // scripts report a refusal.
    QWidget *setupPalsWindowForward() const;
    QWidget *mainWindow() const;

    // An account step's reply: a failure ends the assistant's task, success goes on to nextStep.
    void continueAccountCreateAfterReply(const QVariantMap &params, int nextStep);

    std::vector<PendingObject> pendingRequests_;
    QPointer<QTimer> dtsLoginTimeoutTimer_;
    QString loadFailReason_;
    Collaborators with_;
    QString userAgent_;
    QDateTime lastQMListRetrieveDate_;
    // The request of the fetch or removal that is waiting for its reply: the chain's one step in flight.
    RecordPtr qmStep_;
    // Messages this client put into the inbox, and those of them whose removal from the service has not
    // succeeded yet. A later list that names one of those removes it again instead of fetching a second
    // copy; one that names a removed message is older than the removal and leaves it out.
    QSet<qint64> storedQMIDs_;
    QSet<qint64> unremovedQMIDs_;
    // The last list named more messages than a list is read to: once the chain has fetched and removed
    // what it read, the list is asked for again, so that the rest drain list by list. A chain that removed
    // nothing leaves the rest to the next poll.
    bool moreQMsListed_ = false;
    qsizetype qmsRemovedSinceList_ = 0;
    static ASPScriptsController *s_instance;
};
