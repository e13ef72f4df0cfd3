/*
 * A one-page list model over the shared member list. users_ and firstIndex_ are called again on
 * every query, so rows always follow the current list and page start without keeping a copy.
 * reload() resets the model, and views lose their selection; refreshRows() only reports changed
 * data for every row.
 */
#include "community/windows/DetailedDirectoryDataSource.h"

#include "community/windows/DirectoryPages.h"
#include "protocols/DirectoryUserRecords.h"

DetailedDirectoryDataSource::DetailedDirectoryDataSource(DirectoryDataSource::UsersSource users,
                                                         IndexSource firstIndex, QObject *parent)
    : QAbstractListModel(parent)
    , users_(std::move(users))
    , firstIndex_(std::move(firstIndex)) {}

int DetailedDirectoryDataSource::rowCount(const QModelIndex &parent) const {
    const DirectoryUserListPtr users = users_();
    if (parent.isValid() || !users) return 0;
    // The row count is the size of the page that starts at the first index, for the list's length;
    // with no list it is 0.
    return directorypages::pageSize(firstIndex_(), int(users->size()));
}

QVariantMap DetailedDirectoryDataSource::recordAt(int row) const {
    const DirectoryUserListPtr users = users_();
    // An out-of-range row, or no list, gives an empty record, which the card cell draws as
    // nothing.
    if (!users || row < 0 || row >= rowCount()) return {};
    return users->value(firstIndex_() + row);
}

QVariant DetailedDirectoryDataSource::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return {};
    const QVariantMap record = recordAt(index.row());
    if (role == Qt::DisplayRole) return record.value(directoryusers::name).toString();
    if (role == Qt::UserRole) return record;
    return {};
}

void DetailedDirectoryDataSource::reload() {
    beginResetModel();
    endResetModel();
}

void DetailedDirectoryDataSource::refreshRows() {
    const int rows = rowCount();
    if (rows > 0) emit dataChanged(index(0), index(rows - 1));
}
