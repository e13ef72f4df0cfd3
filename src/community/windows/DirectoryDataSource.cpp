/*
 * Presents the session's directory user list as a flat table model. The list is fetched through
 * the UsersSource callback on every call, so rows always show whatever list the callback returns
 * now, and reload() only tells views to read again. Columns follow columnKeys(), and data()
 * answers each role from the record at the row. sort() reorders the shared list in place and
 * remembers the column and order, so sortWithCurrentOrder() can apply them again after the list
 * changes.
 */
#include "community/windows/DirectoryDataSource.h"

#include "community/windows/DirectoryStateIcons.h"
#include "protocols/DirectoryUserRecords.h"
#include "ui/ReadableColors.h"

#include <QColor>
#include <algorithm>

DirectoryDataSource::DirectoryDataSource(UsersSource users, QObject *parent)
    : QAbstractTableModel(parent)
    , users_(std::move(users)) {}

const QStringList &DirectoryDataSource::columnKeys() {
    static const QStringList keys{directoryusers::state, directoryusers::name, directoryusers::location,
                                  directoryusers::comment};
    return keys;
}

// A valid parent gets 0 rows because the table is flat, with no child rows.
int DirectoryDataSource::rowCount(const QModelIndex &parent) const {
    if (parent.isValid()) return 0;
    const DirectoryUserListPtr users = users_();
    return users ? int(users->size()) : 0;
}

int DirectoryDataSource::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(columnKeys().size());
}

// With no list or a row out of range this returns an empty map, so data() gives empty values
// instead of reading past the list.
QVariantMap DirectoryDataSource::recordAt(int row) const {
    const DirectoryUserListPtr users = users_();
    if (!users || row < 0 || row >= users->size()) return {};
    return users->at(row);
}

QVariant DirectoryDataSource::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return {};
    const QVariantMap record = recordAt(index.row());
    // An out-of-range column gives an empty key. That key matches no column, so the cell is blank.
    const QString &key = columnKeys().value(index.column());
    const bool stateColumn = key == directoryusers::state;
    switch (role) {
    case Qt::DisplayRole:
        // The state column shows its icon only; the name stands first for tools that read rows.
        return stateColumn ? record.value(directoryusers::name) : record.value(key).toString();
    case Qt::DecorationRole:
        if (stateColumn) return directorystateicons::icon(record);
        return {};
    case Qt::ForegroundRole:
        // Greyed, as far as it still reads on the list's background.
        if (record.contains(directoryusers::visible) && !record.value(directoryusers::visible).toBool())
            return readablecolors::readableOnBase(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
        return {};
    case Qt::AccessibleDescriptionRole:
        return directorystateicons::iconName(record);
    // UserRole hands the whole record to callers that need more than one field.
    case Qt::UserRole:
        return record;
    default:
        return {};
    }
}

QVariant DirectoryDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case 0:
        // The state column's header is blank because that column shows only an icon.
        return QString();
    case 1:
        return tr("Name");
    case 2:
        return tr("Location");
    case 3:
        return tr("Comment");
    default:
        return {};
    }
}

void DirectoryDataSource::sort(int column, Qt::SortOrder order) {
    // An out-of-range column is ignored and not remembered. A valid column is remembered even when
    // there is no list yet, so a later sortWithCurrentOrder() applies it.
    if (column < 0 || column >= columnCount()) return;
    sortColumn_ = column;
    sortOrder_ = order;
    const DirectoryUserListPtr users = users_();
    if (!users) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each row's record before, to move the views' selections along with their members.
    const QModelIndexList before = persistentIndexList();
    QList<QVariantMap> recordsBefore;
    for (const QModelIndex &index : before)
        recordsBefore << users->value(index.row());
    const QString key = columnKeys().at(column);
    // The state column orders by the state's rank; the others by their text, without regard to case.
    const bool byState = key == directoryusers::state;
    // The sort is stable, so records with equal keys keep their previous relative order. Ascending
    // state ranks 2, 1, 2 become 1, 2, 2, with the two 2s in their earlier order.
    std::stable_sort(users->begin(), users->end(), [&](const QVariantMap &a, const QVariantMap &b) {
        if (byState) {
            const int left = a.value(directoryusers::stateSort).toInt();
            const int right = b.value(directoryusers::stateSort).toInt();
            // A record without a state rank reads as 0, so it sorts first when ascending.
            return order == Qt::AscendingOrder ? left < right : right < left;
        }
        const int compared = a.value(key).toString().compare(b.value(key).toString(), Qt::CaseInsensitive);
        return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
    });
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
        // indexOf finds the first equal record, so identical duplicate records all map to the
        // first one's row. A record that is no longer found gets an invalid index, which drops
        // that persistent index.
        const qsizetype row = users->indexOf(recordsBefore.at(i));
        after << (row < 0 ? QModelIndex() : index(int(row), before.at(i).column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void DirectoryDataSource::reload() {
    beginResetModel();
    endResetModel();
}

void DirectoryDataSource::sortWithCurrentOrder() {
    // sortColumn_ stays -1 until the first valid sort, so before that nothing happens.
    if (sortColumn_ >= 0) sort(sortColumn_, sortOrder_);
}
