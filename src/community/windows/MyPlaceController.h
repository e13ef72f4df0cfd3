#pragma once

#include "application/MyPlaceRooms.h"
#include "community/windows/ChatRoomController.h"
#include "platform/KeyChain.h"
#include "ui/DWKTableViewDelegate.h"
#include "ui/MenuValidator.h"

#include <QList>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class AudioPlayer;
class ContentView;
class HyperlinkButton;
class MyPlaceDataSource;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTextEdit;
class QToolButton;

// A MyPlace: a chat room a member owns, with its name or link, the owner's picture and welcome clip, a
// welcome text and maybe a password. The window shows one place at a time: the owner's card (name,
// picture, buttons to write to, view and invite the owner, and to hear the clip again), the members in
// the room and the chat below them. A pull-down offers the member's own place and the ones visited
// lately. Entering asks the service for access, with the room's password from the keyring or typed in
// a sheet; the chat itself is the chat room's. The toolbar's member buttons act on the member selected
// in the room while the members' table is the window's first responder. The window stays open when its
// close button is pressed: it goes with the session. Main thread only.
class MyPlaceController : public ChatRoomController,
                          public DWKTableViewDelegate,
                          public MyPlaceRooms,
                          public MenuValidator {
    Q_OBJECT
public:
    static inline const QString kWindowName = QStringLiteral("MyPlaceWindow");
    static inline const QString kKeyChainService = QStringLiteral("MyPlace");
    static constexpr int kOwnerCheckIntervalMs = 60000;
    static constexpr int kFixedRecentItems = 3;
    static constexpr quint16 kDefaultBasePort = 2000;

    // What the room needs of the program around it; every empty one takes the program's own.
    struct Host {
        // Where room passwords are kept; none: they are never kept.
        std::optional<KeyChain> keyChain = std::nullopt;
        std::function<void(qint64 myPlaceID, const std::optional<QString> &password)> authenticate = {};
        std::function<void(qint64 myPlaceID)> retrieve = {};
        std::function<void(qint32 userID)> checkUser = {};
        // Plays a welcome clip (GSM); an empty clip stops what plays.
        std::function<void(const QByteArray &clip)> playClip = {};
    };

    explicit MyPlaceController(Host host, QObject *parent = nullptr);
    ~MyPlaceController() override;

    // The room the program made, while it lives.
    static MyPlaceController *sharedInstance();

    // The window, made on first use.
    QWidget *window() const override;
    QWidget *overlayWindow() const override { return overlay_; }
    QTableView *tableView() const override;
    QTextEdit *chatTextView() const override { return chatTextView_; }
    QLineEdit *chatEntryView() const override { return chatEntryView_; }
    QLabel *imageView() const override { return imageView_; }
    ContentView *userNameView() const override { return userNameView_; }
    QLabel *userNameTextField() const override { return userNameTextField_; }
    QLabel *userCountTextField() const override { return userCountTextField_; }
    QString welcomeMessage() const override;

    // Shows the window on the member's own place, or on the place shown.
    void showWindow();
    void setMyPlace(const QVariantMap &myPlace) override;
    const QVariantMap &myPlace() const { return myPlace_; }
    bool isMyMyPlace() const;
    void enterMyPlace(const std::optional<QString> &password) override;
    // Asks the service for the place of that ID, then enters it.
    void gotoMyPlace(qint64 myPlaceID);
    void handleAuthentiationSuccess(const QString &roomToken) override;
    void handleAuthentiationFailure() override;
    void updateMyMyPlace() override;
    void reset() override;
    void endSession();
    void updatePreferences() override;

    // MyPlaceRooms: the Window menu's item, the session's start and end.
    void showMyPlace() override { showWindow(); }
    void resetMyPlace() override { reset(); }
    void endMyPlaceSession() override { endSession(); }

    // The password sheet.
    void acceptPassword();
    void cancelPassword();
    bool isPasswordSheetShown() const;

    void gotoMyMyPlace();
    void recentMyPlacesAction(int itemIndex);
    void playAudioClip();
    void setupRecentMyPlaces();
    void updateOnlineStatus(const QVariantMap &presence);
    void timer();
    void help();

    // The owner card's buttons act on the owner; the table's menu and the menus on the selected member.
    void showOwnerProfile();
    void sendOwnerQuickMessage();
    void inviteOwnerToVideoChat();

    QMenu *recentMenu() const { return recentMenu_; }
    bool isShowingPlace() const;

    // ActionResponder: the room's own actions besides the chat room's; the member actions the base
    // decides, everything else of the window is enabled.
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateMenuItem(QAction &item) override;
    // MenuValidator (the toolbar's buttons): as the menus.
    bool validateMenuItem(const QAction &item) override;

    // The toolbar's items left to right: send message, view profile, invite, send video mail, a divider,
    // kick out and the MyPlaces pull-down.
    const QList<QWidget *> &toolbarItems() const { return toolbarItems_; }
    // Buttons fit their titles and line up with the first item; each item starts 8 points after the
    // last one's right edge.
    void layoutToolbarItems();
    // Places the emoticon picker opened from this room: its lower left corner 200 points right of the
    // window's, so that it opens beside the entry at the window's foot.
    void adjustEmoticonWindowPlacement();
    // DWKTableViewDelegate: the member menu for a right-clicked row.
    QMenu *contextMenuForTableColumn(DWKTableView *view, int column, int row) override;

protected:
    void processJoinLeaveChange() override {}
    void performNotification() override {}

private:
    bool loadWindow();
    void buildWindow();
    QWidget *buildToolbar(QWidget *window);
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The views as a new place finds them; the place held stays.
    void resetViews();
    void setupNoPlace();
    void setupForMyPlace();
    void showNameAndLink();
    void showOwnerPicture();
    void stopClip();
    void showPasswordSheet();
    void askAuthentication(const std::optional<QString> &password);
    void setOwnerFieldsFromSession();
    struct OwnerAddress;
    OwnerAddress ownerAddress() const;
    void insertEmoticon(const QString &text);

    Host host_;
    QVariantMap myPlace_;
    QTimer timer_;
    // Keeps keyring answers for an earlier entering from reaching a later one.
    int entering_ = 0;

    std::unique_ptr<QWidget> window_;
    QList<QWidget *> toolbarItems_;
    QStackedWidget *tabView_ = nullptr;
    QToolButton *recentButton_ = nullptr;
    QMenu *recentMenu_ = nullptr;
    QLabel *placeNameField_ = nullptr;
    HyperlinkButton *linkButton_ = nullptr;
    QLabel *ownerImageView_ = nullptr;
    QLabel *ownerNameField_ = nullptr;
    QPushButton *ownerInviteButton_ = nullptr;
    QPushButton *playButton_ = nullptr;
    QTableView *tableView_ = nullptr;
    QWidget *overlay_ = nullptr;
    QTextEdit *chatTextView_ = nullptr;
    QLineEdit *chatEntryView_ = nullptr;
    QLabel *imageView_ = nullptr;
    ContentView *userNameView_ = nullptr;
    QLabel *userNameTextField_ = nullptr;
    QLabel *userCountTextField_ = nullptr;
    QPushButton *emoticonButton_ = nullptr;
    QMenu *participantMenu_ = nullptr;
    QDialog *passwordSheet_ = nullptr;
    QLineEdit *passwordField_ = nullptr;
    QCheckBox *savePasswordCheckbox_ = nullptr;
    static MyPlaceController *s_instance;
};
