#pragma once

#include "community/windows/ChatRoomController.h"
#include "ui/DWKTableViewDelegate.h"

#include <QPointer>
#include <functional>
#include <optional>

class DirectoryChatDataSource;
class MemberMenus;
class MiniProfileController;
class QTimer;
class QToolButton;

// The text chat room of the member directory: from the Community tab the member joins the room of the
// directory server shown (or of the interest searched) and chats there. Its views lie in an overlay over
// the tab's chat pane, faded in when the member enters a room; the participant selected opens the mini
// profile, and a line said while the tab is hidden flags the tab. The join/leave button sits in the tab's
// own row. Main thread only; sharedInstance() is the one made last.
class DirectoryChatController : public ChatRoomController, public DWKTableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kFadeStepMs = 50;
    static constexpr qreal kFadeStep = 0.2;
    // The overlay's property that is true while it fades in.
    static constexpr char kFadingProperty[] = "fading";

    struct Collaborators {
        // The Community tab's view, which the overlay lies over.
        QWidget &tabView;
        // The member area above the chat pane, and the chat pane the overlay covers.
        QWidget &directoryContainerView;
        QWidget &chatPane;
        MiniProfileController &miniProfile;
        // Shows or hides the tab's chat pane; true when that changed the layout.
        std::function<bool(bool show, bool isFirstTime)> showHideTextChat;
        // Flags the Community tab when it is not the one shown.
        std::function<void()> flagTab;
    };

    static DirectoryChatController *sharedInstance();

    explicit DirectoryChatController(Collaborators collaborators, QObject *parent = nullptr);
    ~DirectoryChatController() override;

    // The window that holds the Community tab (the tab's own view until a window takes it).
    QWidget *window() const override;
    QWidget *overlayWindow() const override { return overlay_; }
    QTableView *tableView() const override;
    QTextEdit *chatTextView() const override;
    QLineEdit *chatEntryView() const override;
    QLabel *imageView() const override;
    ContentView *userNameView() const override;
    QLabel *userNameTextField() const override;
    QAbstractButton *joinLeaveButton() const override;
    QLabel *statusTextField() const override;
    QLabel *userCountTextField() const override;
    QAbstractButton *emoticonButton() const;
    QLabel *titleTextField() const;
    // Beside the join/leave button: the room's last status line while the overlay is hidden, so that a
    // denied request shows where the member clicked.
    QLabel *accessTextField() const;
    DirectoryChatDataSource *directoryChatDataSource() const { return directoryDataSource_; }
    MemberMenus &menus() const { return *menus_; }

    void reset() override;
    void updatePreferences() override;
    void tableSelection() override;
    void processAdminMessage(const QString &text, int type) override;

    // Leaves the room the member is in; otherwise asks for access afresh, forgetting a room that a lost
    // connection left behind.
    void joinLeaveToggle();
    // Asks the web service for the room of the current directory server, or of the interest.
    void joinChat();
    void setIsChatAvailable(bool available);
    void setInterest(const std::optional<QString> &interest);
    const std::optional<QString> &interest() const { return interest_; }

    // Shows the overlay over the chat pane, faded in; hides it.
    void activateChat();
    void deactivateChat();
    bool isOverlayShown() const;
    bool isFading() const;
    void adjustOverlayPlacement();
    // Opens the mini profile of the participant selected while the table has the keyboard.
    void tableViewSelectionDidChange();
    void showEmoticonWindow();

    // DWKTableViewDelegate
    QMenu *contextMenuForTableColumn(DWKTableView *view, int column, int row) override;

protected:
    void performNotification() override;
    void processJoinLeaveChange() override;
    bool canRequestAccessAgain() const override;
    void requestAccessAgain() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildOverlay();
    QWidget *buildPicturePane(QWidget *parent);
    void fadeInTimer();
    void endFade(QWidget &overlay);
    void insertEmoticon(const QString &text);
    void adjustEmoticonWindowPlacement();

    Collaborators c_;
    QPointer<QWidget> overlay_;
    QTimer *fadeTimer_ = nullptr;
    QPointer<DWKTableView> tableView_;
    QPointer<QTextEdit> chatTextView_;
    QPointer<QLineEdit> chatEntryView_;
    QPointer<QLabel> imageView_;
    QPointer<ContentView> userNameView_;
    QPointer<QLabel> userNameTextField_;
    QPointer<QAbstractButton> joinLeaveButton_;
    QPointer<QLabel> statusTextField_;
    QPointer<QLabel> userCountTextField_;
    QPointer<QToolButton> emoticonButton_;
    QPointer<QLabel> titleTextField_;
    QPointer<QLabel> accessTextField_;
    DirectoryChatDataSource *directoryDataSource_ = nullptr;
    MemberMenus *menus_ = nullptr;
    std::optional<QString> interest_;
    QList<QPointer<QWidget>> refillAfterFade_;

    static inline DirectoryChatController *s_instance = nullptr;
};
