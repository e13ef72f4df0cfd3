#pragma once

#include "messages/windows/QMListDataSource.h"

// The rows of the outbox table: the sent copies, in the table's own font and colour.
class QMOutboxDataSource : public QMListDataSource {
    Q_OBJECT
public:
    explicit QMOutboxDataSource(BoxProvider box, QObject *parent = nullptr);

protected:
    QPixmap typeIcon(const QMHeader &record) const override;
};
