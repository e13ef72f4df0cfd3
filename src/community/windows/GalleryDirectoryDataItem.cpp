/*
 * Holds one gallery member's identity, texts and picture, turning profile-picture bytes into the
 * shown pixmap through a MemberPicture and falling back to named pictures from the resources.
 */
#include "community/windows/GalleryDirectoryDataItem.h"

#include <QHash>
#include <QUuid>

GalleryDirectoryDataItem::GalleryDirectoryDataItem(const QString &userId, const QString &displayName,
                                                   const QPixmap &image, const QString &comment)
    : uid_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , uniqueId_(userId)
    , title_(displayName)
    , subTitle_(comment)
    , galleryImage_(image) {}

void GalleryDirectoryDataItem::setImage(const QPixmap &image) {
    galleryImage_ = image;
    // The version rises on every picture set, so a view that compares ImageVersionRole sees that a
    // new picture arrived.
    ++imageVersion_;
}

bool GalleryDirectoryDataItem::showsProfileImage(const QByteArray &data) const {
    return profileImage_.holds(data);
}

void GalleryDirectoryDataItem::setWithProfileImage(const std::optional<QByteArray> &data) {
    if (!data) {
        profileImage_.clear();
        setImage(imageNamed(QStringLiteral("profile_holder")));
        return;
    }
    // These bytes are the ones decoded last, so the picture and its version stay as they are.
    if (profileImage_.holds(*data)) return;
    const QImage &picture = profileImage_.picture(*data);
    setImage(picture.isNull() ? imageNamed(QStringLiteral("profile_holder")) : QPixmap::fromImage(picture));
}

QPixmap GalleryDirectoryDataItem::imageNamed(const QString &name) {
    // Each resource picture is loaded once per name; a missing resource gives a null pixmap, which
    // is cached as well.
    static QHash<QString, QPixmap> cache;
    if (auto found = cache.constFind(name); found != cache.constEnd()) return *found;
    const QPixmap image(QStringLiteral(":/images/%1.png").arg(name));
    cache.insert(name, image);
    return image;
}
