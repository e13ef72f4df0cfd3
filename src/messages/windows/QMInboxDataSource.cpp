/*
 * Styles inbox rows from each header record: typeIconName picks an icon name from the message type
 * and the read and replied flags, foreground colours system and invitation rows, and font bolds
 * unread rows at the chosen size.
 */
#include "messages/windows/QMInboxDataSource.h"

#include "messages/QuickMessage.h"
#include "messages/windows/MessageIcons.h"
#include "ui/ReadableColors.h"
#include "ui/SystemFonts.h"

#include <QColor>

QMInboxDataSource::QMInboxDataSource(BoxProvider box, QObject *parent)
    : QMListDataSource(std::move(box), tr("From"), parent) {}

QString QMInboxDataSource::typeIconName(const QMHeader &record) {
    const bool read = quickmessage::boolValue(record, qmkeys::hasRead);
    const bool replied = quickmessage::boolValue(record, qmkeys::hasReplied);
    QString kind;
    // Any type other than System and MyPlaceInvitation is treated as mail.
    switch (quickmessage::intValue(record, qmkeys::messageType)) {
    case quickmessage::System:
        // System messages have no replied variant, so hasReplied is ignored for them.
        return read ? QStringLiteral("SystemMessage_Read") : QStringLiteral("SystemMessage_Unread");
    case quickmessage::MyPlaceInvitation:
        kind = QStringLiteral("MyPlaceInvite");
        break;
    default:
        kind = QStringLiteral("Mail");
        break;
    }
    // Unread wins over replied: an unread, replied invitation gives "MyPlaceInvite_Unread", while
    // a read, replied mail gives "Mail_Read_Replied".
    if (!read) return kind + QStringLiteral("_Unread");
    return kind + (replied ? QStringLiteral("_Read_Replied") : QStringLiteral("_Read"));
}

QPixmap QMInboxDataSource::typeIcon(const QMHeader &record) const {
    return messageicons::imageNamed(typeIconName(record));
}

QVariant QMInboxDataSource::foreground(const QMHeader &record) const {
    // Red and blue as the rows have always been, kept readable on the list's rows in any look; other rows in
    // the list's own text colour.
    switch (quickmessage::intValue(record, qmkeys::messageType)) {
    case quickmessage::System:
        return readablecolors::readableOnBase(Qt::red);
    case quickmessage::MyPlaceInvitation:
        return readablecolors::readableOnBase(Qt::blue);
    default:
        return QVariant();
    }
}

QVariant QMInboxDataSource::font(const QMHeader &record) const {
    // A size of 0 or below, the default, falls back to the system font size.
    const qreal size = fontSize_ > 0 ? fontSize_ : systemfonts::systemFontSize();
    return quickmessage::boolValue(record, qmkeys::hasRead) ? systemfonts::systemFont(size)
                                                            : systemfonts::boldSystemFont(size);
}
