/*
 * Serves a message box's header records as table rows for the sorting delegate. Every access
 * fetches the box through the provider, so with no box the table is empty and row reads give
 * nothing; sortRecords reorders the box's own list, and data maps each column key and role to
 * text, icons, or the subclass's colour and font.
 */
#include "messages/windows/QMListDataSource.h"

#include "foundation/DateExtensions.h"
#include "messages/QMManager.h"
#include "messages/QuickMessage.h"
#include "messages/windows/MessageIcons.h"

#include <QDateTime>
#include <algorithm>

QMListDataSource::QMListDataSource(BoxProvider box, const QString &nameTitle, QObject *parent)
    : SortingTableDelegate({nameColumn, messageTypeColumn, hasAudioColumn, subjectColumn, dateColumn}, parent)
    , box_(std::move(box)) {
    // Titles follow the column order passed above; the type and audio columns show only pictures,
    // so their titles are empty.
    setColumnTitles({nameTitle, QString(), QString(), tr("Subject"), tr("Date")});
}

int QMListDataSource::recordCount() const {
    const QMManager *messages = box();
    return messages ? int(messages->messages().size()) : 0;
}

QMRecord QMListDataSource::recordAt(int row) const {
    const QMManager *messages = box();
    // A row outside the box, or no box at all, gives a null record instead of an out-of-range
    // read.
    if (!messages || row < 0 || row >= messages->messages().size()) return nullptr;
    return messages->messages().at(row);
}

QVariant QMListDataSource::recordValue(int row, const QString &key) const {
    const QMRecord record = recordAt(row);
    return record ? record->value(key) : QVariant();
}

const void *QMListDataSource::recordIdentity(int row) const {
    // The record's address follows the record when sorting moves it, so it identifies a message
    // apart from its row; a row with no record gives null.
    return recordAt(row).get();
}

void QMListDataSource::sortRecords() {
    QMManager *messages = box();
    if (!messages) return;
    // Dates compare in UTC: the same order, without a time-zone look-up for each comparison.
    std::stable_sort(messages->messages().begin(), messages->messages().end(),
                     [this](const QMRecord &a, const QMRecord &b) {
                         // stable_sort keeps records that compare equal in their previous order.
                         return compareRecordsBy([&a](const QString &key) { return a->sortValue(key); },
                                                 [&b](const QString &key) { return b->sortValue(key); },
                                                 this) < 0;
                     });
}

QString QMListDataSource::dateText(const QMHeader &record) {
    QDateTime date = record.receivedDate();
    if (!date.isValid()) date = record.date();
    return date.isValid() ? dateextensions::shortDateTimeStringWithPadding(date) : QString();
}

QVariant QMListDataSource::data(const QModelIndex &index, int role) const {
    const QMRecord record = index.isValid() ? recordAt(index.row()) : nullptr;
    if (!record || index.column() >= columnIdentifiers().size()) return {};
    const QString &column = columnIdentifiers()[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        // These two columns carry pictures only, given in the DecorationRole branch below.
        if (column == hasAudioColumn || column == messageTypeColumn) return {};
        if (column == dateColumn) return dateText(*record);
        // An invitation's subject cell shows a fixed label instead of its stored subject.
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
        // The first column's description is the subject cell's display text, so an invitation row
        // is described as "MyPlace Invitation".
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
