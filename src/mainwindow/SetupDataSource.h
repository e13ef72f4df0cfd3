#pragma once

#include "session/PalGroup.h"
#include "session/PalUser.h"
#include "ui/DWKOutlineViewDelegate.h"
#include "ui/DWKReloadable.h"

#include <QAbstractItemModel>
#include <QList>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <variant>

class ASPScriptsController;
class DWKOutlineView;
class LoginSession;

// The outline of the Setup Pals window: every pal group of the member and under each all its pals,
// online or not. Names of pals and groups are edited in place, pals are dragged onto another group, and
// pals and groups are deleted after a question; each change goes to the web service, names and moves
// also at once to the session. While a name is edited the outline is not reloaded: a reload asked for
// meanwhile waits for the end of the edit. The rows are those of the last reload, held here, so the
// outline never reads a session that changed under it; a reload keeps the selected pals and groups
// selected wherever their rows went.
class SetupDataSource : public QAbstractItemModel, public DWKReloadable, public DWKOutlineViewDelegate {
    Q_OBJECT
public:
    // The drag's data type: a drag carries the pals only inside this program, through the data source
    // it started from.
    static const QString kPalUserPboardType;

    using Item = std::variant<std::monostate, PalGroupPtr, PalUserPtr>;

    struct Collaborators {
        LoginSession &session;
        ASPScriptsController &scripts;
    };

    explicit SetupDataSource(Collaborators collaborators, QObject *parent = nullptr);
    ~SetupDataSource() override;

    // The outline this data source serves: becomes its model and hook receiver, takes drags and drops.
    void setOutlineView(DWKOutlineView *view);
    DWKOutlineView *outlineView() const { return view_; }
    void setContextMenu(QMenu *menu) { contextMenu_ = menu; }
    // The window the delete question opens on.
    void setSheetWindow(QWidget *window) { sheetWindow_ = window; }

    Item itemForIndex(const QModelIndex &index) const;
    QModelIndex indexForItem(const Item &item) const;
    static PalUserPtr palOf(const Item &item);
    static PalGroupPtr groupOf(const Item &item);

    // Editing: an edit starts (every row may be edited) and ends; a reload waits for the end.
    bool shouldEditTableColumn(const QModelIndex &item);
    bool isEditing() const { return isEditing_; }
    bool isReloadPending() const { return reloadPending_; }
    void reloadDataIfNotEditing(DWKOutlineView *view);
    // The end of a rename.
    void setObjectValue(const QString &text, const Item &item);

    // The pals of the drag in progress, by user ID.
    const QList<qint32> &draggedPals() const { return draggedPals_; }

    // Asks on a sheet whether to delete the selected pal or group; "Yes" asks the service to remove it.
    void deleteSelectedRowsInTableView(DWKOutlineView *view);
    QMessageBox *deleteSheet() const { return deleteSheet_; }

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    // Only pals are dragged: with a group among the rows there is no drag.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    // Pals are dropped onto a group (also between two of its pals), never onto a pal or between groups.
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    // DWKReloadable: takes the session's groups and pals afresh.
    void reloadModel() override;
    // DWKOutlineViewDelegate
    void editSessionEnded(DWKOutlineView *view) override;
    QMenu *contextMenuForTableColumn(DWKOutlineView *view, int column, const QModelIndex &item) override;

    static QString iconNameForPal(const PalUser &pal);

private:
    struct ShownGroup {
        PalGroupPtr group;
        PalList pals;
    };
    void takeRows();
    QModelIndex indexForSameItem(const Item &item) const;
    void expandOnFirstDisplay(const PalGroupPtr &group) const;
    void deleteSheetDidEnd(bool yes, bool isGroup, qint32 id);
    void postWillChange();
    void postDidChange();

    Collaborators collaborators_;
    QPointer<DWKOutlineView> view_;
    QPointer<QMenu> contextMenu_;
    QPointer<QWidget> sheetWindow_;
    QPointer<QMessageBox> deleteSheet_;
    QList<ShownGroup> shown_;
    mutable QList<qint32> draggedPals_;
    mutable QPointer<QMimeData> dragData_; // the data of the drag that started here
    bool isEditing_ = false;
    bool reloadPending_ = false;
};
