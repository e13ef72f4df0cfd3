#pragma once

#include "community/windows/MemberPicture.h"

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <optional>

// One member in the gallery: the identity the view keys it by, the member's ID, name and comment, and the
// decoded picture with a version that rises with every new picture. The member's large picture is decoded
// once for each new picture given, whatever size it claims, and no larger than the gallery shows it.
class GalleryDirectoryDataItem {
public:
    GalleryDirectoryDataItem(const QString &userId, const QString &displayName, const QPixmap &image,
                             const QString &comment);

    const QString &uid() const { return uid_; }
    const QString &uniqueId() const { return uniqueId_; }
    const QString &title() const { return title_; }
    const QString &subTitle() const { return subTitle_; }
    const QPixmap &galleryImage() const { return galleryImage_; }
    int imageVersion() const { return imageVersion_; }

    void setImage(const QPixmap &image);
    // The large picture's data decoded, or the holder picture for none or data that does not decode. The
    // picture shown already changes nothing.
    void setWithProfileImage(const std::optional<QByteArray> &data);
    // Whether the item shows the picture of these bytes (or their holder picture).
    bool showsProfileImage(const QByteArray &data) const;

    static QPixmap imageNamed(const QString &name);

private:
    QString uid_;
    QString uniqueId_;
    QString title_;
    QString subTitle_;
    QPixmap galleryImage_;
    int imageVersion_ = 1;
    MemberPicture profileImage_{MemberPicture::kLargeSize, MemberPicture::kLargeSize};
};
