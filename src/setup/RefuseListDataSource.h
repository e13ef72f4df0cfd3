#pragma once

#include "session/LoginSession.h"
#include "ui/SortingTableDelegate.h"

// The refuse-list table over the pane's own copy of the session's list: the session's list itself is
// never edited here. A value a record lacks shows as empty text.
class RefuseListDataSource : public SortingTableDelegate {
    Q_OBJECT
public:
    static inline const QString kNameColumn = QStringLiteral("name");
    static inline const QString kDateColumn = QStringLiteral("date");

    explicit RefuseListDataSource(QObject *parent = nullptr);

    void setDataArray(const RecordList &records);
    Records *dataArray() override { return &dataArray_; }
    QVariant recordValue(int row, const QString &key) const override;
    // The copy, as the session keeps lists.
    RecordList records() const;
    // Drops the rows, whatever their order; the lower rows stay where they were.
    void removeRecordsAt(QList<int> rows);

private:
    Records dataArray_;
};
