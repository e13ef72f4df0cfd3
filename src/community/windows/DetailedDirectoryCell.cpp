/*
 * Draws the profile cards of the detailed member list. layout() works out where each text, the
 * state icon and the rating pictures go for a frame and the two fonts. sizeHint() calls it with
 * empty texts to get the row height, and paint() fills the selection and passes the row's UserRole
 * record to drawWithFrame(). drawWithFrame() gets the member's profile and small-picture records
 * through the ProfileSource callbacks, builds the texts, lays them out and paints inside a
 * save/restore pair. Decoded pictures are kept per member in pictures_, which is emptied in one go
 * once it holds kPicturesKept members.
 */
#include "community/windows/DetailedDirectoryCell.h"

#include "community/windows/DirectoryStateIcons.h"
#include "community/windows/ProfileUtilities.h"
#include "protocols/DirectoryUserRecords.h"
#include "session/ProfileKeys.h"
#include "ui/ReadableColors.h"
#include "ui/SystemFonts.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <algorithm>

namespace {
// The card's columns: texts start right of the picture (the name right of the icon), the rating sits
// at the right edge.
constexpr int kTextX = 94;
constexpr int kNameX = 113;
constexpr int kRatingWidth = 90;
constexpr int kEdge = 6;
constexpr int kGap = 8;

// An opaque grey whose red, green and blue all equal level, from 0 (black) to 1 (white).
QColor grey(double level) {
    return QColor::fromRgbF(float(level), float(level), float(level));
}

// Draws value on one line from the rect's top, cut with an ellipsis at the right when it is wider
// than the rect, so no text spills into its neighbour's column.
void text(QPainter &painter, const QRect &rect, const QString &value,
          Qt::Alignment alignment = Qt::AlignLeft) {
    const QString shown = painter.fontMetrics().elidedText(value, Qt::ElideRight, rect.width());
    painter.drawText(rect, int(alignment | Qt::AlignTop | Qt::TextSingleLine), shown);
}

// The width a text asks for, one pixel more than its advance; 0 for an empty text, which layout()
// reads as a part that needs no room.
int advance(const QFontMetrics &metrics, const QString &value) {
    return value.isEmpty() ? 0 : metrics.horizontalAdvance(value) + 1;
}

// Puts the comment in curly quotes; an empty comment stays empty, so advance() of it is 0 and the
// name may take the whole top line.
QString quoted(const QString &comment) {
    return comment.isEmpty() ? QString() : QStringLiteral("\u201c%1\u201d").arg(comment);
}
} // namespace

DetailedDirectoryCell::DetailedDirectoryCell(ProfileSource source, QObject *parent)
    : QStyledItemDelegate(parent)
    , source_(std::move(source)) {}

DetailedDirectoryCell::Layout DetailedDirectoryCell::layout(const QRect &frame, const QFontMetrics &small,
                                                            const QFontMetrics &bold, const Texts &texts) {
    Layout at;
    const int x = frame.x(), y = frame.y(), w = frame.width();
    // The line height is never under 15, so with the standard font ageY is y+24, locationY y+39,
    // interestsY y+54 and the height max(75, 54+15+6) = 75. With an 18-pixel line they become
    // y+27, y+45, y+63 and the height 63+18+6 = 87.
    at.lineHeight = std::max({15, small.height(), bold.height()});
    const int line = at.lineHeight;
    // Lines below the name, as the standard font spaces them (24, 39, 54), further apart for a larger one.
    const int ageY = y + 7 + line + 2;
    const int locationY = ageY + line;
    const int interestsY = locationY + line;
    at.height = std::max(kRowHeight, interestsY - y + line + kEdge);

    // The left texts take half the card, or what they need up to the rating column.
    const int ratingLeft = x + w - kRatingWidth - kEdge;
    const auto leftWidth = [&](int left, int needed) {
        // Width for a left text: the larger of what is left of half the card and what the text
        // needs, but never past the rating column and never below 0. For w = 400 and a text at 94
        // needing 150: max(200-94, 150) = 150, cap 400-90-6-94 = 210, result 150.
        return std::max(0, std::min(std::max(w / 2 - (left - x), needed), ratingLeft - left));
    };
    at.ageGender = QRect(x + kTextX, ageY, leftWidth(x + kTextX, advance(small, texts.ageGender)), line);
    at.location = QRect(x + kTextX, locationY, leftWidth(x + kTextX, advance(small, texts.location)), line);

    // The name and the comment share the top line: the name keeps at least half the card and takes what
    // the comment leaves; the comment is set against the right edge.
    const int lineRight = x + w - kEdge;
    // Example for w = 400 with a 120-wide quoted comment: room is 394-113 = 281, room minus the
    // comment and gap is 153, half the card minus kNameX is 87. A 200-wide name therefore gets 153
    // and the comment starts at max(113+153+8, 200) = 274 with width 120.
    const int room = std::max(0, lineRight - (x + kNameX));
    const int comment = advance(small, quoted(texts.comment));
    const int nameWidth = std::min(advance(bold, texts.name),
                                   std::max(w / 2 - kNameX, room - (comment > 0 ? comment + kGap : 0)));
    at.name = QRect(x + kNameX, y + 7, std::max(0, std::min(nameWidth, room)), line);
    // The comment never starts left of the card's middle, even when the name is short.
    const int commentLeft = std::max(at.name.right() + 1 + kGap, x + w / 2);
    at.comment = QRect(commentLeft, y + 7, std::max(0, lineRight - commentLeft), line);

    // Both rating parts hang from the right edge at fixed offsets; rating and icon are lower-left
    // corners, so the pixmaps are drawn their own height above them.
    at.overallRating = QRect(x + w - 70, ageY + 5, 64, line);
    at.rating = QPoint(x + w - kRatingWidth, locationY + 5);
    at.icon = QPoint(x + kTextX, ageY - 2);
    at.interests = QRect(x + kTextX, interestsY, std::max(0, w - (kTextX + kEdge)), line);
    return at;
}

// The height depends only on the font heights, so empty texts give the same row height that
// drawing a full record gets with the same two fonts.
QSize DetailedDirectoryCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    const QFontMetrics small(systemfonts::smallSystemFont());
    const QFontMetrics bold(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));
    return {option.rect.width(), layout(option.rect, small, bold, {}).height};
}

// The selection is filled before the card so the texts are drawn over it in the highlighted text
// colour.
void DetailedDirectoryCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const {
    const bool highlighted = option.state & QStyle::State_Selected;
    if (highlighted) painter->fillRect(option.rect, option.palette.highlight());
    drawWithFrame(*painter, option.rect, index.data(Qt::UserRole).toMap(), highlighted, option.palette);
}

QString DetailedDirectoryCell::pictureMessage(const QVariantMap &small) {
    // Checked in order, and the first false flag names the notice; a missing key reads as false.
    if (!small.value(profilekeys::enabled).toBool()) return tr("Profile Not\nEnabled");
    if (!small.value(profilekeys::reviewed).toBool()) return tr("Picture Not\nReviewed");
    if (!small.value(profilekeys::approved).toBool()) return tr("Picture Not\nApproved");
    return {};
}

// The entry for a member is made on first use and reused afterwards. When the hash already holds
// kPicturesKept members it is emptied whole before the new one goes in, so it never holds more
// than that.
QImage DetailedDirectoryCell::pictureOf(qint32 userID, const QByteArray &bytes) const {
    auto found = pictures_.find(userID);
    if (found == pictures_.end()) {
        // A long walk through the pages keeps only the pictures of late.
        if (pictures_.size() >= kPicturesKept) pictures_.clear();
        found = pictures_.insert(userID, MemberPicture(MemberPicture::kSmallSize, MemberPicture::kSmallSize));
    }
    return found->picture(bytes);
}

void DetailedDirectoryCell::drawWithFrame(QPainter &painter, const QRect &frame, const QVariantMap &record,
                                          bool highlighted, const QPalette &palette) const {
    // A record without a user ID draws nothing at all, not even the picture frame.
    if (!record.contains(directoryusers::userID)) return;
    const qint32 userID = record.value(directoryusers::userID).toInt();
    // A missing callback counts as nothing cached for the member.
    const std::optional<QVariantMap> profile = source_.profile ? source_.profile(userID) : std::nullopt;
    const std::optional<QVariantMap> small = source_.smallImage ? source_.smallImage(userID) : std::nullopt;
    const int x = frame.x(), y = frame.y();
    const QFont smallFont = systemfonts::smallSystemFont();
    const QFont boldFont = systemfonts::boldSystemFont(systemfonts::smallSystemFontSize());
    Texts texts{record.value(directoryusers::name).toString(), QString(),
                record.value(directoryusers::location).toString(),
                record.value(directoryusers::comment).toString()};
    // Age and gender show only when the profile has both keys; otherwise that line stays empty and
    // is not drawn.
    if (profile && profile->contains(profilekeys::age) && profile->contains(profilekeys::gender))
        texts.ageGender = ProfileUtilities::stringForAge(profile->value(profilekeys::age),
                                                         profile->value(profilekeys::gender));
    const Layout at = layout(frame, QFontMetrics(smallFont), QFontMetrics(boldFont), texts);
    painter.save();

    // Picture frame, then the picture or the reason there is none, on the frame's own light grey.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Antialiasing is off so the one-pixel outline falls on whole pixels around the grey fill.
    painter.fillRect(QRect(x + 6, y + 7, 81, 61), grey(0.95));
    painter.setPen(QPen(grey(0.5), 1));
    painter.drawRect(QRect(x + 6, y + 7, 80, 60));
    // With no small-picture record the frame stays empty. A picture that is allowed but does not
    // decode gets the No Photo notice instead.
    if (small) {
        QString message = pictureMessage(*small);
        if (message.isEmpty()) {
            const QImage picture = pictureOf(userID, small->value(profilekeys::smallImage).toByteArray());
            if (!picture.isNull())
                painter.drawImage(QRect(x + 7, y + 7, 80, 60), picture);
            else
                message = tr("No Photo");
        }
        if (!message.isEmpty()) {
            painter.setFont(smallFont);
            painter.setPen(Qt::black);
            painter.drawText(QRect(x + 9, y + 9, 76, 56), Qt::AlignCenter, message);
        }
    }

    const QPixmap icon = directorystateicons::icon(record);
    // Composited at a point of the flipped view: the picture ends there.
    if (!icon.isNull()) painter.drawPixmap(QPoint(at.icon.x(), at.icon.y() - icon.height()), icon);

    // The list's own text colours; a member hidden from the list is greyed, as far as it still reads.
    const bool hidden =
        record.contains(directoryusers::visible) && !record.value(directoryusers::visible).toBool();
    const QColor base = palette.color(QPalette::Base);
    painter.setPen(highlighted ? palette.color(QPalette::HighlightedText)
                   : hidden    ? readablecolors::readableOn(grey(0.5), base)
                               : palette.color(QPalette::Text));
    painter.setFont(boldFont);
    text(painter, at.name, texts.name);
    painter.setFont(smallFont);
    if (!texts.ageGender.isEmpty()) text(painter, at.ageGender, texts.ageGender);
    text(painter, at.location, texts.location);
    if (!texts.comment.isEmpty()) text(painter, at.comment, quoted(texts.comment), Qt::AlignRight);
    if (profile) {
        // The rating picture is drawn only when the profile has a rating level and the picture for
        // it is not null. The overall rating is written as a whole number in the user's locale.
        const QPixmap rating = ProfileUtilities::ratingImage(profile->value(profilekeys::ratingLevel));
        if (profile->contains(profilekeys::ratingLevel) && !rating.isNull())
            painter.drawPixmap(QPoint(at.rating.x(), at.rating.y() - rating.height()), rating);
        if (profile->contains(profilekeys::overallRating))
            text(painter, at.overallRating,
                 QLocale().toString(profile->value(profilekeys::overallRating).toLongLong()));
        const QString interests =
            ProfileUtilities::interestsArrayToString(profile->value(profilekeys::interests).toStringList());
        // The interests line shows only when the joined list is not empty.
        if (!interests.isEmpty()) text(painter, at.interests, tr("Interests: %1").arg(interests));
    }
    painter.restore();
}
