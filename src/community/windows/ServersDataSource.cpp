/*
 * Serves the server list as a column-major grid model. A cell's list index is its row plus four
 * times its column, and the row and column counts follow from the list size. Every query calls the
 * source function afresh, so reload only has to reset the model to make views ask again.
 */
#include "community/windows/ServersDataSource.h"

#include "community/windows/DirectoryStateIcons.h"

namespace {
const QString kDescription = QStringLiteral("description");
} // namespace

ServersDataSource::ServersDataSource(ServersSource servers, QObject *parent)
    : QAbstractTableModel(parent)
    , servers_(std::move(servers)) {}

int ServersDataSource::rowsFor(qsizetype count) {
    // Example: 6 servers give 4 rows, and 2 servers give 2 rows.
    return int(std::min<qsizetype>(count, kRowsPerColumn));
}

int ServersDataSource::columnsFor(qsizetype count) {
    // Example: 6 servers give (5 div 4) + 1 = 2 columns, 4 give 1, and 5 give 2.
    return count <= 0 ? 1 : int((count - 1) / kRowsPerColumn) + 1;
}

qsizetype ServersDataSource::count() const {
    const auto servers = servers_();
    // A null list from the source counts as empty.
    return servers ? servers->size() : 0;
}

std::optional<QVariantMap> ServersDataSource::serverAt(int row, int column) const {
    const auto servers = servers_();
    // Example: row 1, column 1 gives index 5, the second cell of the second column.
    const qsizetype index = qsizetype(row) + qsizetype(kRowsPerColumn) * column;
    // Rows past the fourth are refused even when the index would land in the list, so each index
    // maps to exactly one cell.
    if (!servers || row < 0 || column < 0 || row >= kRowsPerColumn || index >= servers->size())
        return std::nullopt;
    return servers->at(index);
}

int ServersDataSource::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : rowsFor(count());
}

int ServersDataSource::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : columnsFor(count());
}

QVariant ServersDataSource::data(const QModelIndex &index, int role) const {
    const std::optional<QVariantMap> server = serverAt(index.row(), index.column());
    if (!server) return {};
    switch (role) {
    case Qt::DisplayRole:
        return server->value(kDescription).toString();
    case Qt::DecorationRole:
        return directorystateicons::imageNamed(QStringLiteral("globe"));
    default:
        return {};
    }
}

void ServersDataSource::reload() {
    // No data is kept here, so an empty reset is enough to make views re-read the list.
    beginResetModel();
    endResetModel();
}
