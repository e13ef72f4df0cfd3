#pragma once

#include "application/InCallChatViews.h"
#include "mainwindow/PanelController.h"
#include "mainwindow/VideoChatZoomLayout.h"
#include "media/windows/RemoteVideoQCView.h"
#include "videochat/VideoChatView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <array>
#include <memory>

class MainWindowController;
class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class RatesController;
class VideoChatController;
class VideoChatParticipant;

// The Video Chat pane: the remote video of up to three participants, a column of controls per slot
// (picture, name, rating, add-pal, quick-message, profile and kick buttons), the area the in-call chat
// goes into, the toolbar, the high-quality badge, the call clock and the voice meters and volume
// sliders. It is the call session's view: the session tells it of every change and it refreshes its
// slots from the session's participants. A slot's controls are set up again only when another member
// comes into it; a rename only changes the name shown. Main thread only.
class VideoChatPaneController : public QObject, public PanelController, public VideoChatView {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 3;

    // Registers itself as the view of the current call session (and its remote view as the place the
    // decoded pictures go) until it goes. The owner (none in tests) hosts the sheets and the tab.
    explicit VideoChatPaneController(MainWindowController *owner = nullptr);
    ~VideoChatPaneController() override;

    // The call clock's text for a call of that many whole seconds: hours (not wrapped), minutes, seconds.
    static QString elapsedTimeText(qint64 seconds);

    // PanelController
    QWidget *view() override;
    void reset() override;
    void endSession() override;
    void setWindow(QWidget *window) override;
    void setupForTabSelect() override;
    void setupSeparateWindow(bool separate) override;
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateMenuItem(QAction &item) override;

    // VideoChatView
    void setupForParticipants() override;
    void showVideoChat() override;
    void setEndCallEnabled(bool enabled) override;
    void setAudioControlsEnabled(bool enabled) override;
    void setLevels(int input, int output) override;
    void setVolumes(int mic, int speaker) override;
    void setElapsedTime(const QString &text) override;
    void participantConnected(int slot) override;
    void refreshAddPalButtons() override;
    void callClockTick() override;
    void levelMeterTick() override;
    void playSoundWithPrefsKey(const QString &key) override;

    // Actions of the slots' buttons and the toolbar.
    void rateUser(QObject *sender);
    void addPal(int slot);
    void sendQuickMessageToParticipant(int slot);
    void showFullProfileForParticipant(int slot);
    void kickOut(int slot);
    void endCall();
    void toggleVideoChatZoom();
    void help();

    // Refreshes.
    void layoutItemsForVideoChatZoom();
    void updateIsPalStatus();
    void setupProfileImage(const QVariantMap &record);

    // The sliders' actions and the audio devices' notifications.
    void changeMicrophoneVolume(int volume);
    void changeSpeakerVolume(int volume);
    void beginAudioDeviceChange();
    void endAudioDeviceChange();
    void deviceVolumeChanged();

    // Child views live while the view does: the pane's own, deleted with the pane.
    // Where the in-call chat view goes.
    QWidget *chatArea() const { return chatArea_; }
    // The chat view made in the chat area: it takes the keyboard for the pane, and the menus' transcript
    // commands go to it.
    void setChatView(const InCallChatViews::ChatView &chat);
    RemoteVideoQCView *remoteVideoView() const { return remoteVideoView_; }
    qint64 slotKey(int slot) const { return slotKeys_.at(slot); }

private:
    struct Slot {
        QWidget *box = nullptr;
        QLabel *profileImage = nullptr;
        QPushButton *profileLinkButton = nullptr;
        QLabel *profileNameField = nullptr;
        QPushButton *positiveRatingButton = nullptr;
        QPushButton *addPalButton = nullptr;
        QPushButton *sendMessageButton = nullptr;
        QPushButton *viewProfileButton = nullptr;
        QPushButton *kickOutButton = nullptr;
        std::unique_ptr<RatesController> fps;
        std::unique_ptr<RatesController> kbps;
    };

    void buildView();
    void buildToolbar();
    Slot buildSlot(int index);
    void buildAudioControls();
    void observeNotifications();
    void placeFixedItems();
    void layoutToolbarItems();
    void placeHighQualityBadge();
    void prepareForVideoChatZoom();
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Empties the call's transcript and the line the member was typing.
    void dropChat();
    void setupParticipant(const std::shared_ptr<VideoChatParticipant> &participant, int slot);
    void applyButtons(int slot, const VideoChatParticipant *participant);
    void showPlaceholder(int slot);
    void showLinkText(int slot, const QString &text);
    void handleProfile(const QVariant &userID);
    void meterHook(int slot, int bytes);
    bool isHosting() const;
    bool isPal(qint64 userID) const;
    bool zoomEnabled() const;
    std::shared_ptr<VideoChatParticipant> participantAt(int slot) const;
    int slotOfSender(QObject *sender, QPushButton *Slot::*button) const;

    QPointer<MainWindowController> owner_;
    QPointer<VideoChatController> call_;
    QPointer<QWidget> window_;
    QWidget *view_ = nullptr;
    QPointer<QWidget> viewGuard_; // the window may have taken it along
    QLabel *titleTextField_ = nullptr;
    QLabel *elapsedTimeField_ = nullptr;
    std::array<QWidget *, 7> toolbarItems_{};
    QPushButton *endCallButton_ = nullptr;
    QPushButton *zoomButton_ = nullptr;
    QPushButton *detachButton_ = nullptr;
    QPushButton *helpButton_ = nullptr;
    QLabel *highQualityImageView_ = nullptr;
    QWidget *participantsView_ = nullptr;
    QWidget *removeVideoContainerView_ = nullptr;
    RemoteVideoQCView *remoteVideoView_ = nullptr;
    QWidget *chatArea_ = nullptr;
    ActionResponder *transcriptCommands_ = nullptr; // lives with the chat area
    QWidget *audioControls_ = nullptr;
    QProgressBar *microphoneIndicator_ = nullptr;
    QSlider *microphoneSlider_ = nullptr;
    QProgressBar *speakersIndicator_ = nullptr;
    QSlider *speakersSlider_ = nullptr;
    std::array<Slot, kSlotCount> slots_;
    std::array<qint64, kSlotCount> slotKeys_{-1, -1, -1};
    QRect initialContainerFrame_;
    int lastUnit_ = 0;
    bool separate_ = false;
    bool toolbarAwake_ = false;
};
