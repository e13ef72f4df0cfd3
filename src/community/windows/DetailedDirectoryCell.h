#pragma once

#include "community/windows/MemberPicture.h"

#include <QFontMetrics>
#include <QHash>
#include <QRect>
#include <QStyledItemDelegate>
#include <QVariantMap>
#include <functional>
#include <optional>

// Draws one profile card of the detailed member list from the row's directory user record and what the
// profile cache holds of the member: picture (or why there is none), state icon, name, age and gender,
// location, comment, rating and interests. Every text is drawn as plain text in the list's palette, and
// the texts get the room they need, up to the rating at the right. Each member's picture is decoded once
// per picture, not at every paint. Main thread only.
class DetailedDirectoryCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 75;
    // Pictures of this many members are kept decoded; more than a page or two are not drawn at once.
    static constexpr int kPicturesKept = 32;

    // The cache's text record and small-picture record of a member, each when cached.
    struct ProfileSource {
        std::function<std::optional<QVariantMap>(qint32 userID)> profile;
        std::function<std::optional<QVariantMap>(qint32 userID)> smallImage;
    };

    // Where the parts of a card go in a cell's frame, for the fonts of its texts (small and bold small).
    struct Layout {
        int lineHeight = 15;
        int height = kRowHeight;
        QRect name, ageGender, location, comment, overallRating, interests;
        QPoint icon, rating; // where the icon's and the rating picture's lower left corners go
    };
    struct Texts {
        QString name, ageGender, location, comment;
    };
    static Layout layout(const QRect &frame, const QFontMetrics &small, const QFontMetrics &bold,
                         const Texts &texts);

    explicit DetailedDirectoryCell(ProfileSource source, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The notice in place of the picture for a small-picture record: empty when the picture may show.
    static QString pictureMessage(const QVariantMap &smallImage);
    // Draws the card of record into frame (flipped coordinates, y down) in the palette's colours.
    void drawWithFrame(QPainter &painter, const QRect &frame, const QVariantMap &record, bool highlighted,
                       const QPalette &palette) const;

private:
    QImage pictureOf(qint32 userID, const QByteArray &bytes) const;

    ProfileSource source_;
    mutable QHash<qint32, MemberPicture> pictures_;
};
