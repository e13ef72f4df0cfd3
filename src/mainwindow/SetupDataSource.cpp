/*
 * Serves the Setup Pals outline from a snapshot of the session's pal groups and their pals.
 * takeRows fills that snapshot, and reloadModel refreshes it while keeping persistent indexes on
 * the same pals and groups. The outline's rename, drag and delete hooks go to the web-service
 * scripts. Renames and moves also change the session at once, and every such change is wrapped in
 * will-change and did-change notifications. Reloads asked for while a name is being edited are
 * held back until editSessionEnded.
 */
#include "mainwindow/SetupDataSource.h"

#include "mainwindow/PalsDataSource.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/ASPScriptsController.h"
#include "session/LoginSession.h"
#include "session/SessionNotifications.h"
#include "ui/DWKOutlineView.h"
#include "ui/ImageAndTextCell.h"
#include "ui/PlainMessageBox.h"
#include "ui/SystemFonts.h"

#include <QAbstractButton>
#include <QTimer>

// Only the type marks a drag as ours: the payload stays empty, and the dragged user IDs are kept
// in draggedPals_.
const QString SetupDataSource::kPalUserPboardType = QStringLiteral("application/x-orvo-paluser");

namespace {
// Pals found on the local network carry this state instead of a letter.
constexpr int kRendezvousState = 200;
} // namespace

SetupDataSource::SetupDataSource(Collaborators collaborators, QObject *parent)
    : QAbstractItemModel(parent)
    , collaborators_(collaborators) {
    // The rows exist before any outline is attached, so the first rowCount already sees the
    // session's groups.
    takeRows();
}

SetupDataSource::~SetupDataSource() {
    // The delegate is cleared only if the view still points at this data source, leaving any later
    // delegate alone.
    if (DWKOutlineView *view = view_; view && view->delegate() == this) view->setDelegate(nullptr);
    // An open delete question is closed with deleteLater rather than deleted at once.
    if (deleteSheet_) deleteSheet_->deleteLater();
}

// Passing null only forgets the view; the old view keeps this model until it is given another.
void SetupDataSource::setOutlineView(DWKOutlineView *view) {
    view_ = view;
    if (!view) return;
    view->setModel(this);
    view->setDelegate(this);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::CopyAction);
}

// Null groups are skipped, so every shown_ entry has a group. Each group's pals are copied into
// the row list as they stand now, and later session changes do not show until the next reload.
void SetupDataSource::takeRows() {
    shown_.clear();
    if (const PalGroupListPtr &groups = collaborators_.session.palGroups())
        for (const PalGroupPtr &group : *groups)
            if (group) shown_.append({group, *group->pals()});
}

// The rows change in place rather than by a reset, so the outline keeps its selection and its expanded
// groups by pal and by group, not by row number: a pal that goes online, is hidden from or moves stays
// selected.
void SetupDataSource::reloadModel() {
    // Each persistent index (selection, expanded groups) is first turned into its item. After the
    // new rows are taken it is mapped back by ID, so an item now missing gets an invalid index and
    // drops out of the selection.
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QList<Item> items;
    items.reserve(before.size());
    for (const QModelIndex &index : before)
        items << itemForIndex(index);
    takeRows();
    QModelIndexList after;
    after.reserve(before.size());
    for (const Item &item : std::as_const(items))
        after << indexForSameItem(item);
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// The session may hand out new objects for the same pal or group: they are the same by their IDs.
QModelIndex SetupDataSource::indexForSameItem(const Item &item) const {
    // With an empty item both are null, the loop finds nothing, and an invalid index comes back.
    const PalUserPtr pal = palOf(item);
    const PalGroupPtr group = groupOf(item);
    for (int g = 0; g < shown_.size(); ++g) {
        // Groups are compared by groupID and pals by userID rather than by pointer, because a
        // reload may bring new objects for the same pal or group.
        if (group && shown_[g].group->groupID() == group->groupID()) return createIndex(g, 0, quintptr(0));
        if (!pal) continue;
        const PalList &pals = shown_[g].pals;
        for (int row = 0; row < pals.size(); ++row)
            if (pals[row] && pals[row]->userID() == pal->userID())
                return createIndex(row, 0, quintptr(g + 1));
    }
    return {};
}

void SetupDataSource::reloadDataIfNotEditing(DWKOutlineView *view) {
    // During an edit only the pending flag is set; editSessionEnded then does the one reload.
    if (isEditing_) {
        reloadPending_ = true;
        return;
    }
    if (view) view->reloadData();
}

bool SetupDataSource::shouldEditTableColumn(const QModelIndex &) {
    isEditing_ = true;
    // A fresh edit starts with no reload waiting.
    reloadPending_ = false;
    return true;
}

void SetupDataSource::editSessionEnded(DWKOutlineView *view) {
    isEditing_ = false;
    // std::exchange clears the flag as it reads it, so several reloads asked for during one edit
    // become a single reload.
    if (std::exchange(reloadPending_, false) && view) view->reloadData();
}

// ---------------------------------------------------------------------------------------------
// Rows

SetupDataSource::Item SetupDataSource::itemForIndex(const QModelIndex &index) const {
    // Indexes from another model, or ones that point past the current rows, give an empty item
    // rather than reading out of range.
    if (!index.isValid() || index.model() != this) return {};
    const quintptr groupRow = index.internalId();
    // Internal ID 0 means a group row. Any other ID is one more than the group row, so a pal at
    // row 2 of group row 1 has ID 2 and reads shown_[1].pals[2].
    if (groupRow == 0) return index.row() < shown_.size() ? Item(shown_[index.row()].group) : Item();
    if (groupRow > quintptr(shown_.size())) return {};
    const PalList &pals = shown_[int(groupRow - 1)].pals;
    return index.row() < pals.size() ? Item(pals[index.row()]) : Item();
}

// Unlike indexForSameItem, this matches by pointer, so it finds only objects taken in the current
// snapshot.
QModelIndex SetupDataSource::indexForItem(const Item &item) const {
    for (int g = 0; g < shown_.size(); ++g) {
        if (groupOf(item) == shown_[g].group) return createIndex(g, 0, quintptr(0));
        if (const PalUserPtr pal = palOf(item)) {
            const qsizetype row = shown_[g].pals.indexOf(pal);
            if (row >= 0) return createIndex(int(row), 0, quintptr(g + 1));
        }
    }
    return {};
}

PalUserPtr SetupDataSource::palOf(const Item &item) {
    const auto *pal = std::get_if<PalUserPtr>(&item);
    return pal ? *pal : nullptr;
}

PalGroupPtr SetupDataSource::groupOf(const Item &item) {
    const auto *group = std::get_if<PalGroupPtr>(&item);
    return group ? *group : nullptr;
}

QModelIndex SetupDataSource::index(int row, int column, const QModelIndex &parent) const {
    // Rows beyond rowCount and any column other than 0 give an invalid index.
    if (row < 0 || column != 0 || row >= rowCount(parent)) return {};
    // A pal row's internal ID is its group's row plus one; group rows have 0.
    return createIndex(row, 0, parent.isValid() ? quintptr(parent.row() + 1) : quintptr(0));
}

QModelIndex SetupDataSource::parent(const QModelIndex &child) const {
    // Group rows and the root have no parent; for a pal, the group row is its internal ID minus
    // one.
    if (!child.isValid() || child.internalId() == 0) return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int SetupDataSource::rowCount(const QModelIndex &parent) const {
    if (!parent.isValid()) return int(shown_.size());
    // Pal rows never have children, because their internal ID is not 0.
    if (parent.internalId() != 0 || parent.row() >= shown_.size()) return 0;
    return int(shown_[parent.row()].pals.size());
}

int SetupDataSource::columnCount(const QModelIndex &) const {
    return 1;
}

Qt::ItemFlags SetupDataSource::flags(const QModelIndex &index) const {
    const Item item = itemForIndex(index);
    // The root (an invalid index) only takes drops, and canDropMimeData still refuses them because
    // the root has no group.
    if (std::holds_alternative<std::monostate>(item)) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    // Only pals are dragged, and only groups take drops.
    if (palOf(item)) return flags | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    return flags | Qt::ItemIsDropEnabled;
}

QString SetupDataSource::iconNameForPal(const PalUser &pal) {
    // Two state letters share each icon, local-network pals get their own, and any other state
    // shows as offline.
    switch (pal.onlineState()) {
    case 'a':
    case 'e':
        return QStringLiteral("Pal-Online");
    case 'c':
    case 'f':
        return QStringLiteral("Pal-Away");
    case 'h':
    case 'i':
        return QStringLiteral("Pal-DoNotDisturb");
    case kRendezvousState:
        return QStringLiteral("Pal-Rendezvous");
    default:
        return QStringLiteral("Pal-Offline");
    }
}

void SetupDataSource::expandOnFirstDisplay(const PalGroupPtr &group) const {
    // The seen flag sits on the group object, so each group is expanded only the first time its
    // name is shown.
    if (group->hasBeenSeenSetup()) return;
    group->setHasBeenSeenSetup(true);
    // The outline cannot expand an item while it asks for its text.
    QTimer::singleShot(0, this, [this, group] {
        // The row is looked up when the timer fires, so a reload in between is allowed for; a
        // group no longer in the rows gives an invalid index.
        if (DWKOutlineView *view = view_) view->expand(indexForItem(group));
    });
}

QVariant SetupDataSource::data(const QModelIndex &index, int role) const {
    const Item item = itemForIndex(index);
    const PalGroupPtr group = groupOf(item);
    const PalUserPtr pal = palOf(item);
    if (!group && !pal) return {};
    const LoginSession &session = collaborators_.session;
    switch (role) {
    case Qt::DisplayRole:
        if (group) expandOnFirstDisplay(group);
        return group ? group->name() : pal->name();
    case Qt::EditRole:
        return group ? group->name() : pal->name();
    case Qt::FontRole: {
        const double size = UserDefaults::standardUserDefaults().doubleForKey(
            session.userDefaultsKey(userkeys::listViewFontSize));
        // A font size of zero or less in the preferences (also when none is saved) falls back to
        // the system size; groups are shown in bold.
        const double points = size > 0 ? size : systemfonts::systemFontSize();
        return group ? systemfonts::boldSystemFont(points) : systemfonts::systemFont(points);
    }
    case Qt::DecorationRole:
        return pal ? QVariant(PalsDataSource::imageNamed(iconNameForPal(*pal))) : QVariant();
    case ImageAndTextCell::BadgeRole:
        // A refused pal shows the refuse badge even if it is also hidden.
        if (pal && session.isUserRefused(pal->userID()))
            return PalsDataSource::imageNamed(QStringLiteral("RefuseBadge"));
        if (pal && pal->hideFromPal()) return PalsDataSource::imageNamed(QStringLiteral("HideBadge"));
        return {};
    case DWKOutlineView::ItemIdentityRole:
        return group ? QVariant::fromValue(group) : QVariant::fromValue(pal);
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Renames

bool SetupDataSource::setData(const QModelIndex &index, const QVariant &value, int role) {
    // Only an edit commits: other roles are refused, and a rename to the same name is accepted
    // without change.
    if (role != Qt::EditRole) return false;
    // The rows do not change while the edit is open: the index is still the edited item's.
    const Item item = itemForIndex(index);
    if (std::holds_alternative<std::monostate>(item)) return false;
    setObjectValue(value.toString(), item);
    return true;
}

void SetupDataSource::postWillChange() {
    NotificationCenter::defaultCenter().post(QLatin1String(kWillChangePalsNotification), this);
}

void SetupDataSource::postDidChange() {
    NotificationCenter::defaultCenter().post(QLatin1String(kDidChangePalsNotification), this);
}

void SetupDataSource::setObjectValue(const QString &text, const Item &item) {
    // The notifications are posted even when the name did not change. The did-change notification
    // makes the Setup Pals window reload its rows.
    postWillChange();
    LoginSession &session = collaborators_.session;
    if (const PalUserPtr pal = palOf(item); pal && pal->name() != text) {
        // The service is told first, with the old name alongside the new one, and then the session
        // is renamed so the list shows it at once.
        collaborators_.scripts.updatePal(pal->userID(), std::nullopt, text, pal->hideFromPal(), std::nullopt,
                                         pal->name());
        session.renamePal(pal, text);
    } else if (const PalGroupPtr group = groupOf(item); group && group->name() != text) {
        collaborators_.scripts.updatePalGroup(group->groupID(), text, group->name());
        session.renamePalGroup(group, text);
    }
    // Deselecting comes before the did-change notification, so the reload it triggers starts with
    // no selection.
    if (view_) view_->deselectAll();
    postDidChange();
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

QStringList SetupDataSource::mimeTypes() const {
    return {kPalUserPboardType};
}

// A single non-pal row cancels the whole drag. Pals selected more than once are counted once, in
// the order first met.
QMimeData *SetupDataSource::mimeData(const QModelIndexList &indexes) const {
    QList<qint32> pals;
    for (const QModelIndex &index : indexes) {
        const PalUserPtr pal = palOf(itemForIndex(index));
        if (!pal) return nullptr;
        if (!pals.contains(pal->userID())) pals.append(pal->userID());
    }
    if (pals.isEmpty()) return nullptr;
    // These mutable fields remember the drag from within a const method; dropMimeData compares
    // against dragData_.
    draggedPals_ = pals;
    auto *data = new QMimeData;
    data->setData(kPalUserPboardType, QByteArray());
    dragData_ = data;
    return data;
}

bool SetupDataSource::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                      const QModelIndex &parent) const {
    // Only a group row can take the drop, whether onto the group itself or between its pals.
    return data && data->hasFormat(kPalUserPboardType) && groupOf(itemForIndex(parent));
}

bool SetupDataSource::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                   const QModelIndex &parent) {
    // Data without the pal type is answered true and changes nothing.
    if (!data || !data->hasFormat(kPalUserPboardType)) return true;
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    const PalGroupPtr target = groupOf(itemForIndex(parent));
    postWillChange();
    // Only a drag that started here carries pals; a pal gone meanwhile is left out.
    const QList<qint32> dragged = data == dragData_ ? draggedPals_ : QList<qint32>();
    LoginSession &session = collaborators_.session;
    for (const qint32 userID : dragged) {
        const PalUserPtr pal = session.palForID(userID);
        // Pals no longer in the session and pals already in the target group are skipped.
        if (!pal || pal->groupID() == target->groupID()) continue;
        collaborators_.scripts.updatePal(userID, target->groupID(), QString(), pal->hideFromPal(),
                                         pal->groupID(), QString());
        session.movePal(pal, target);
    }
    if (view_) view_->deselectAll();
    postDidChange();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Delete

void SetupDataSource::deleteSelectedRowsInTableView(DWKOutlineView *view) {
    // Only one question is open at a time; deleteSheet_ empties itself when the sheet deletes
    // itself on close.
    if (!view || deleteSheet_) return;
    // Only the one selected row is asked about, even when more rows are selected.
    const Item item = itemForIndex(view->itemAtRow(view->selectedRow()));
    const PalUserPtr pal = palOf(item);
    const PalGroupPtr group = groupOf(item);
    if (!pal && !group) return;
    // The sheet opens on the window set by setSheetWindow, or else on the outline's own window.
    auto *sheet = new PlainMessageBox(sheetWindow_ ? sheetWindow_.data() : view->window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setIcon(QMessageBox::Warning);
    sheet->setTextFormat(Qt::PlainText);
    if (pal) {
        sheet->setText(tr("Delete this Pal?"));
        sheet->setDetails(
            tr("Are you sure that you want to delete '%1' from your Pal list?").arg(pal->name()));
    } else {
        sheet->setText(tr("Delete this Pal Group?"));
        sheet->setDetails(tr("Are you sure you want to delete this Pal Group?  If you delete this "
                             "Pal Group, all Pals assigned to it will be deleted also."));
    }
    sheet->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    sheet->setDefaultButton(QMessageBox::Yes);
    sheet->button(QMessageBox::Yes)->setText(tr("Yes"));
    sheet->button(QMessageBox::No)->setText(tr("No"));
    // The question is about the item it opened for, whatever the rows show when it is answered.
    const bool isGroup = group != nullptr;
    // Only the kind and the ID are captured, so an answer given after a reload still names the
    // item asked about.
    const qint32 id = pal ? pal->userID() : group->groupID();
    connect(sheet, &QMessageBox::finished, this,
            [this, isGroup, id](int result) { deleteSheetDidEnd(result == QMessageBox::Yes, isGroup, id); });
    deleteSheet_ = sheet;
    sheet->open();
}

void SetupDataSource::deleteSheetDidEnd(bool yes, bool isGroup, qint32 id) {
    // Only a Yes goes to the service. The rows and the session are not changed here.
    if (!yes) return;
    if (isGroup)
        collaborators_.scripts.removePalGroup(id);
    else
        collaborators_.scripts.removePal(id);
    if (view_) view_->deselectAll();
}

QMenu *SetupDataSource::contextMenuForTableColumn(DWKOutlineView *, int, const QModelIndex &) {
    // The same menu is returned for every column and row, or null if none was set.
    return contextMenu_;
}
