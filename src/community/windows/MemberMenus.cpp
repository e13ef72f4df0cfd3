/*
 * Builds two context menus once, at construction, from one entry table: the members' menu and the
 * staff one. Each item keeps its action name as its object name. Triggering an item sends that
 * name through the shared ActionRouter to the window the hook returns at that moment. Just before
 * a menu shows, the router validates each of its items. popUp picks the menu by the session's
 * access level.
 */
#include "community/windows/MemberMenus.h"

#include "platform/windows/ActionRouter.h"
#include "session/SessionFacade.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

MemberMenus::MemberMenus(Items items, std::function<QWidget *()> window, QObject *parent)
    : QObject(parent)
    , items_(items)
    , window_(std::move(window)) {
    // Stops at once without the hook, since every item and every validation calls it.
    if (!window_) qFatal("MemberMenus needs the window its actions go to");
    contextMenu_ = build(false);
    adminContextMenu_ = build(true);
}

MemberMenus::~MemberMenus() = default;

std::unique_ptr<QMenu> MemberMenus::build(bool staff) {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(staff ? QStringLiteral("adminContextMenu") : QStringLiteral("contextMenu"));
    // Entries whose shown flag is false are dropped, and a null action makes a separator: the
    // staff menu of the directory drops Kick Out but keeps its separator and the account info
    // item.
    const bool room = items_ == Items::ChatRoom;
    const struct {
        QString title;
        const char *action;
        const char *icon;
        bool shown;
    } entries[] = {
        {tr("Send &Quick Message"), "sendQuickMessage:", "SendQM", true},
        {tr("&View Profile"), "showFullProfile:", "ViewProfile", true},
        {tr("&Invite to VideoChat"), "sendVideoChatInvitation:", "VideoConference", true},
        {QString(), nullptr, nullptr, true},
        {tr("&Refuse"), "refuseUser:", nullptr, true},
        {tr("Send &Private Message"), "sendPrivateMessage:", nullptr, room},
        {QString(), nullptr, nullptr, staff},
        {tr("View Account In&fo"), "viewAccountInfo:", nullptr, staff},
        {tr("&Kick Out"), "kickOut:", nullptr, staff && room},
    };
    for (const auto &entry : entries) {
        if (!entry.shown) continue;
        if (!entry.action) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(entry.title);
        action->setObjectName(QLatin1String(entry.action));
        if (entry.icon)
            action->setIcon(QIcon(QStringLiteral(":/images/%1.png").arg(QLatin1String(entry.icon))));
        connect(action, &QAction::triggered, this, [this, action] {
            // The object name, such as "sendQuickMessage:", is what the router dispatches on.
            ActionRouter::sharedRouter().sendAction(action->objectName(), action, window_());
        });
    }
    // A raw pointer is captured because the unique_ptr is moved out on return; the menu itself
    // lives on in the member it is stored in.
    QMenu *shown = menu.get();
    connect(shown, &QMenu::aboutToShow, this, [this, shown] {
        for (QAction *action : shown->actions())
            if (!action->isSeparator()) ActionRouter::sharedRouter().validate(action, window_());
    });
    return menu;
}

QMenu *MemberMenus::menuForAccessLevel(int level) const {
    // Level 0 and anything below it get the members' menu.
    return level >= 1 ? adminContextMenu_.get() : contextMenu_.get();
}

void MemberMenus::popUp(const QPoint &globalPoint) const {
    menuForAccessLevel(SessionFacade::userAccessLevel())->popup(globalPoint);
}
