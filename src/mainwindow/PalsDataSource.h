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
// pal model each time the outline asks. A reload moves only the rows that changed, by row signals, so
// the outline keeps its selection and expansion; for that it notes the rows as its outline last saw them
// (lists shared with the session's, copied only when the session changes one). Renames go to the web service
// and at once to the session; deletions are asked for on a sheet and left to the service's reply.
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

    // DWKReloadable: removes and inserts the rows that changed since the last reload, or resets the model
    // when its groups changed.
    void reloadModel() override;
    // The next reload resets the model: every row is measured and read again (after a change of font
    // or row height).
    void invalidateRows();
    // The session changed and the outline reloads later: until then it is answered from the rows it has
    // seen, in step with the row signals it was given.
    void holdRowsUntilReload() { rowsHeld_ = true; }
    // What changed before the next reload. When it was only states pushed for the pals noted, the reload
    // moves and reads again those pals' rows alone, whatever the number of pals; any other change makes
    // it look at every row.
    void notePushedPal(const PalUserPtr &pal);
    void noteOtherChange() { otherChange_ = true; }
    // DWKOutlineViewDelegate
    QMenu *contextMenuForTableColumn(DWKOutlineView *view, int column, const QModelIndex &item) override;
    // A reload held back while a name was edited resets the model: rows and selection may have been
    // seen in the session's newer order meanwhile.
    void editSessionEnded(DWKOutlineView *view) override;

private:
    // What a pal row showed at the last reload, to tell which rows to read again.
    struct RowLook {
        int state = 0;
        QString name;
        bool hidden = false;
        bool operator==(const RowLook &) const = default;
        bool matches(const PalUserPtr &pal) const;
    };
    static RowLook lookOf(const PalUserPtr &pal);
    // A root group and its rows as the outline saw them at the last reload.
    struct ShownGroup {
        PalGroupPtr group;
        PalList pals;
        QList<RowLook> looks; // one for each of pals
        QString title;        // the group's name
    };
    static QList<ShownGroup> currentOutline();
    void showOutline(QList<ShownGroup> outline);
    // Moves the rows of the shown group at that row to the pals given, by row signals.
    void movePalRows(int row, const PalList &pals);
    // The same for the pushed pals alone, the other rows being as they were; false when the group's rows
    // then differ in number from the pals given (something else changed them).
    bool movePushedRows(int row, const PalList &pals);
    // Tells the outline of a group's changed title and of pushed pals' rows that show another state.
    void readPushedRowsAgain(int row, const QString &title, bool countChanged);
    // While rows move or are held, the outline is answered from the rows it has seen; otherwise from
    // the session.
    int rootCount() const;
    PalGroupPtr rootAt(int row) const;
    int rootRowOf(const void *group) const;
    // The rows under a root group given by its address; nullptr when it is none.
    const PalList *rowsUnder(const void *group) const;

    // The item an edit of that index renames.
    Item editedItem(const QModelIndex &index) const;
    void deleteSheetDidEnd(int returnCode, const PalUserPtr &pal);
    void expandOnFirstDisplay(const PalGroupPtr &group) const;
    static qreal listFontSize();

    QPointer<DWKOutlineView> view_;
    QPointer<QMenu> contextMenu_;
    QPointer<QWidget> sheetWindow_;
    QPointer<QMessageBox> deleteSheet_;
    QList<ShownGroup> shown_;
    QList<QVariantMap> shownRefusals_; // the refused members at the last reload
    bool rowsHeld_ = false;
    bool resetOnReload_ = false;
    // Since the last reload: the pals whose states were pushed, and whether anything else changed.
    static constexpr qsizetype kMaxPushedRows = 64; // more than a few, and a look at every row is as quick
    PalList pushed_;
    bool otherChange_ = false;
};
