#pragma once

#include "application/CommunityPane.h"
#include "community/windows/ServerBackList.h"
#include "platform/EventLoopTimer.h"
#include "platform/OneShotTimer.h"
#include "platform/windows/ActionResponder.h"
#include "protocols/DirectoryServices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class DetailedDirectoryDataSource;
class DirectoryChatController;
class MemberMenus;
class QAbstractItemView;
class DirectoryDataSource;
class GalleryDirectoryDataSource;
class QListView;
struct Notification;
class InterestsView;
class MiniProfileController;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QDialog;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;
class ServersDataSource;
class TableColumnsAutosave;

// The Community tab: moving between directory servers (their grid, the recent servers, back and home),
// the server's status and welcome lines, a search of members by interest, the member list of the server or
// the interest, and the member commands (profile, quick message, invitation, refusal, account page) on the
// selected member. It stands behind the directory client's pane interface while it lives. Main thread only.
class CommunityController : public QObject,
                            public ActionResponder,
                            public DirectoryServices,
                            public CommunityPane {
    Q_OBJECT
public:
    // What the pane needs of whoever shows it.
    struct Host {
        // Asks whether to refuse a member, in a sheet on window, and refuses.
        std::function<void(qint32 userID, const QString &name, QWidget *window)> addRefuseUser;
        // Clears the Community tab's flag.
        std::function<void()> unflagTab;
        // Flags the Community tab while another tab is shown.
        std::function<void()> flagTab;
        // Makes the waits before profiles are fetched and the gallery redrawn, the mini profile's too.
        OneShotTimer::Maker timers = EventLoopTimer::maker();
    };

    explicit CommunityController(Host host, QObject *parent = nullptr);
    ~CommunityController() override;

    QWidget *view() const { return view_; }
    QWidget *window() const { return window_; }
    void setWindow(QWidget *window);
    void reset();
    void setupForTabSelect();

    // ActionResponder.
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateMenuItem(QAction &item) override;

    // DirectoryServices.
    void showQBSStatus(bool online) override;
    void addRecentServer(const QVariantMap &server) override;
    void setDirectoryMessage(const QString &text) override;
    void showServerMessage(const QString &text) override;
    void showServerBusyAlert() override;
    void setupForInterest(const std::optional<QString> &interest) override;
    void leaveChat() override;
    void setIsChatAvailable(bool available) override;
    bool hasCamera() const override;

    // CommunityPane.
    bool hasCurrentInterest() const override { return currentInterest_.has_value(); }
    std::optional<QString> currentInterest() const override { return currentInterest_; }
    void refreshDirectory() override;

    // Server navigation.
    void addBackServer();
    void goHome();
    void goBack();
    void changeServer(int itemIndex);
    void discardBusyAlert(bool connect);
    // An interest link was clicked here or in a profile: shows the search and sends it.
    void showInterest(const QString &interest) override;
    void addInterest();

    // The member views' style: 0 list, 1 detailed cards, 2 gallery.
    enum Style { ListStyle = 0, DetailedStyle = 1, GalleryStyle = 2 };
    int style() const;
    void toggleDetailedView(int style);
    void navigateDetailedView(bool forward);
    // The style stored for a login name, the gallery when none or out of range.
    static int storedStyle(const QString &loginName);
    static constexpr int kFetchDelayMs = 500;

    // The selected member of the focused member view, if any.
    std::optional<QVariantMap> selectedUser() const;
    bool isDirectoryListFirstResponder() const;

    // The mini profile card beside the member views.
    MiniProfileController &miniProfile() const { return *miniProfile_; }
    // The right-click menus on a member of the member views.
    MemberMenus &memberMenus() const { return *memberMenus_; }
    // The directory's text chat, in the pane under the member views.
    DirectoryChatController &directoryChat() const { return *directoryChat_; }

    // Shows or hides the chat pane under the member views; false when it already was so (or there is no
    // split view). The first show gives the member area its least height.
    bool showHideTextChat(bool show, bool isFirstTime);
    bool isTextChatShown() const;
    static constexpr int kMemberAreaMinimum = 87;
    static constexpr int kChatPaneMinimum = 127; // with the divider

    // For tests.
    const ServerBackList &backServers() const { return backServers_; }

private:
    void buildView();
    QWidget *buildToolbar();
    QWidget *buildServersArea();
    // Makes the servers grid as high as its rows are, with room below for the scroll bar of more columns
    // than its width shows, while that bar shows.
    void fitServersGrid();
    QWidget *buildMemberArea();
    QWidget *buildDetailedPage();
    QWidget *buildGallery();
    void setupRecentServers();
    void setupMyInterests();
    void reloadDirectoryUsers();
    void reloadDirectoryServers();
    // The member views' click action, and what a change of their selection runs.
    void tableSelection();
    void directoryTableViewSelectionDidChange();
    bool hasMemberSelection() const;
    void showOwnCardIfNobodyChosen();
    void updatePreferences();
    void connectTo(const QVariantMap &server);
    void runMemberCommand(const QString &action);
    void showStyle(int style);
    void setupDetailedDirectory();
    void fetchDetailedProfilesAfterDelay();
    void fetchGalleryProfilesAfterDelay();
    void refreshGalleryViewWithDelay();
    void fetchProfilesNow(int style);
    void handleProfile(const Notification &notification);
    void popUpMemberMenu(QAbstractItemView *view, const QPoint &point);
    bool validateMemberCommand(const QString &action) const;

    Host host_;
    QPointer<QWidget> view_;
    QPointer<QWidget> window_;
    QList<QPointer<QAbstractButton>> toolbarButtons_;
    bool toolbarAwake_ = false;
    QPushButton *refreshButton_ = nullptr;
    QPushButton *homeButton_ = nullptr;
    QPushButton *backButton_ = nullptr;
    QComboBox *serversPopUpButton_ = nullptr;
    QPushButton *helpButton_ = nullptr;
    QLabel *serversLabel_ = nullptr;
    QStackedWidget *serversTabView_ = nullptr;
    QTableView *serversTableView_ = nullptr;
    QLabel *interestTitle_ = nullptr;
    InterestsView *interestsView_ = nullptr;
    QPushButton *addInterestButton_ = nullptr;
    QPushButton *editInterestsButton_ = nullptr;
    QLabel *directoryTextField_ = nullptr;
    QLabel *statusTextField_ = nullptr;
    QLabel *onlineTextField_ = nullptr;
    QStackedWidget *directoryTabView_ = nullptr;
    QTableView *directoryTableView_ = nullptr;
    TableColumnsAutosave *directoryColumns_ = nullptr;
    QWidget *directorySegmentedControl_ = nullptr;
    QButtonGroup *styleButtons_ = nullptr;
    QListView *detailedDirectoryTableView_ = nullptr;
    QLabel *detailedTextField_ = nullptr;
    QPushButton *detailedPreviousButton_ = nullptr;
    QPushButton *detailedNextButton_ = nullptr;
    QListView *galleryViewBrowser_ = nullptr;
    QSplitter *splitView_ = nullptr;
    QStackedWidget *tabView_ = nullptr;
    QPointer<QDialog> busyServerSheet_;
    QListWidget *busyServerTable_ = nullptr;

    DirectoryDataSource *directoryDataSource_ = nullptr;
    ServersDataSource *serversDataSource_ = nullptr;
    DetailedDirectoryDataSource *detailedDataSource_ = nullptr;
    GalleryDirectoryDataSource *galleryDataSource_ = nullptr;
    std::unique_ptr<OneShotTimer> detailedProfilesTimer_;
    std::unique_ptr<OneShotTimer> galleryViewTimer_;
    std::unique_ptr<OneShotTimer> galleryViewDelayDisplayTimer_;
    MiniProfileController *miniProfile_ = nullptr;
    DirectoryChatController *directoryChat_ = nullptr;
    MemberMenus *memberMenus_ = nullptr;
    int chatPaneHeight_ = 0; // the chat pane's height when it was hidden, 0 before its first show
    ServerBackList backServers_;
    std::optional<QString> currentInterest_;
    std::optional<qint32> cardFromMemberViews_; // the member the views last put on the card
    DirectoryServices *previousDirectoryServices_ = nullptr;
    CommunityPane *previousPane_ = nullptr;
};
