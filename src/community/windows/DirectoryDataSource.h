#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

using DirectoryUserList = QList<QVariantMap>;
using DirectoryUserListPtr = std::shared_ptr<DirectoryUserList>;

// The member list of the community pane: one row per directory user record of the session's list (read
// each time it is asked), a column per record key, the online-state icon in the "state" column. Members
// hidden from the list ("visible" 0) show in grey. Sorting reorders the session's list itself and keeps
// the selected member selected. Main thread only.
class DirectoryDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    // The session's member list; none when there is none.
    using UsersSource = std::function<DirectoryUserListPtr()>;

    explicit DirectoryDataSource(UsersSource users, QObject *parent = nullptr);

    static const QStringList &columnKeys(); // "state", "name", "location", "comment"

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    // The record at a row, or an empty record.
    QVariantMap recordAt(int row) const;
    // The list was replaced or changed: every row is read again.
    void reload();
    // Sorts the list in place by the last sort asked for (nothing before one).
    void sortWithCurrentOrder();

private:
    UsersSource users_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
