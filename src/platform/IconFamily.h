#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

// An icon family: the contents of an icon (.icns) file, checked with libicns.
class IconFamily {
public:
    // Icon files larger than this are not taken.
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
    // The sides of the pictures a family is made of.
    static constexpr int kSizes[] = {16, 32, 48, 128};

    // The family a file holds, as it is; none when the file cannot be read or holds no icon.
    static std::optional<IconFamily> fromFile(const QString &path);
    // A family of 32-bit pictures with 8-bit masks made of the square pictures of the family's sizes
    // (other pictures are left out); none when none is left or libicns is missing.
    static std::optional<IconFamily> fromImages(const QList<QImage> &images);

    QByteArray data() const { return data_; }
    // Written to a file beside the path and renamed over it, so a failed write leaves the old file as it was.
    bool writeToFile(const QString &path) const;

private:
    explicit IconFamily(QByteArray data)
        : data_(std::move(data)) {}

    QByteArray data_;
};
