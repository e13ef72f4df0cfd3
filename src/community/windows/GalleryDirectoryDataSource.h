#pragma once

#include "community/windows/DirectoryDataSource.h"
#include "community/windows/GalleryDirectoryDataItem.h"

#include <QAbstractListModel>
#include <vector>

// The gallery of member pictures: one item per member of the session's list, in list order. An item
// shows the fetch picture until the member's large picture is in the profile cache, then that picture,
// decoded once per picture the cache holds, never while the views draw it again. Main thread only.
class GalleryDirectoryDataSource : public QAbstractListModel {
    Q_OBJECT
public:
    // The cache's large-picture record of a member, when cached.
    using LargeImageSource = std::function<std::optional<QVariantMap>(qint32 userID)>;
    enum Role { ImageVersionRole = Qt::UserRole + 1, UniqueIdRole, SubTitleRole };

    GalleryDirectoryDataSource(DirectoryDataSource::UsersSource users, LargeImageSource largeImages,
                               QObject *parent = nullptr);

    // Makes the items again from the session's list.
    void refreshGallery();
    const GalleryDirectoryDataItem *getItemWithUserId(const QString &userId) const;
    GalleryDirectoryDataItem *getItemWithUserId(const QString &userId);
    // The item at a row, its picture taken from the cache first when the cache holds a new one.
    const GalleryDirectoryDataItem *itemAtIndex(int row) const;
    // Gives an item the arrived picture and tells the views.
    void setProfileImage(const QString &userId, const std::optional<QByteArray> &data);
    // The views redraw every item.
    void reloadAll();

    int rowCount(const QModelIndex &parent = {}) const override;
    // Display: the name; Decoration: the picture; ToolTip: the comment.
    QVariant data(const QModelIndex &index, int role) const override;

private:
    DirectoryDataSource::UsersSource users_;
    LargeImageSource largeImages_;
    mutable std::vector<GalleryDirectoryDataItem> galleryItems_;
};
