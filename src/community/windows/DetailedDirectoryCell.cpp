#include "community/windows/DetailedDirectoryCell.h"

#include "community/windows/DirectoryStateIcons.h"
#include "community/windows/ProfileUtilities.h"
#include "protocols/DirectoryUserRecords.h"
#include "session/ProfileKeys.h"
#include "ui/SystemFonts.h"

#include <QImage>
#include <QLocale>
#include <QPainter>

namespace {
QColor grey(double level) {
    return QColor::fromRgbF(float(level), float(level), float(level));
}

void text(QPainter &painter, const QRectF &rect, const QString &value,
          Qt::Alignment alignment = Qt::AlignLeft) {
    const QString shown = painter.fontMetrics().elidedText(value, Qt::ElideRight, int(rect.width()));
    painter.drawText(rect, int(alignment | Qt::AlignTop | Qt::TextSingleLine), shown);
}
} // namespace

DetailedDirectoryCell::DetailedDirectoryCell(ProfileSource source, QObject *parent)
    : QStyledItemDelegate(parent)
    , source_(std::move(source)) {}

QSize DetailedDirectoryCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    return {option.rect.width(), kRowHeight};
}

void DetailedDirectoryCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const {
    const bool highlighted = option.state & QStyle::State_Selected;
    if (highlighted) painter->fillRect(option.rect, option.palette.highlight());
    drawWithFrame(*painter, option.rect, index.data(Qt::UserRole).toMap(), highlighted);
}

QString DetailedDirectoryCell::pictureMessage(const QVariantMap &small) {
    if (!small.value(profilekeys::enabled).toBool()) return tr("Profile Not\nEnabled");
    if (!small.value(profilekeys::reviewed).toBool()) return tr("Picture Not\nReviewed");
    if (!small.value(profilekeys::approved).toBool()) return tr("Picture Not\nApproved");
    return {};
}

void DetailedDirectoryCell::drawWithFrame(QPainter &painter, const QRect &frame, const QVariantMap &record,
                                          bool highlighted) const {
    if (!record.contains(directoryusers::userID)) return;
    const qint32 userID = record.value(directoryusers::userID).toInt();
    const std::optional<QVariantMap> profile = source_.profile ? source_.profile(userID) : std::nullopt;
    const std::optional<QVariantMap> small = source_.smallImage ? source_.smallImage(userID) : std::nullopt;
    const int x = frame.x(), y = frame.y(), w = frame.width();
    painter.save();

    // Picture frame, then the picture or the reason there is none.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(x + 6, y + 7, 81, 61), grey(0.95));
    painter.setPen(QPen(grey(0.5), 1));
    painter.drawRect(QRect(x + 6, y + 7, 80, 60));
    if (small) {
        QString message = pictureMessage(*small);
        if (message.isEmpty()) {
            QImage picture;
            if (picture.loadFromData(small->value(profilekeys::smallImage).toByteArray()))
                painter.drawImage(QRect(x + 7, y + 7, 80, 60), picture);
            else
                message = tr("No Photo");
        }
        if (!message.isEmpty()) {
            painter.setFont(systemfonts::smallSystemFont());
            painter.setPen(Qt::black);
            painter.drawText(QRect(x + 9, y + 9, 76, 56), Qt::AlignCenter, message);
        }
    }

    const QPixmap icon = directorystateicons::icon(record);
    // Composited at a point of the flipped view: the picture ends there.
    if (!icon.isNull()) painter.drawPixmap(QPoint(x + 94, y + 22 - icon.height()), icon);

    const bool hidden =
        record.contains(directoryusers::visible) && !record.value(directoryusers::visible).toBool();
    painter.setPen(highlighted ? QColor(Qt::white) : hidden ? grey(0.5) : QColor(Qt::black));
    const QFont small_ = systemfonts::smallSystemFont();
    painter.setFont(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));
    text(painter, QRectF(x + 113, y + 7, w - (w / 2.0 + 113), 15),
         record.value(directoryusers::name).toString());
    painter.setFont(small_);
    if (profile && profile->contains(profilekeys::age) && profile->contains(profilekeys::gender))
        text(painter, QRectF(x + 94, y + 24, w - (w / 2.0 + 94), 15),
             ProfileUtilities::stringForAge(profile->value(profilekeys::age),
                                            profile->value(profilekeys::gender)));
    text(painter, QRectF(x + 94, y + 39, w - (w / 2.0 + 94), 15),
         record.value(directoryusers::location).toString());
    const QString comment = record.value(directoryusers::comment).toString();
    if (!comment.isEmpty())
        text(painter, QRectF(x + w / 2.0, y + 7, w - (w / 2.0 + 6), 15),
             QStringLiteral("\u201c%1\u201d").arg(comment), Qt::AlignRight);
    if (profile) {
        const QPixmap rating = ProfileUtilities::ratingImage(profile->value(profilekeys::ratingLevel));
        if (profile->contains(profilekeys::ratingLevel) && !rating.isNull())
            painter.drawPixmap(QPoint(x + w - 90, y + 44 - rating.height()), rating);
        if (profile->contains(profilekeys::overallRating))
            text(painter, QRectF(x + w - 70, y + 29, 64, 15),
                 QLocale().toString(profile->value(profilekeys::overallRating).toLongLong()));
        const QString interests =
            ProfileUtilities::interestsArrayToString(profile->value(profilekeys::interests).toStringList());
        if (!interests.isEmpty())
            text(painter, QRectF(x + 94, y + 54, w - 100, 15), tr("Interests: %1").arg(interests));
    }
    painter.restore();
}
