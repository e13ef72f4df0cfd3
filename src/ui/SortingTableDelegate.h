#pragma once

#include "ui/DWKReloadable.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QTableView;

// The base of the data sources whose tables the member sorts by clicking a column header. Each row is
// one record (a shared string-keyed map whose keys include the columns' identifiers); the base owns the
// sort: the column and direction, a secondary column for ties, a last tie-break on the record's "uuid",
// the header indicator, the selection carried across a re-sort by record identity, and the sort of
// each table kept in the user defaults under the table's autosave name. Main thread only.
class SortingTableDelegate : public QAbstractTableModel, public DWKReloadable {
    Q_OBJECT
public:
    using Record = std::shared_ptr<QVariantMap>;
    using Records = QList<Record>;
    using Selection = QSet<const void *>; // the records' addresses

    // The record key of the last tie-break.
    static inline const QString uuidKey = QStringLiteral("uuid");
    // The table view's property that holds its autosave name.
    static constexpr char kAutosaveNameProperty[] = "autosaveName";

    explicit SortingTableDelegate(QStringList columnIdentifiers, QObject *parent = nullptr);

    const QStringList &columnIdentifiers() const { return columnIdentifiers_; }
    int columnWithIdentifier(const QString &identifier) const {
        return int(columnIdentifiers_.indexOf(identifier));
    }

    const std::optional<QString> &sortColumn() const { return sortColumn_; }
    void setSortColumn(const std::optional<QString> &column) { sortColumn_ = column; }
    const std::optional<QString> &secondarySortColumn() const { return secondarySortColumn_; }
    void setSecondarySortColumn(const std::optional<QString> &column) { secondarySortColumn_ = column; }
    bool sortDescending() const { return sortDescending_; }
    void setSortDescending(bool descending) { sortDescending_ = descending; }
    bool secondarySortDescending() const { return secondarySortDescending_; }
    void setSecondarySortDescending(bool descending) { secondarySortDescending_ = descending; }

    // The records; none in the base. Derived data sources answer their own list, which the base sorts in
    // place.
    virtual Records *dataArray() { return nullptr; }
    // The rows as the base sees them: by default the records of dataArray(). A data source whose records
    // are of another kind answers these four instead of dataArray().
    virtual int recordCount() const;
    virtual QVariant recordValue(int row, const QString &key) const;
    virtual const void *recordIdentity(int row) const; // the record's address, kept across a sort
    virtual void sortRecords();

    // Connects the header's clicks to tableViewDidClickTableColumn and shows the sort indicator.
    void attachToTable(QTableView *tableView);
    // A header click: the table takes the focus, then sortTable(view, column).
    void tableViewDidClickTableColumn(QTableView *tableView, int column);
    // Chooses the direction (the clicked sort column reverses, another one takes its last direction,
    // ascending at first), sorts and stores the state.
    void sortTable(QTableView *tableView, const QString &column);
    // Sorts by that column in that direction; the state is not stored.
    void sortTable(QTableView *tableView, const QString &column, bool isDescending);
    void sortData();

    // The records at the selected rows, by identity.
    Selection saveSelectionFromTable(const QTableView *tableView);
    // Selects the rows of those records that are still listed; with refresh, the last one is scrolled to.
    void restoreSelection(const Selection &selection, QTableView *tableView, bool refresh);

    void saveSortingState(const QTableView *tableView) const;
    void restoreSortingState(QTableView *tableView);
    static QString sortingStateKey(const QTableView *tableView);

    // The order of two records under this delegate's sort: -1, 0 or 1.
    static int compareRecords(const QVariantMap &a, const QVariantMap &b,
                              const SortingTableDelegate *context);
    // The same for records of any kind, each read through its value of a key (invalid when absent).
    using ValueOf = std::function<QVariant(const QString &key)>;
    static int compareRecordsBy(const ValueOf &a, const ValueOf &b, const SortingTableDelegate *context);

    // Item model: one row per record, each column the record's value under the column's identifier.
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void reloadModel() override;

    // The record of a row, or none.
    Record recordAt(int row) const;

    void setColumnTitles(const QStringList &titles) { columnTitles_ = titles; }

private:
    const Records *constDataArray() const { return const_cast<SortingTableDelegate *>(this)->dataArray(); }
    void showIndicator(QTableView *tableView, const QString &column) const;

    QStringList columnIdentifiers_;
    QStringList columnTitles_;
    std::optional<QString> sortColumn_;
    std::optional<QString> secondarySortColumn_;
    bool sortDescending_ = false;
    bool secondarySortDescending_ = false;
    QMap<QString, bool> columnDirections_;
};
