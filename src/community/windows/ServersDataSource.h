#pragma once

#include <QAbstractTableModel>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

// The grid of the directory servers the current server lists: four to a column, filled column by column,
// each a link with a globe (the grid's link cells give it its colours). Reads the session's list each time it
// is asked. Main thread only.
class ServersDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRowsPerColumn = 4;
    static constexpr int kColumnWidth = 160;

    using ServersSource = std::function<std::shared_ptr<QList<QVariantMap>>()>;

    explicit ServersDataSource(ServersSource servers, QObject *parent = nullptr);

    // Rows min(count, 4); columns ((count - 1) div 4) + 1, one for no servers.
    static int rowsFor(qsizetype count);
    static int columnsFor(qsizetype count);
    // The server shown at a cell; none beyond the list.
    std::optional<QVariantMap> serverAt(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void reload();

private:
    qsizetype count() const;

    ServersSource servers_;
};
