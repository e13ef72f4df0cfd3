#pragma once

#include "community/windows/ChatRoomController.h"
#include "session/ChatRooms.h"

#include "ui/ContentView.h"
#include "ui/DWKTableViewDelegate.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <memory>

// The program's chat room window: the member names a room and joins it; the web service grants access,
// the session's chat-room client connects, and the room's members, transcript and entry field show in
// this window. main() hands it to the delegate and the session as their ChatRooms; its window is made on
// first use.
class ChatRoomWindowController : public ChatRoomController, public ChatRooms, public DWKTableViewDelegate {
    Q_OBJECT
public:
    static inline const QString kInterfaceName = QStringLiteral("ChatRoomWindow");

    ChatRoomWindowController();
    ~ChatRoomWindowController() override;

    QWidget *window() const override { return window_.get(); }
    QTableView *tableView() const override { return tableView_; }
    QTextEdit *chatTextView() const override { return chatTextView_; }
    QLineEdit *chatEntryView() const override { return chatEntryView_; }
    QLabel *imageView() const override { return imageView_; }
    ContentView *userNameView() const override { return userNameView_; }
    QLabel *userNameTextField() const override { return userNameTextField_; }
    QAbstractButton *joinLeaveButton() const override { return joinLeaveButton_; }
    QLabel *statusTextField() const override { return statusTextField_; }
    QLabel *userCountTextField() const override { return userCountTextField_; }
    QAbstractButton *emoticonButton() const { return emoticonButton_; }

    // ChatRooms
    void showChatRoom() override;
    void processAdminMessage(const QString &text, int type) override {
        ChatRoomController::processAdminMessage(text, type);
    }
    void join(const QString &roomName, const QString &password, const QString &displayName) override {
        ChatRoomController::join(roomName, password, displayName);
    }
    void endSession() override;

    // The join/leave button: leaves the room when in one, else asks for access to the named room.
    void joinLeaveToggle();
    void joinChat();
    void showEmoticonWindow();
    QMenu *participantMenu() const { return participantMenu_; }

    // DWKTableViewDelegate: a right-clicked participant gets the participants' menu.
    QMenu *contextMenuForTableColumn(DWKTableView *view, int column, int row) override;

protected:
    bool canRequestAccessAgain() const override;
    void requestAccessAgain() override;

private:
    void buildParticipantMenu();
    bool loadWindow();
    void insertEmoticon(const QString &text);

    std::unique_ptr<QWidget> window_;
    QPointer<QLineEdit> roomNameField_;
    QPointer<QTableView> tableView_;
    QPointer<QTextEdit> chatTextView_;
    QPointer<QLineEdit> chatEntryView_;
    QPointer<QLabel> imageView_;
    QPointer<ContentView> userNameView_;
    QPointer<QLabel> userNameTextField_;
    QPointer<QAbstractButton> joinLeaveButton_;
    QPointer<QLabel> statusTextField_;
    QPointer<QLabel> userCountTextField_;
    QPointer<QAbstractButton> emoticonButton_;
    QPointer<QSplitter> splitView_;
    QPointer<QMenu> participantMenu_;
};
