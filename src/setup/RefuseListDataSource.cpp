#include "setup/RefuseListDataSource.h"

#include <algorithm>

RefuseListDataSource::RefuseListDataSource(QObject *parent)
    : SortingTableDelegate({kNameColumn, kDateColumn}, parent) {
    setColumnTitles({tr("Name"), tr("Refused on")});
}

void RefuseListDataSource::setDataArray(const RecordList &records) {
    dataArray_.clear();
    for (const QVariantMap &record : records)
        dataArray_ << std::make_shared<QVariantMap>(record);
    reloadModel();
}

QVariant RefuseListDataSource::recordValue(int row, const QString &key) const {
    const QVariant value = SortingTableDelegate::recordValue(row, key);
    return value.isValid() ? value : QVariant(QString());
}

RecordList RefuseListDataSource::records() const {
    RecordList list;
    for (const Record &record : dataArray_)
        list << *record;
    return list;
}

void RefuseListDataSource::removeRecordsAt(QList<int> rows) {
    // From the highest row down, so each removal leaves the lower row numbers valid.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows)
        if (row >= 0 && row < dataArray_.size()) dataArray_.removeAt(row);
    reloadModel();
}
