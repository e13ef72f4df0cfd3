#pragma once

#include <QStyledItemDelegate>
#include <QVariantMap>
#include <functional>
#include <optional>

// Draws one profile card of the detailed member list from the row's directory user record and what the
// profile cache holds of the member: picture (or why there is none), state icon, name, age and gender,
// location, comment, rating and interests. Every text is drawn as plain text. Main thread only.
class DetailedDirectoryCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 75;

    // The cache's text record and small-picture record of a member, each when cached.
    struct ProfileSource {
        std::function<std::optional<QVariantMap>(qint32 userID)> profile;
        std::function<std::optional<QVariantMap>(qint32 userID)> smallImage;
    };

    explicit DetailedDirectoryCell(ProfileSource source, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The notice in place of the picture for a small-picture record: empty when the picture may show.
    static QString pictureMessage(const QVariantMap &smallImage);
    // Draws the card of record into frame (flipped coordinates, y down).
    void drawWithFrame(QPainter &painter, const QRect &frame, const QVariantMap &record,
                       bool highlighted) const;

private:
    ProfileSource source_;
};
