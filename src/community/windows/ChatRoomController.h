#pragma once

#include "platform/windows/ActionResponder.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChatParticipantsDataSource;
class ContentView;
class LineSpellingHighlighter;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QTableView;
class QTextDocument;
class QTextEdit;
class QWidget;
struct Notification;

// Keys of a chat participant record.
namespace chatparticipantkeys {
inline const QString userID = QStringLiteral("userID");
inline const QString name = QStringLiteral("name");
inline const QString userState = QStringLiteral("userState");
inline const QString hasAudio = QStringLiteral("hasAudio");
inline const QString hasVideo = QStringLiteral("hasVideo");
inline const QString localIPAddress = QStringLiteral("localIPAddress");
inline const QString realIPAddress = QStringLiteral("realIPAddress");
inline const QString basePort = QStringLiteral("basePort");
inline const QString location = QStringLiteral("location");
inline const QString version = QStringLiteral("version");
inline const QString isOwner = QStringLiteral("isOwner");
inline const QString showJoin = QStringLiteral("showJoin");
inline const QString privateReceiver = QStringLiteral("privateReceiver");
} // namespace chatparticipantkeys

// The common behaviour of a text chat room: joins one room of the chat-room server through the session's
// chat-room client, keeps the room's members from the client's events, shows their messages, actions and
// the room's status lines in a transcript, sends what the member types and acts on the selected member.
// It owns no views: the rooms that derive from it supply them, and what a room does not supply is
// skipped. Main thread only.
class ChatRoomController : public QObject, public ActionResponder {
    Q_OBJECT
public:
    using Record = std::shared_ptr<QVariantMap>;

    static constexpr int kEntryLimitBytes = 420;
    // Logins the chat server refuses in a row before the room gives up and says so.
    static constexpr int kMaxLoginRefusals = 3;
    // Members whose display name has not come yet; beyond this many, the one waiting longest is dropped.
    static constexpr qsizetype kMaxPendingParticipants = 4096;
    // A member's picture asked for is not asked for again until the answer comes, or this long after.
    static constexpr qint64 kPictureRequestMs = 30000;
    static inline const QString kOwnVersion = QStringLiteral("7.0");

    explicit ChatRoomController(QObject *parent = nullptr);
    ~ChatRoomController() override;

    // The room whose request for access to a directory chat room went out last, if it still exists: the
    // web service's answers to that request are its.
    static ChatRoomController *accessRequester();

    // The views of the room; none in this class.
    virtual QWidget *window() const { return nullptr; }
    virtual QWidget *overlayWindow() const { return nullptr; }
    virtual QTableView *tableView() const { return nullptr; }
    virtual QTextEdit *chatTextView() const { return nullptr; }
    virtual QLineEdit *chatEntryView() const { return nullptr; }
    virtual QLabel *imageView() const { return nullptr; }
    virtual ContentView *userNameView() const { return nullptr; }
    virtual QLabel *userNameTextField() const { return nullptr; }
    virtual QAbstractButton *joinLeaveButton() const { return nullptr; }
    virtual QLabel *statusTextField() const { return nullptr; }
    virtual QLabel *userCountTextField() const { return nullptr; }
    virtual QString welcomeMessage() const { return {}; }

    // Wires the views once they exist: sorting by name, the entry field's limit, the observers.
    virtual void awakeFromNib();
    virtual void reset();

    void join(const QString &roomName, const QString &password, const QString &displayName);
    void leaveChat();
    virtual void processAdminMessage(const QString &text, int type);
    void handleIRCEvent(const QVariantMap &event);
    void handleProfileImage(const QVariant &userID);
    virtual void updatePreferences();
    void sendChat();

    // Actions on the selected participant, and on the transcript.
    virtual void showFullProfile();
    virtual void sendQuickMessage();
    virtual void sendVideoChatInvitation();
    void refuseUser();
    void viewAccountInfo();
    void sendPrivateMessage();
    void kickOut();
    virtual void sendMyPlaceInvitation() {}
    virtual void tableSelection();
    void clear();
    // Writes the transcript, pictures included, as OpenDocument text; false, with the reason, when it
    // could not be written.
    bool saveTranscript(const QString &path, QString *error = nullptr) const;
    // The same, telling the member in the room's window when it fails.
    void saveTranscriptTo(const QString &path);
    // Prints the transcript with margins of 72 points; PDF when the printer is set up to write a file.
    void printTranscript(class QPrinter *printer) const;
    void customPrint();
    void saveDocumentAs();

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateMenuItem(QAction &item) override;

    const QList<Record> &participants() const { return participants_; }
    const QList<Record> &newParticipants() const { return newParticipants_; }
    const std::optional<QString> &roomName() const { return roomName_; }
    // Whether the member is in the room now: the server listed the member there and the connection
    // has not been lost since.
    bool isJoined() const;
    // Whether the member's leaving of this room went out and the server has yet to answer it.
    bool isLeaving() const { return leaving_ && leaving_ == roomName_; }
    void setRoomName(const std::optional<QString> &name) { roomName_ = name; }
    const QString &roomDisplayName() const { return roomDisplayName_; }
    void setRoomDisplayName(const QString &name) { roomDisplayName_ = name; }
    const std::optional<QString> &password() const { return password_; }
    void setPassword(const std::optional<QString> &password) { password_ = password; }
    std::optional<qint32> lastUserID() const { return lastUserID_; }
    const QString &lastName() const { return lastName_; }
    std::optional<qint32> privateReceiver() const { return privateReceiver_; }

    std::optional<QString> nameForUserID(qint32 userID) const;
    bool ownerIsPresent() const;
    void refreshTable();
    void setupUserCount();
    QFont font(bool bold) const;
    // Adds the line to the transcript; during a pass of the chat-room client's events, once the pass is
    // over, together with the pass's other lines.
    void addToChatScroll(std::unique_ptr<QTextDocument> line, bool forceScroll);
    void processChatMessage(const QString &message, const QString &from, bool isSelf, bool isPrivate);
    void processActionMessage(const QString &action, const QString &from, bool isSelf, bool isPrivate);
    void setupProfileImage(const QVariantMap &record);

    ChatParticipantsDataSource *dataSource() const { return dataSource_.get(); }
    // The record of the participant table's selected row while the table is its window's first
    // responder, else none: what the member commands act on and are enabled for.
    Record selectedParticipant() const;

protected:
    using DataSourceMaker = std::function<std::unique_ptr<ChatParticipantsDataSource>(QList<Record> &)>;
    // A room whose participant table has a data source of its own kind, made over the room's list.
    ChatRoomController(const DataSourceMaker &makeDataSource, QObject *parent);

    // Asks the web service for access to a room of the directory server (the interest's room when one is
    // given); the answers come back to this room.
    void requestDirectoryChatAccess(const QString &hostName, qint64 portNumber, const QString &name,
                                    const std::optional<QString> &interest);

    // Forgets the room, its token and its members.
    void leaveRoom();
    // Checks the entry field's spelling as the member's setting says, from now on: a room whose entry
    // takes it calls this once its views exist.
    void setupSpellChecking();
    void updateSpellingCheckerPreference();

    // Colours the transcript's lines again when its background changes (another look); a room that
    // watches events of its own hands the others on here.
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Hooks of the rooms that derive from this one.
    virtual void performNotification() {}
    virtual void processJoinLeaveChange() {}
    // The chat server refused the room's token: whether the room can ask the service for access again,
    // as joining does, and the asking. A room that cannot leaves it to the member to enter again.
    virtual bool canRequestAccessAgain() const { return false; }
    virtual void requestAccessAgain() {}
    // Asks the web service for parts of a member's profile (a test may record it instead).
    virtual void retrieveProfileData(qint32 userID, bool largePic, bool smallPic, bool textData,
                                     const QString &smallPicCacheID);

private:
    bool roomMatches(const QVariantMap &event) const;
    // Before joining: the room set until now, being left or not, keeps none of its members in the next.
    void leaveForNextRoom();
    // Whether the member's own leaving is of a room left for the next one already; if so, it is spent.
    bool dropPartOfRoomLeft(const QVariantMap &event);
    static bool isOwn(qint32 userID);
    static Record findRecord(const QList<Record> &list, qint32 userID);
    bool isOwnerID(qint32 userID) const;
    void showOutOfRoom(bool resetPicture);
    void postValidate();
    void showPlaceholderPicture();
    void refreshPictureFor(qint32 userID);
    // Whether the member's picture may be asked for now; if so, notes that it is.
    bool askForPicture(qint32 userID);
    void removeParticipant(qint32 userID, const QString &line);
    void clearPrivateReceiver();
    void reloadTableKeepingSelection();
    void addPendingParticipant(const Record &record);
    void setEntryBackground(const QColor &color);
    // Shows the lines already in the transcript in colours that read on its background, when it changed.
    void followTranscriptBackground();
    void endEventBatch();
    // Shows the lines waiting for the end of the client's pass, in one edit of the transcript.
    void showPendingLines();

    void handleMessage(const QVariantMap &event);
    void handleJoin(const QVariantMap &event);
    void handlePart(const QVariantMap &event);
    void handleNames(const QVariantMap &event);
    void handleProperty(const QVariantMap &event, const QStringList &keys);
    void handleDisplayName(const QVariantMap &event);
    void handlePicCacheID(const QVariantMap &event);
    void handleQuit(const QVariantMap &event);
    void handleKick(const QVariantMap &event);
    void handleConnectionLost();
    void handleLoginRefused();

    QString roomDisplayName_;
    std::optional<QString> roomName_;
    std::optional<QString> password_;
    // The room whose leaving went out while it is still the room; the rooms left for the next one whose
    // leaving the server has yet to answer (at most a few: each join answered clears them).
    std::optional<QString> leaving_;
    QStringList partsToDrop_;
    QList<Record> participants_;
    QList<Record> newParticipants_;
    std::optional<qint32> lastUserID_;
    QString lastName_;
    std::optional<qint32> privateReceiver_;
    int loginRefusals_ = 0;
    // Passes of the chat-room client's events under way, and the lines that wait for their end.
    int eventBatches_ = 0;
    std::vector<std::unique_ptr<QTextDocument>> pendingLines_;
    bool pendingForceScroll_ = false;
    // The transcript's background its lines were last coloured for.
    QColor transcriptBase_;
    // Members whose picture is on its way, and when it was asked for (on clock_).
    QHash<qint32, qint64> picturesAsked_;
    QElapsedTimer clock_;
    QPointer<LineSpellingHighlighter> spelling_;
    std::unique_ptr<ChatParticipantsDataSource> dataSource_;

    static inline QPointer<ChatRoomController> s_accessRequester;
};
