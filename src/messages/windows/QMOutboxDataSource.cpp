/*
 * Outbox rows under a "To" name column, whose type icon is always a read variant, invitation or
 * mail, whatever the record's read or replied flags.
 */
#include "messages/windows/QMOutboxDataSource.h"

#include "messages/QuickMessage.h"
#include "messages/windows/MessageIcons.h"

QMOutboxDataSource::QMOutboxDataSource(BoxProvider box, QObject *parent)
    : QMListDataSource(std::move(box), tr("To"), parent) {}

QPixmap QMOutboxDataSource::typeIcon(const QMHeader &record) const {
    const bool invitation =
        quickmessage::intValue(record, qmkeys::messageType) == quickmessage::MyPlaceInvitation;
    return messageicons::imageNamed(invitation ? QStringLiteral("MyPlaceInvite_Read")
                                               : QStringLiteral("Mail_Read"));
}
