#pragma once

#include "community/windows/DirectoryDataSource.h"

#include <QAbstractListModel>

// The detailed member list: the page of up to five members that starts at the session's detailed index,
// one profile card per row (drawn by DetailedDirectoryCell from the row's record). Main thread only.
class DetailedDirectoryDataSource : public QAbstractListModel {
    Q_OBJECT
public:
    using IndexSource = std::function<int()>;

    DetailedDirectoryDataSource(DirectoryDataSource::UsersSource users, IndexSource firstIndex,
                                QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    // Display: the name; UserRole: the whole record.
    QVariant data(const QModelIndex &index, int role) const override;
    QVariantMap recordAt(int row) const;
    // A new page or list: the views lose their selection.
    void reload();
    // What the rows show changed (a profile arrived), not which members they hold: the selection stays.
    void refreshRows();

private:
    DirectoryDataSource::UsersSource users_;
    IndexSource firstIndex_;
};
