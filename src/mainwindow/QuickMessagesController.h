#pragma once

#include "mainwindow/PanelController.h"
#include "messages/QMManager.h"
#include "messages/windows/ScrambleOverlayView.h"
#include "platform/SpeechSynthesizer.h"
#include "ui/DWKTableViewDelegate.h"
#include "ui/ToolbarButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class AudioPlayer;
class QMInboxDataSource;
class QMOutboxDataSource;
class QMListDataSource;
class QuickMessageDocument;

// The Quick Messages pane of the main window: the inbox and outbox tables, the viewer of the selected
// message (sender, date, subject, picture under its scramble overlay, text, the sender's online, pal,
// refusal and rating state) and the pane's commands: new message, reply, show profile, invite, rate,
// blur and sharpen, play the clip, speak the text, add pal, refuse, delete. It marks messages read as
// they are shown, keeps the count lines and the unread badge on the application icon, and follows new
// messages in either box. Main thread only.
class QuickMessagesController : public QObject, public PanelController, public DWKTableViewDelegate {
    Q_OBJECT
public:
    enum Box { Inbox = 0, Outbox = 1 };
    static constexpr int kMaxBadgeCount = 99;
    static constexpr qint64 kRatingWindowSeconds = 86400;
    static constexpr int kDefaultBasePort = 2000;
    // Where ratings go; the web-service client unless a test replaces it.
    using Rater = std::function<void(qint32 userID, int rating)>;

    // speech speaks the shown text; none: the program cannot speak, and the speech items stay off.
    explicit QuickMessagesController(SpeechSynthesizer *speech = nullptr);
    ~QuickMessagesController() override;
    static void setRater(Rater rater);
    // Flags or unflags the pane's tab while messages are unread.
    void setTabFlagger(std::function<void(bool flagged)> flagger) { tabFlagger_ = std::move(flagger); }
    // Moves the pane into a window of its own (the pane's detach button).
    void setDetacher(std::function<void()> detacher) { detacher_ = std::move(detacher); }

    // PanelController
    QWidget *view() override { return view_; }
    void reset() override;
    void setWindow(QWidget *window) override;
    void setupForTabSelect() override;
    void endSession() override;
    void setupSeparateWindow(bool separate) override;
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateMenuItem(QAction &item) override;
    // DWKTableViewDelegate: the shown box's menu for a right-clicked message.
    QMenu *contextMenuForTableColumn(DWKTableView *view, int column, int row) override;
    QMenu *inboxMenu() const { return inboxMenu_; }
    QMenu *outboxMenu() const { return outboxMenu_; }

    // The shown box and its selected message (exactly one row selected), or none.
    Box shownBox() const;
    void showBox(Box box);
    QMRecord selectedMessage() const;
    QMRecord selectedInboxMessage() const;

    // Commands.
    void reply();
    void rate(int rating);
    void blurImage();
    void sharpenImage();
    void deleteSelected();
    void play();
    void sendQuickMessage();
    void showProfile();
    void inviteToVideoChat();
    // Speaks the shown text (its selected part, if any), or stops.
    void startSpeaking();
    void stopSpeaking();
    // The shown text as it is spoken: its selected part when there is one, emoticons left out.
    QString spokenText() const;
    // The selected messages of the shown box, saved as one document or printed.
    void saveDocumentAs();
    void customPrint();
    // The selected messages of the shown box, in row order, and their document (null with none).
    QList<QMRecord> selectedMessages() const;
    std::unique_ptr<QuickMessageDocument> selectionDocument() const;

    // Outlets and state that tests read.
    QTableView *inboxTable() const { return inboxTable_; }
    QTableView *outboxTable() const { return outboxTable_; }
    QMInboxDataSource *inboxDataSource() const { return inboxSource_.get(); }
    QMOutboxDataSource *outboxDataSource() const { return outboxSource_.get(); }
    QLabel *inboxCountField() const { return inboxCountField_; }
    QLabel *outboxCountField() const { return outboxCountField_; }
    QLabel *nameField() const { return nameField_; }
    QLabel *fromTitle() const { return fromTitle_; }
    QLabel *subjectField() const { return subjectField_; }
    QLabel *messageLine() const { return messageLine_; }
    QLabel *ratingStateText() const { return ratingStateText_; }
    QLabel *onlineStateText() const { return onlineStateText_; }
    QTextEdit *textView() const { return textView_; }
    QLabel *pictureView() const { return pictureView_; }
    ScrambleOverlayView *scrambleOverlay() const { return overlay_; }
    QAbstractButton *replyButton() const { return replyButton_; }
    QAbstractButton *ratePositiveButton() const { return ratePositiveButton_; }
    QAbstractButton *blurButton() const { return blurButton_; }
    QAbstractButton *sharpenButton() const { return sharpenButton_; }
    int badgeCount() const { return lastBadgeCount_; }

    // The inbox count line for these numbers ("3 Messages, 1 Unread").
    static QString inboxCountText(int total, int unread);
    static QString outboxCountText(int total);
    // The icon and text of a presence record's state.
    static std::pair<QString, QString> onlineState(const QVariantMap &presence);

private:
    void buildView();
    QWidget *buildToolbar();
    QWidget *buildLists();
    QWidget *buildViewer();
    void buildContextMenus();
    void observeNotifications();
    QTableView *tableOf(Box box) const;
    QMListDataSource *sourceOf(Box box) const;
    QMManager *boxOf(Box box) const;
    void setupViewer();
    void enableMessageButtons(const QMRecord &record, Box box);
    // Has the toolbar asked the window's delegate again.
    void postValidateToolbarButtons();
    void showPicture(const QMRecord &record, QMManager *box);
    void showText(const QMRecord &record, QMManager *box);
    void showSenderState(const QMRecord &record, bool answerable);
    void showRating(const QMRecord &record, bool answerable);
    void showPalAndRefusal(const QMRecord &record, bool answerable, bool canReply);
    void hideSenderState();
    void setOnlineState(const QVariantMap &presence);
    bool isRatingExpired(const QMHeader &record) const;
    void reloadBox(Box box);
    void updateCountLines();
    void updateBadge();
    void stopPlaying();
    void progressTick();
    void checkSelectedSender();
    void storeLevel();
    void speechStateChanged();
    // The sender's addresses for the member commands, from the presence cache.
    struct Address {
        QString ipAddress;
        quint16 basePort = kDefaultBasePort;
        QString localIPAddress;
        bool isBehindFirewall = false;
        bool known = false;
        int state = 0;
    };
    Address addressOf(qint32 userID) const;
    bool tableHasFocus(std::optional<Box> box) const;

    QPointer<QWidget> view_;
    QPointer<QWidget> window_;
    QPointer<QTabWidget> boxTabView_;
    QPointer<QTableView> inboxTable_;
    QPointer<QTableView> outboxTable_;
    QPointer<QLabel> inboxCountField_;
    QPointer<QLabel> outboxCountField_;
    QPointer<QLabel> fromTitle_;
    QPointer<QLabel> nameField_;
    QPointer<QLabel> dateField_;
    QPointer<QLabel> subjectTitle_;
    QPointer<QLabel> subjectField_;
    QPointer<QAbstractButton> myPlaceLink_;
    QPointer<QLabel> pictureView_;
    QPointer<ScrambleOverlayView> overlay_;
    QPointer<QAbstractButton> blurButton_;
    QPointer<QAbstractButton> sharpenButton_;
    QPointer<QTextEdit> textView_;
    QPointer<QLabel> onlineStateIcon_;
    QPointer<QLabel> onlineStateText_;
    QPointer<QLabel> ratingTitle_;
    QPointer<QAbstractButton> ratePositiveButton_;
    QPointer<QAbstractButton> rateNegativeButton_;
    QPointer<QLabel> ratingStateIcon_;
    QPointer<QLabel> ratingStateText_;
    QPointer<QLabel> palText_;
    QPointer<QAbstractButton> addPalLink_;
    QPointer<QLabel> refusedText_;
    QPointer<QAbstractButton> refuseLink_;
    QPointer<QLabel> messageLine_;
    QPointer<QAbstractButton> detachButton_;
    QPointer<QAbstractButton> replyButton_;
    QPointer<QAbstractButton> deleteButton_;
    QPointer<QAbstractButton> playButton_;
    QPointer<QProgressBar> progressBar_;
    QPointer<QMenu> inboxMenu_;
    QPointer<QMenu> outboxMenu_;
    QList<QPointer<ToolbarButton>> toolbarButtons_;
    bool toolbarAwake_ = false;

    std::unique_ptr<QMInboxDataSource> inboxSource_;
    std::unique_ptr<QMOutboxDataSource> outboxSource_;
    std::unique_ptr<AudioPlayer> player_;
    QPointer<SpeechSynthesizer> speech_; // one that goes first is no more asked
    bool speechAsked_ = false;           // the member has asked for a text to be spoken
    bool toldSpeechUnavailable_ = false; // why no voice speaks is said once
    QTimer timer_;
    QTimer selectionTimer_;
    bool ignoreSelectionChange_ = false;
    int lastBadgeCount_ = 0;
    std::optional<QIcon> plainIcon_;
    std::function<void(bool)> tabFlagger_;
    std::function<void()> detacher_;
};
