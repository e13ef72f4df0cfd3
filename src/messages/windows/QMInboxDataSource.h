#pragma once

#include "messages/windows/QMListDataSource.h"

#include <QFont>

// The rows of the inbox table: unread messages bold, system messages red, MyPlace invitations blue,
// and a type icon that tells read, unread and answered apart.
class QMInboxDataSource : public QMListDataSource {
    Q_OBJECT
public:
    explicit QMInboxDataSource(BoxProvider box, QObject *parent = nullptr);

    // The icon name of the type column.
    static QString typeIconName(const QMHeader &record);
    // The size of the rows' font (the member's list font size); 0 keeps the system size.
    void setFontSize(qreal size) { fontSize_ = size; }

protected:
    QPixmap typeIcon(const QMHeader &record) const override;
    QVariant foreground(const QMHeader &record) const override;
    QVariant font(const QMHeader &record) const override;

private:
    qreal fontSize_ = 0;
};
