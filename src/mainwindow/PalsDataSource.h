#pragma once

#include "session/PalGroup.h"
#include "session/PalUser.h"
#include "ui/DWKOutlineView.h"
#include "ui/DWKOutlineViewDelegate.h"
#include "ui/DWKReloadable.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <variant>

// The pals outline of the main window: the member's pal groups in the session's order, then "Network
// Pals" while it has active pals, then "Offline"; under each group its active pals. It reads the session's
// pal model each time the outline asks and keeps no copy of it. Renames go to the web service and at once
// to the session; deletions are asked for on a sheet and left to the service's reply.
class PalsDataSource : public QAbstractItemModel, public DWKReloadable, public DWKOutlineViewDelegate {
    Q_OBJECT
public:
    // A row's item: a group or a pal (the root is none). Held items keep their object alive.
    using Item = std::variant<std::monostate, PalGroupPtr, PalUserPtr>;

    struct CellAppearance {
        QFont font;
        QString imageName; // empty: no icon
        QString badgeName; // empty: no badge
    };

    explicit PalsDataSource(QObject *parent = nullptr);
    ~PalsDataSource() override;

    // The outline this data source serves: becomes its model and hook receiver.
    void setOutlineView(DWKOutlineView *view);
    DWKOutlineView *outlineView() const { return view_; }
    // The menu of pal rows; its first three items get the pictures of their actions.
    void setContextMenu(QMenu *menu);
    QMenu *contextMenu() const { return contextMenu_; }
    // The window the delete sheet opens on.
    void setSheetWindow(QWidget *window) { sheetWindow_ = window; }

    // Rows.
    static QList<PalGroupPtr> rootGroups();
    Item itemForIndex(const QModelIndex &index) const;
    QModelIndex indexForItem(const Item &item) const; // invalid when the item is not in the outline
    static bool isGroup(const Item &item) { return std::holds_alternative<PalGroupPtr>(item); }
    static PalUserPtr palOf(const Item &item);
    static PalGroupPtr groupOf(const Item &item);

    // Row appearance.
    CellAppearance willDisplayCell(const Item &item) const;
    static QString iconNameForPal(const PalUser &pal);
    // The state the pal's icon shows, in words: the row's accessible description.
    static QString stateDescription(const PalUser &pal);
    static bool isCommunityMonitor(qint32 userID);
    static QPixmap imageNamed(const QString &name);
    static QString groupTitle(const PalGroup &group);

    // Expansion state of a group, kept per login name and group name.
    void saveGroupState(const Item &item, bool hidden);
    static bool isGroupHidden(const PalGroup &group);

    // The end of a rename (the outline's edit of a pal row).
    void setObjectValue(const QString &text, const Item &item);
    // The main window's delete: action: asks on a sheet before the service is asked to remove the pal.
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

    // DWKReloadable
    void reloadModel() override;
    // DWKOutlineViewDelegate
    QMenu *contextMenuForTableColumn(DWKOutlineView *view, int column, const QModelIndex &item) override;

private:
    // The item an edit of that index renames.
    Item editedItem(const QModelIndex &index) const;
    void deleteSheetDidEnd(int returnCode, const PalUserPtr &pal);
    void expandOnFirstDisplay(const PalGroupPtr &group) const;
    static qreal listFontSize();

    QPointer<DWKOutlineView> view_;
    QPointer<QMenu> contextMenu_;
    QPointer<QWidget> sheetWindow_;
    QPointer<QMessageBox> deleteSheet_;
};
