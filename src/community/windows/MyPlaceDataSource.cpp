/*
 * Supplies the cells of a MyPlace room's member table. Each row is a participant record looked up
 * by row number, and each column is chosen by its identifier. The media columns show small icons
 * drawn in code. The state column shows an image resource named after the state letter. Text cells
 * show the record's value under the column's identifier, and the owner's row is set in bold.
 */
#include "community/windows/MyPlaceDataSource.h"

#include "community/windows/ChatRoomController.h"
#include "session/OnlineState.h"
#include "ui/ReadableColors.h"
#include "ui/SystemFonts.h"

#include <QColor>
#include <QPainter>

namespace {

namespace keys = chatparticipantkeys;

// Small pictures of the two media a member sends.
QPixmap mediaIcon(bool video) {
    // A transparent 14 by 12 pixmap, so the icon sits on any row's background.
    QPixmap icon(14, 12);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 60, 60));
    if (video) {
        // Video is a rounded body with a triangular lens to its right.
        painter.drawRoundedRect(QRectF(0.5, 2.5, 9, 7), 1.5, 1.5);
        const QPointF lens[] = {{9.5, 6}, {13.5, 3}, {13.5, 9}};
        painter.drawPolygon(lens, 3);
    } else {
        // Audio is a speaker box and cone with an arc for sound. drawArc counts in sixteenths of a
        // degree, so the arc runs from -60 to +60 degrees.
        painter.drawRect(QRectF(1, 4, 3, 4));
        const QPointF cone[] = {{4, 4}, {8, 1}, {8, 11}, {4, 8}};
        painter.drawPolygon(cone, 4);
        painter.setPen(QPen(QColor(60, 60, 60), 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(7, 3, 5, 6), -60 * 16, 120 * 16);
    }
    return icon;
}

} // namespace

// Identifiers and titles pair by position; only the name column gets a header title.
MyPlaceDataSource::MyPlaceDataSource(Records &participants)
    : ChatParticipantsDataSource(participants, {hasVideoColumn, hasAudioColumn, userStateColumn, nameColumn},
                                 {QString(), QString(), QString(), tr("Name")}) {}

std::unique_ptr<ChatParticipantsDataSource> MyPlaceDataSource::make(Records &participants) {
    return std::make_unique<MyPlaceDataSource>(participants);
}

QString MyPlaceDataSource::stateImageName(int code) {
    return QString::fromLatin1(onlinestate::imageNameForState(onlinestate::stateForLetter(code)));
}

QVariant MyPlaceDataSource::data(const QModelIndex &index, int role) const {
    const Record record = recordAt(index.row());
    // A row with no record gives no data for any role.
    if (!record) return {};
    const QString column = columnIdentifiers().value(index.column());
    switch (role) {
    case Qt::DecorationRole:
        if (column == hasVideoColumn && record->value(keys::hasVideo).toBool()) return mediaIcon(true);
        if (column == hasAudioColumn && record->value(keys::hasAudio).toBool()) return mediaIcon(false);
        if (column == userStateColumn && record->contains(keys::userState))
            return QPixmap(QStringLiteral(":/images/%1.png")
                               .arg(stateImageName(record->value(keys::userState).toInt())));
        return {};
    case Qt::AccessibleDescriptionRole:
        if (column == userStateColumn && record->contains(keys::userState))
            return stateImageName(record->value(keys::userState).toInt());
        return {};
    case Qt::DisplayRole:
        // Icon columns carry no text; any other column shows the record's value under that
        // identifier.
        if (column == hasVideoColumn || column == hasAudioColumn || column == userStateColumn) return {};
        return record->value(column);
    case Qt::ForegroundRole:
        // The private receiver's red, kept readable on the list's rows in any look; other rows in the list's
        // own text colour (black on a light one), which reads on its own background.
        return record->value(keys::privateReceiver).toBool()
                   ? QVariant(readablecolors::readableOnBase(Qt::red))
                   : QVariant();
    case Qt::FontRole: {
        // A size of 0 or less keeps the system font's default size.
        QFont font = fontSize_ > 0 ? systemfonts::systemFont(fontSize_) : systemfonts::systemFont();
        font.setBold(record->value(keys::isOwner).toBool());
        return font;
    }
    default:
        return {};
    }
}
