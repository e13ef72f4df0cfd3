#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QMenu;
class QWidget;

// The right-click menus on a member (in the member views and in the directory chat's participant table):
// the members' menu and the staff one, which adds the account page. Their items are actions sent down
// the responder chain of the window they are in and validated by it before the menu shows. The rooms
// add their own items (a private message, and for the staff, kicking out).
class MemberMenus : public QObject {
    Q_OBJECT
public:
    enum class Items { Directory, ChatRoom };

    // window: the window whose responder chain takes the actions (asked each time).
    MemberMenus(Items items, std::function<QWidget *()> window, QObject *parent = nullptr);
    ~MemberMenus() override;

    QMenu *contextMenu() const { return contextMenu_.get(); }
    QMenu *adminContextMenu() const { return adminContextMenu_.get(); }
    // The staff menu at access level 1 and above.
    QMenu *menuForAccessLevel(int level) const;
    // Pops the menu of the member's access level up at a global point.
    void popUp(const QPoint &globalPoint) const;

private:
    std::unique_ptr<QMenu> build(bool staff);

    Items items_;
    std::function<QWidget *()> window_;
    std::unique_ptr<QMenu> contextMenu_;
    std::unique_ptr<QMenu> adminContextMenu_;
};
