/*
 * List model behind the gallery. refreshGallery rebuilds one item per user from the users source,
 * each starting on the fetch picture. data serves names, pictures, tool tips and the custom roles.
 * Pictures are pulled lazily: every itemAtIndex call, which data makes for each role asked, hands
 * the item the cache's large-picture record, and the item decodes and raises its version only when
 * those bytes differ from the ones it holds. The item vector is mutable so that const lookups can
 * do this.
 */
#include "community/windows/GalleryDirectoryDataSource.h"

#include "protocols/DirectoryUserRecords.h"
#include "session/ProfileKeys.h"

#include <QPixmap>
#include <QTextDocument>

GalleryDirectoryDataSource::GalleryDirectoryDataSource(DirectoryDataSource::UsersSource users,
                                                       LargeImageSource largeImages, QObject *parent)
    : QAbstractListModel(parent)
    , users_(std::move(users))
    , largeImages_(std::move(largeImages)) {}

void GalleryDirectoryDataSource::refreshGallery() {
    beginResetModel();
    galleryItems_.clear();
    // A null list leaves the gallery empty after the reset.
    if (const DirectoryUserListPtr users = users_()) {
        const QPixmap fetching = GalleryDirectoryDataItem::imageNamed(QStringLiteral("profile_fetch"));
        galleryItems_.reserve(std::size_t(users->size()));
        for (const QVariantMap &user : *users)
            galleryItems_.emplace_back(user.value(directoryusers::userID).toString(),
                                       user.value(directoryusers::name).toString(), fetching,
                                       user.value(directoryusers::comment).toString());
    }
    endResetModel();
}

GalleryDirectoryDataItem *GalleryDirectoryDataSource::getItemWithUserId(const QString &userId) {
    for (GalleryDirectoryDataItem &item : galleryItems_)
        if (item.uniqueId() == userId) return &item;
    return nullptr;
}

const GalleryDirectoryDataItem *GalleryDirectoryDataSource::getItemWithUserId(const QString &userId) const {
    // The const lookup reuses the non-const one; the item found is not changed.
    return const_cast<GalleryDirectoryDataSource *>(this)->getItemWithUserId(userId);
}

const GalleryDirectoryDataItem *GalleryDirectoryDataSource::itemAtIndex(int row) const {
    if (row < 0 || std::size_t(row) >= galleryItems_.size()) return nullptr;
    GalleryDirectoryDataItem &item = galleryItems_[std::size_t(row)];
    if (largeImages_)
        if (const std::optional<QVariantMap> large = largeImages_(item.uniqueId().toInt()))
            item.setWithProfileImage(large->value(profilekeys::largeImage).toByteArray());
    return &item;
}

void GalleryDirectoryDataSource::setProfileImage(const QString &userId,
                                                 const std::optional<QByteArray> &data) {
    // Every item with this ID is given the data, duplicates included.
    for (GalleryDirectoryDataItem &item : galleryItems_)
        if (item.uniqueId() == userId) item.setWithProfileImage(data);
}

void GalleryDirectoryDataSource::reloadAll() {
    if (galleryItems_.empty()) return;
    // Only the picture and version roles are named, so views repaint pictures without reading the
    // names again.
    emit dataChanged(index(0), index(int(galleryItems_.size()) - 1), {Qt::DecorationRole, ImageVersionRole});
}

int GalleryDirectoryDataSource::rowCount(const QModelIndex &parent) const {
    // A flat list: no row has children.
    if (parent.isValid()) return 0;
    return int(galleryItems_.size());
}

QVariant GalleryDirectoryDataSource::data(const QModelIndex &index, int role) const {
    const GalleryDirectoryDataItem *item = index.isValid() ? itemAtIndex(index.row()) : nullptr;
    if (!item) return {};
    switch (role) {
    case Qt::DisplayRole:
        return item->title();
    case Qt::DecorationRole:
        return item->galleryImage();
    case Qt::ToolTipRole:
        // Converted from plain text, so the comment's line breaks show and its markup is not read
        // as HTML.
        return item->subTitle().isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(item->subTitle()));
    case ImageVersionRole:
        return item->imageVersion();
    case UniqueIdRole:
        return item->uniqueId();
    case SubTitleRole:
        return item->subTitle();
    default:
        return {};
    }
}
