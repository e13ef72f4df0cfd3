#include "messages/windows/QMListDataSource.h"

#include "foundation/DateExtensions.h"
#include "messages/QMManager.h"
#include "messages/QuickMessage.h"
#include "messages/windows/MessageIcons.h"

#include <QDateTime>

QMListDataSource::QMListDataSource(BoxProvider box, const QString &nameTitle, QObject *parent)
    : SortingTableDelegate({nameColumn, messageTypeColumn, hasAudioColumn, subjectColumn, dateColumn}, parent)
    , box_(std::move(box)) {
    setColumnTitles({nameTitle, QString(), QString(), tr("Subject"), tr("Date")});
}

SortingTableDelegate::Records *QMListDataSource::dataArray() {
    QMManager *messages = box();
    return messages ? &messages->messages() : nullptr;
}

QString QMListDataSource::dateText(const QVariantMap &record) {
    QDateTime date = record.value(qmkeys::receivedDate).toDateTime();
    if (!date.isValid()) date = record.value(qmkeys::date).toDateTime();
    return date.isValid() ? dateextensions::shortDateTimeStringWithPadding(date) : QString();
}

QVariant QMListDataSource::data(const QModelIndex &index, int role) const {
    const Record record = index.isValid() ? recordAt(index.row()) : nullptr;
    if (!record || index.column() >= columnIdentifiers().size()) return {};
    const QString &column = columnIdentifiers()[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        if (column == hasAudioColumn || column == messageTypeColumn) return {};
        if (column == dateColumn) return dateText(*record);
        if (column == subjectColumn &&
            quickmessage::intValue(*record, qmkeys::messageType) == quickmessage::MyPlaceInvitation)
            return tr("MyPlace Invitation");
        return record->value(column).toString();
    case Qt::DecorationRole:
        if (column == hasAudioColumn)
            return quickmessage::boolValue(*record, qmkeys::hasAudio)
                       ? QVariant(messageicons::imageNamed(QStringLiteral("Universal_Audio_Icon")))
                       : QVariant();
        if (column == messageTypeColumn) return typeIcon(*record);
        return {};
    case Qt::AccessibleDescriptionRole:
        return index.column() == 0 ? data(this->index(index.row(), columnWithIdentifier(subjectColumn)))
                                   : QVariant();
    case Qt::ForegroundRole:
        return foreground(*record);
    case Qt::FontRole:
        return font(*record);
    default:
        return {};
    }
}
