/*
 * Serves the pals outline as a two-level Qt item model: root rows are pal groups from the login
 * session, and child rows are each group's active pals. Root indexes carry a null internal
 * pointer, and a pal's index carries its group's address. Rows are normally read live from the
 * session. During reloadModel they are answered from shown_, a snapshot of what the view was last
 * told, while rows are removed, inserted or re-read step by step, with a full reset when the
 * groups or refusals differ. It also picks fonts, icons and badges, saves collapsed groups, and
 * renames and deletes pals.
 */
#include "mainwindow/PalsDataSource.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/ASPScriptsController.h"
#include "session/LoginSession.h"
#include "session/PalSort.h"
#include "session/SessionNotifications.h"
#include "ui/DWKOutlineView.h"
#include "ui/ImageAndTextCell.h"
#include "ui/PlainMessageBox.h"
#include "ui/SystemFonts.h"

#include <QAbstractButton>
#include <QHash>
#include <QMenu>
#include <QTimer>

namespace {
// A key in the user defaults, made per user and per group name; true means the group was
// collapsed. A renamed group gets a new key, so it starts with no saved state.
const QString kHidePalGroupKey = QStringLiteral("hidePalGroup %1 %2");

// Pals found on the local network carry this state instead of a letter.
constexpr int kRendezvousState = 200;

// Walks the root groups in outline order (the session's groups, "Network Pals" while it has active
// pals, then "Offline") until visit answers true, and answers the group it stopped at. The outline
// asks about every row several times per reload, so no list is made on the way.
template <typename Visit> PalGroupPtr findRootGroup(Visit visit) {
    const LoginSession *session = LoginSession::sharedInstance();
    if (!session || !session->palGroups()) return nullptr;
    for (const PalGroupPtr &group : *session->palGroups())
        if (group && visit(group)) return group;
    if (const PalGroupPtr &network = session->rendezvousGroup();
        network && !network->activePals()->isEmpty() && visit(network))
        return network;
    if (const PalGroupPtr &offline = session->offlineGroup(); offline && visit(offline)) return offline;
    return nullptr;
}

// The visitor never stops the walk, so every group that rootGroupAt could reach is counted.
int rootGroupCount() {
    int count = 0;
    findRootGroup([&count](const PalGroupPtr &) {
        ++count;
        return false;
    });
    return count;
}

// at++ == row compares before counting, so row 0 matches the first group; a row past the end
// answers null.
PalGroupPtr rootGroupAt(int row) {
    int at = 0;
    return findRootGroup([&](const PalGroupPtr &) { return at++ == row; });
}

// The row of a root group given by its address; -1 when it is none.
int liveRootRowOf(const void *group) {
    // The comma expression counts each group passed and still answers false, so at a match row
    // holds that group's position: the third group yields 2.
    int row = 0;
    const PalGroupPtr found =
        findRootGroup([&](const PalGroupPtr &g) { return g.get() == group || (++row, false); });
    return found ? row : -1;
}
} // namespace

PalsDataSource::PalsDataSource(QObject *parent)
    : QAbstractItemModel(parent) {}

PalsDataSource::~PalsDataSource() {
    // The outline may outlive its data source (both are children of the window); it must not call back.
    if (DWKOutlineView *view = view_; view && view->delegate() == this) view->setDelegate(nullptr);
    // A delete question that is still open is closed later; its connection ends with this object,
    // so its answer no longer arrives here.
    if (deleteSheet_) deleteSheet_->deleteLater();
}

void PalsDataSource::setOutlineView(DWKOutlineView *view) {
    view_ = view;
    if (!view) return;
    // The snapshot is taken before the view gets the model, so the first reloadModel compares
    // against what the view first showed.
    showOutline(currentOutline());
    view->setModel(this);
    view->setDelegate(this);
    // Expanding stores false and collapsing stores true (hidden); isGroupHidden reads the value
    // back when a group is first displayed.
    connect(view, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { saveGroupState(itemForIndex(index), false); });
    connect(view, &QTreeView::collapsed, this,
            [this](const QModelIndex &index) { saveGroupState(itemForIndex(index), true); });
}

void PalsDataSource::setContextMenu(QMenu *menu) {
    contextMenu_ = menu;
    if (!menu) return;
    // Icons go to the menu's first three actions in order; a menu with fewer actions gets only as
    // many icons.
    const QStringList pictures = {QStringLiteral("SendQM"), QStringLiteral("ViewProfile"),
                                  QStringLiteral("VideoConference")};
    const QList<QAction *> items = menu->actions();
    for (int i = 0; i < pictures.size() && i < items.size(); ++i)
        items[i]->setIcon(imageNamed(pictures[i]));
}

// ---------------------------------------------------------------------------------------------
// Rows

QList<PalGroupPtr> PalsDataSource::rootGroups() {
    QList<PalGroupPtr> groups;
    findRootGroup([&groups](const PalGroupPtr &group) {
        groups.append(group);
        return false;
    });
    return groups;
}

PalUserPtr PalsDataSource::palOf(const Item &item) {
    const auto *pal = std::get_if<PalUserPtr>(&item);
    return pal ? *pal : nullptr;
}

PalGroupPtr PalsDataSource::groupOf(const Item &item) {
    const auto *group = std::get_if<PalGroupPtr>(&item);
    return group ? *group : nullptr;
}

int PalsDataSource::rootCount() const {
    // rowsHeld_ is set only inside reloadModel; while it is set, row questions are answered from
    // shown_, so counts agree with the begin/end calls already sent.
    return rowsHeld_ ? int(shown_.size()) : rootGroupCount();
}

PalGroupPtr PalsDataSource::rootAt(int row) const {
    if (!rowsHeld_) return rootGroupAt(row);
    return row >= 0 && row < shown_.size() ? shown_.at(row).group : nullptr;
}

int PalsDataSource::rootRowOf(const void *group) const {
    if (!rowsHeld_) return liveRootRowOf(group);
    for (int row = 0; row < shown_.size(); ++row)
        if (shown_.at(row).group.get() == group) return row;
    return -1;
}

// While rows are held the answer is the snapshot's copy; otherwise it is the session's active
// pals. The answer is null when the address is no longer a root group.
const PalList *PalsDataSource::rowsUnder(const void *group) const {
    if (rowsHeld_) {
        for (const ShownGroup &shown : shown_)
            if (shown.group.get() == group) return &shown.pals;
        return nullptr;
    }
    const PalGroupPtr found = findRootGroup([group](const PalGroupPtr &g) { return g.get() == group; });
    return found ? found->activePals().get() : nullptr;
}

PalsDataSource::Item PalsDataSource::itemForIndex(const QModelIndex &index) const {
    if (!index.isValid() || index.model() != this) return {};
    // Root rows carry no internal pointer.
    if (!index.internalPointer()) {
        if (PalGroupPtr group = rootAt(index.row())) return group;
        return {};
    }
    // A pal's index names its group; the group may have gone since the index was made.
    const PalList *pals = rowsUnder(index.internalPointer());
    if (!pals || index.row() >= pals->size() || !pals->at(index.row())) return {};
    return pals->at(index.row());
}

// The lookup uses the snapshot while rows are held. An item that is not shown gives an invalid
// index.
QModelIndex PalsDataSource::indexForItem(const Item &item) const {
    if (const PalGroupPtr group = groupOf(item)) {
        const int row = rootRowOf(group.get());
        return row < 0 ? QModelIndex() : createIndex(row, 0, nullptr);
    }
    const PalUserPtr pal = palOf(item);
    if (!pal) return {};
    if (rowsHeld_) {
        for (const ShownGroup &shown : shown_)
            if (const qsizetype row = shown.pals.indexOf(pal); row >= 0)
                return createIndex(int(row), 0, shown.group.get());
        return {};
    }
    // The visitor sets row for each group it tries; row is read only when a group matched, so it
    // is then the pal's row in that group.
    qsizetype row = -1;
    const PalGroupPtr group = findRootGroup([&](const PalGroupPtr &g) {
        row = g->activePals()->indexOf(pal);
        return row >= 0;
    });
    return group ? createIndex(int(row), 0, group.get()) : QModelIndex();
}

QModelIndex PalsDataSource::index(int row, int column, const QModelIndex &parent) const {
    if (row < 0 || column != 0) return {};
    if (!parent.isValid()) {
        if (row >= rootCount()) return {};
        return createIndex(row, 0, nullptr);
    }
    if (parent.internalPointer()) return {}; // pals have no rows under them
    const PalGroupPtr group = rootAt(parent.row());
    const PalList *pals = group ? rowsUnder(group.get()) : nullptr;
    if (!pals || row >= pals->size()) return {};
    return createIndex(row, 0, group.get());
}

QModelIndex PalsDataSource::parent(const QModelIndex &child) const {
    if (!child.isValid() || !child.internalPointer()) return {};
    const int row = rootRowOf(child.internalPointer());
    return row < 0 ? QModelIndex() : createIndex(row, 0, nullptr);
}

int PalsDataSource::rowCount(const QModelIndex &parent) const {
    if (!parent.isValid()) return rootCount();
    if (parent.column() != 0 || parent.internalPointer()) return 0;
    const PalGroupPtr group = rootAt(parent.row());
    const PalList *pals = group ? rowsUnder(group.get()) : nullptr;
    return pals ? int(pals->size()) : 0;
}

int PalsDataSource::columnCount(const QModelIndex &) const {
    return 1;
}

Qt::ItemFlags PalsDataSource::flags(const QModelIndex &index) const {
    const Item item = itemForIndex(index);
    // Rows whose group or pal has gone can't be clicked or selected.
    if (std::holds_alternative<std::monostate>(item)) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only pals are renamed here; the edit is started by the rename action, never by a click.
    if (palOf(item)) flags |= Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
    return flags;
}

QVariant PalsDataSource::data(const QModelIndex &index, int role) const {
    const Item item = itemForIndex(index);
    const PalGroupPtr group = groupOf(item);
    const PalUserPtr pal = palOf(item);
    if (!group && !pal) return {};
    switch (role) {
    case Qt::DisplayRole:
        if (group) {
            // The first request for a group's title marks the group as seen and may schedule its
            // expansion.
            expandOnFirstDisplay(group);
            return groupTitle(*group);
        }
        return pal->name();
    case Qt::EditRole:
        return group ? group->name() : pal->name();
    case Qt::FontRole:
        // Font, icon and badge all come from willDisplayCell, which is worked out again for each
        // role.
        return willDisplayCell(item).font;
    case Qt::DecorationRole: {
        const QString name = willDisplayCell(item).imageName;
        return name.isEmpty() ? QVariant() : QVariant(imageNamed(name));
    }
    case ImageAndTextCell::BadgeRole: {
        const QString name = willDisplayCell(item).badgeName;
        return name.isEmpty() ? QVariant() : QVariant(imageNamed(name));
    }
    case Qt::AccessibleDescriptionRole:
        return pal ? QVariant(stateDescription(*pal)) : QVariant();
    case DWKOutlineView::ItemIdentityRole:
        // The shared object itself: an address alone could be reused by a new group.
        return group ? QVariant::fromValue(group) : QVariant::fromValue(pal);
    default:
        return {};
    }
}

bool PalsDataSource::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole) return false;
    const Item item = editedItem(index);
    if (std::holds_alternative<std::monostate>(item)) return false;
    setObjectValue(value.toString(), item);
    return true;
}

PalsDataSource::Item PalsDataSource::editedItem(const QModelIndex &index) const {
    // While the editor is open the outline holds its reload back, and a presence update may have moved
    // another pal into the edited row: the text belongs to the pal the edit started on, if it is still
    // in the outline.
    const QVariant identity = view_ && view_->isEditing() ? view_->editedItemIdentity() : QVariant();
    // When no edit is open, or the edit is on a group, the index alone decides the item.
    if (identity.metaType() != QMetaType::fromType<PalUserPtr>()) return itemForIndex(index);
    const PalUserPtr pal = identity.value<PalUserPtr>();
    // If the pal has left the outline meanwhile, the text is dropped and setData answers false.
    return indexForItem(pal).isValid() ? Item(pal) : Item();
}

// A RowLook records what a row showed (state, name and hidden flag), so reloadModel can tell which
// rows that did not move must be repainted.
PalsDataSource::RowLook PalsDataSource::lookOf(const PalUserPtr &pal) {
    if (!pal) return {};
    return {pal->onlineState(), pal->name(), pal->hideFromPal()};
}

bool PalsDataSource::RowLook::matches(const PalUserPtr &pal) const {
    // A null entry matches only the default look.
    if (!pal) return *this == RowLook();
    return state == pal->onlineState() && hidden == pal->hideFromPal() && name == pal->name();
}

QList<PalsDataSource::ShownGroup> PalsDataSource::currentOutline() {
    QList<ShownGroup> groups;
    findRootGroup([&groups](const PalGroupPtr &group) {
        // Copying the session's list shares its data until the session changes the list;
        // movePalRows and movePushedRows detect that with isSharedWith.
        groups.append({group, *group->activePals(), {}, group->name()});
        return false;
    });
    return groups;
}

void PalsDataSource::showOutline(QList<ShownGroup> outline) {
    shown_ = std::move(outline);
    for (ShownGroup &shown : shown_) {
        shown.looks.clear();
        shown.looks.reserve(shown.pals.size());
        for (const PalUserPtr &pal : std::as_const(shown.pals))
            shown.looks.append(lookOf(pal));
    }
    const LoginSession *session = LoginSession::sharedInstance();
    // The refusals are kept as well, because reloadModel resets everything when they differ.
    shownRefusals_ = session && session->refusedUsers() ? *session->refusedUsers() : RecordList();
}

void PalsDataSource::invalidateRows() {
    // Makes the next reloadModel reset the model rather than move rows.
    resetOnReload_ = true;
}

void PalsDataSource::notePushedPal(const PalUserPtr &pal) {
    // Each pushed pal is remembered once, up to kMaxPushedRows. Past that, the reload treats the
    // change as a general one and compares whole lists.
    if (!pal || pushed_.contains(pal)) return;
    if (pushed_.size() < kMaxPushedRows)
        pushed_.append(pal);
    else
        otherChange_ = true;
}

void PalsDataSource::reloadModel() {
    // onlyPushes holds only when every change since the last reload came through notePushedPal
    // within its limit.
    const bool onlyPushes = !std::exchange(otherChange_, false) && !pushed_.isEmpty();
    const PalList pushed = std::exchange(pushed_, {});
    QList<ShownGroup> current = currentOutline();
    // Groups are compared by object and in order, and the four-iterator std::equal also requires
    // equal counts; any added, removed or reordered group means a reset.
    const bool sameGroups =
        std::equal(current.cbegin(), current.cend(), shown_.cbegin(), shown_.cend(),
                   [](const ShownGroup &a, const ShownGroup &b) { return a.group == b.group; });
    const LoginSession *session = LoginSession::sharedInstance();
    // A refusal changes a badge on rows that may not have moved: every row is read again then.
    const bool sameRefusals =
        (session && session->refusedUsers() ? *session->refusedUsers() : RecordList()) == shownRefusals_;
    const auto reset = [&] {
        beginResetModel();
        showOutline(std::move(current));
        rowsHeld_ = false;
        endResetModel();
    };
    // reset() leaves rowsHeld_ false, so afterwards the outline reads the session live again.
    if (!sameGroups || !sameRefusals || std::exchange(resetOnReload_, false)) return reset();
    // Until every group has moved its rows, the outline is answered from what it was told so far.
    rowsHeld_ = true;
    if (onlyPushes) {
        pushed_ = pushed; // what movePushedRows and readPushedRowsAgain look at
        bool inStep = true;
        // Example: a pushed pal that moves from the first group to Offline removes a row under row
        // 0 and adds one under the last row. If any group's row count comes out wrong, inStep
        // turns false, the loop stops and everything is reset.
        for (int row = 0; row < current.size() && inStep; ++row) {
            const qsizetype rowsBefore = shown_.at(row).pals.size();
            inStep = movePushedRows(row, current.at(row).pals);
            readPushedRowsAgain(row, current.at(row).title, shown_.at(row).pals.size() != rowsBefore);
            // The list is the session's again, shared until it changes it.
            shown_[row].pals = current.at(row).pals;
        }
        pushed_.clear();
        if (!inStep) return reset();
        rowsHeld_ = false;
        return;
    }
    // The general path diffs each group's rows against the new list, re-reads the title when the
    // count or text changed, and repaints each remaining row whose look differs.
    for (int row = 0; row < current.size(); ++row) {
        const qsizetype rowsBefore = shown_.at(row).pals.size();
        movePalRows(row, current.at(row).pals);
        ShownGroup &shown = shown_[row];
        if (shown.pals.size() != rowsBefore || shown.title != current.at(row).title) {
            shown.title = current.at(row).title;
            const QModelIndex title = createIndex(row, 0, nullptr);
            emit dataChanged(title, title);
        }
        // A row that stayed may show another state or name.
        for (int at = 0; at < shown.pals.size(); ++at) {
            if (shown.looks.at(at).matches(shown.pals.at(at))) continue;
            shown.looks[at] = lookOf(shown.pals.at(at));
            const QModelIndex index = createIndex(at, 0, shown.group.get());
            emit dataChanged(index, index);
        }
        // The list is the session's again, shared until it changes it.
        shown.pals = current.at(row).pals;
    }
    rowsHeld_ = false;
}

// The rows that stayed at the top and at the bottom stay; those between are removed and the new ones
// inserted in their place. A presence change removes or inserts one row this way.
void PalsDataSource::movePalRows(int row, const PalList &pals) {
    ShownGroup &shown = shown_[row];
    if (shown.pals.isSharedWith(pals)) return;
    const qsizetype common = std::min(shown.pals.size(), pals.size());
    qsizetype top = 0;
    while (top < common && shown.pals.at(top) == pals.at(top))
        ++top;
    qsizetype bottom = 0;
    // bottom is bounded by common - top, so the matched ends never overlap. Example: shown A,B,C,D
    // and new A,C,D give top 1 and bottom 2, so only row 1 (B) is removed and nothing is inserted.
    while (bottom < common - top &&
           shown.pals.at(shown.pals.size() - 1 - bottom) == pals.at(pals.size() - 1 - bottom))
        ++bottom;
    const QModelIndex parent = createIndex(row, 0, nullptr);
    if (const qsizetype removed = shown.pals.size() - top - bottom; removed > 0) {
        beginRemoveRows(parent, int(top), int(top + removed - 1));
        shown.pals.remove(top, removed);
        shown.looks.remove(top, removed);
        endRemoveRows();
    }
    if (const qsizetype inserted = pals.size() - top - bottom; inserted > 0) {
        beginInsertRows(parent, int(top), int(top + inserted - 1));
        // After the removal shown.pals is just the shared top and bottom, so taking the new list
        // whole adds exactly rows top to top+inserted-1; looks are inserted at those rows to stay
        // in step.
        shown.pals = pals;
        for (qsizetype at = top; at < top + inserted; ++at)
            shown.looks.insert(at, lookOf(pals.at(at)));
        endInsertRows();
    }
}

// Only the pushed pals moved: each is looked up by its name in the rows shown and in the new list. The
// ones that left go first, from the last row up; those that came are put in from the first row down, so
// each row number is the one it has in the new list.
bool PalsDataSource::movePushedRows(int row, const PalList &pals) {
    ShownGroup &shown = shown_[row];
    // The session's list is the one already shown, so nothing has moved.
    if (shown.pals.isSharedWith(pals)) return true;
    const QModelIndex parent = createIndex(row, 0, nullptr);
    QList<qsizetype> left;
    QList<std::pair<qsizetype, PalUserPtr>> came;
    for (const PalUserPtr &pal : std::as_const(pushed_)) {
        const qsizetype was = palsort::indexOf(shown.pals, pal);
        const qsizetype is = palsort::indexOf(pals, pal);
        if (was >= 0 && is < 0) left.append(was);
        if (was < 0 && is >= 0) came.append({is, pal});
    }
    // Removing from the highest row down keeps the lower row numbers valid.
    std::sort(left.begin(), left.end(), std::greater<>());
    for (const qsizetype at : std::as_const(left)) {
        beginRemoveRows(parent, int(at), int(at));
        shown.pals.removeAt(at);
        shown.looks.removeAt(at);
        endRemoveRows();
    }
    // Inserting in ascending order of new row places every earlier arrival first, so a pal's row
    // in the new list is also its row when it goes in.
    std::sort(came.begin(), came.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[at, pal] : std::as_const(came)) {
        // A row past the end means pals other than the pushed ones are missing; false makes
        // reloadModel reset.
        if (at > shown.pals.size()) return false;
        beginInsertRows(parent, int(at), int(at));
        shown.pals.insert(at, pal);
        shown.looks.insert(at, lookOf(pal));
        endInsertRows();
    }
    // Unequal sizes mean rows changed that weren't pushed, and the caller then resets.
    return shown.pals.size() == pals.size();
}

void PalsDataSource::readPushedRowsAgain(int row, const QString &title, bool countChanged) {
    ShownGroup &shown = shown_[row];
    // The title counts the group's rows.
    if (countChanged || shown.title != title) {
        shown.title = title;
        const QModelIndex titleIndex = createIndex(row, 0, nullptr);
        emit dataChanged(titleIndex, titleIndex);
    }
    // On this path only pushed pals are checked for a changed look.
    for (const PalUserPtr &pal : std::as_const(pushed_)) {
        const qsizetype at = palsort::indexOf(shown.pals, pal);
        if (at < 0 || shown.looks.at(at).matches(pal)) continue;
        shown.looks[at] = lookOf(pal);
        const QModelIndex index = createIndex(int(at), 0, shown.group.get());
        emit dataChanged(index, index);
    }
}

void PalsDataSource::editSessionEnded(DWKOutlineView *view) {
    // An edit that held a reload back makes the next reloadModel do a full reset instead of moving
    // rows.
    if (view && view->isReloadHeldBack()) invalidateRows();
}

QMenu *PalsDataSource::contextMenuForTableColumn(DWKOutlineView *, int, const QModelIndex &item) {
    // The menu is offered on pal rows only; group rows get none.
    return palOf(itemForIndex(item)) ? contextMenu_.data() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Appearance

QString PalsDataSource::groupTitle(const PalGroup &group) {
    // For example, a group named Friends with 3 active pals reads "Friends (3)".
    return QStringLiteral("%1 (%2)").arg(group.name(), QString::number(group.activePals()->size()));
}

bool PalsDataSource::isCommunityMonitor(qint32 userID) {
    // Both bounds of the range are inclusive.
    return (userID >= 950000 && userID <= 960000) || userID == 999998;
}

QString PalsDataSource::iconNameForPal(const PalUser &pal) {
    const bool monitor = isCommunityMonitor(pal.userID());
    // States are letters: each pair shares one icon, the rendezvous state has its own, and any
    // other value shows as offline.
    switch (pal.onlineState()) {
    case 'a':
    case 'e':
        return monitor ? QStringLiteral("CommunityMonitorAvailable") : QStringLiteral("Pal-Online");
    case 'c':
    case 'f':
        return monitor ? QStringLiteral("CommunityMonitorAway") : QStringLiteral("Pal-Away");
    case 'h':
    case 'i':
        return monitor ? QStringLiteral("CommunityMonitorDoNotDisturb") : QStringLiteral("Pal-DoNotDisturb");
    case kRendezvousState:
        return monitor ? QStringLiteral("CommunityMonitorRendezvous") : QStringLiteral("Pal-Rendezvous");
    default:
        return monitor ? QStringLiteral("CommunityMonitorOffline") : QStringLiteral("Pal-Offline");
    }
}

QString PalsDataSource::stateDescription(const PalUser &pal) {
    // The description follows the ending of the icon's name, so a community monitor's Available
    // reads as Online, just like a pal's Online.
    const QString icon = iconNameForPal(pal);
    if (icon.endsWith(QLatin1String("Online")) || icon.endsWith(QLatin1String("Available")))
        return tr("Online");
    if (icon.endsWith(QLatin1String("Away"))) return tr("Away");
    if (icon.endsWith(QLatin1String("DoNotDisturb"))) return tr("Do Not Disturb");
    if (icon.endsWith(QLatin1String("Rendezvous"))) return tr("On the Local Network");
    return tr("Offline");
}

QPixmap PalsDataSource::imageNamed(const QString &name) {
    // Each name is loaded only once; a name with no image is cached as a null pixmap and returned
    // as such.
    static QHash<QString, QPixmap> cache;
    auto found = cache.constFind(name);
    if (found != cache.constEnd()) return *found;
    const QPixmap image(QStringLiteral(":/images/%1.png").arg(name));
    cache.insert(name, image);
    return image;
}

qreal PalsDataSource::listFontSize() {
    const LoginSession *session = LoginSession::sharedInstance();
    const double size = session ? UserDefaults::standardUserDefaults().doubleForKey(
                                      session->userDefaultsKey(userkeys::listViewFontSize))
                                : 0;
    // A missing or non-positive saved size falls back to the system font size, and without a
    // session no saved size is read.
    return size > 0 ? size : systemfonts::systemFontSize();
}

PalsDataSource::CellAppearance PalsDataSource::willDisplayCell(const Item &item) const {
    CellAppearance cell;
    const qreal size = listFontSize();
    if (const PalGroupPtr group = groupOf(item)) {
        const LoginSession *session = LoginSession::sharedInstance();
        // The Offline group's title is plain; every other group's title is bold.
        const bool offline = session && group == session->offlineGroup();
        cell.font = offline ? systemfonts::systemFont(size) : systemfonts::boldSystemFont(size);
        return cell;
    }
    cell.font = systemfonts::systemFont(size);
    const PalUserPtr pal = palOf(item);
    if (!pal) return cell;
    cell.imageName = iconNameForPal(*pal);
    const LoginSession *session = LoginSession::sharedInstance();
    // The refusal badge wins over the hide badge when both apply.
    if (session && session->isUserRefused(pal->userID()))
        cell.badgeName = QStringLiteral("RefuseBadge");
    else if (pal->hideFromPal())
        cell.badgeName = QStringLiteral("HideBadge");
    return cell;
}

// ---------------------------------------------------------------------------------------------
// Expansion

bool PalsDataSource::isGroupHidden(const PalGroup &group) {
    const LoginSession *session = LoginSession::sharedInstance();
    // Without a session no group counts as hidden.
    if (!session) return false;
    return UserDefaults::standardUserDefaults().boolForKey(
        kHidePalGroupKey.arg(session->userName(), group.name()));
}

void PalsDataSource::saveGroupState(const Item &item, bool hidden) {
    const PalGroupPtr group = groupOf(item);
    const LoginSession *session = LoginSession::sharedInstance();
    if (!group || !session) return;
    UserDefaults::standardUserDefaults().setBool(hidden,
                                                 kHidePalGroupKey.arg(session->userName(), group->name()));
}

void PalsDataSource::expandOnFirstDisplay(const PalGroupPtr &group) const {
    // hasBeenSeen lives on the group object, so each object is considered for expansion once; a
    // new group object starts over.
    if (group->hasBeenSeen()) return;
    group->setHasBeenSeen(true);
    if (isGroupHidden(*group) || !view_) return;
    // The outline cannot expand an item while it asks for that item's text. The call belongs to this
    // data source, which may go before the outline does.
    QTimer::singleShot(0, this, [this, view = view_, weak = std::weak_ptr<PalGroup>(group)] {
        // The weak pointer skips a group that was dropped before the timer fires, and the index is
        // looked up afresh because rows may have moved.
        const PalGroupPtr shown = weak.lock();
        if (!shown || !view) return;
        const QModelIndex index = indexForItem(shown);
        if (index.isValid()) view->expand(index);
    });
}

// ---------------------------------------------------------------------------------------------
// Rename and delete

void PalsDataSource::setObjectValue(const QString &text, const Item &item) {
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The will-change and did-change notifications bracket the call even when the name is
    // unchanged or the item is a group.
    center.post(QLatin1String(kWillChangePalsNotification), this);
    const PalUserPtr pal = palOf(item);
    if (pal && pal->name() != text) {
        // Shown at once; the reply handler names the pal back if the service refuses.
        ASPScriptsController::sharedInstance()->updatePal(pal->userID(), std::nullopt, text,
                                                          pal->hideFromPal(), std::nullopt, pal->name());
        // The session's pal is renamed right after the request is sent.
        if (LoginSession *session = LoginSession::sharedInstance()) session->renamePal(pal, text);
    }
    if (view_) view_->deselectAll();
    center.post(QLatin1String(kDidChangePalsNotification), this);
}

void PalsDataSource::deleteSelectedRowsInTableView(DWKOutlineView *view) {
    // Deletes only when exactly one row is selected.
    if (!view || view->numberOfSelectedRows() != 1) return;
    const PalUserPtr pal = palOf(itemForIndex(view->itemAtRow(view->selectedRow())));
    const LoginSession *session = LoginSession::sharedInstance();
    if (!pal || !session) return;
    // Pals in the local-network group can't be deleted here.
    if (const PalGroupPtr &network = session->rendezvousGroup();
        network && pal->groupID() == network->groupID())
        return;
    if (deleteSheet_) return; // one question at a time

    // The pal's name is the member's or the pal's own choice: a plain message box.
    auto *sheet = new PlainMessageBox(sheetWindow_ ? sheetWindow_.data() : view->window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setIcon(QMessageBox::Warning);
    sheet->setText(tr("Delete this Pal?"));
    sheet->setDetails(tr("Are you sure that you want to delete '%1' from your Pal list?").arg(pal->name()));
    sheet->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    sheet->setDefaultButton(QMessageBox::Yes);
    sheet->button(QMessageBox::Yes)->setText(tr("Yes"));
    sheet->button(QMessageBox::No)->setText(tr("No"));
    // The sheet keeps the pal it asks about: the selection may change before the answer comes.
    connect(sheet, &QMessageBox::finished, this,
            [this, pal](int result) { deleteSheetDidEnd(result == QMessageBox::Yes ? 1 : 0, pal); });
    deleteSheet_ = sheet;
    sheet->open();
}

void PalsDataSource::deleteSheetDidEnd(int returnCode, const PalUserPtr &pal) {
    // 1 means Yes, as mapped in the finished connection; any other answer does nothing.
    if (returnCode != 1) return;
    // A pal the session no longer holds has been removed another way meanwhile.
    const LoginSession *session = LoginSession::sharedInstance();
    if (session && session->palForID(pal->userID()) == pal)
        ASPScriptsController::sharedInstance()->removePal(pal->userID());
    if (view_) view_->deselectAll();
}
