#include "community/windows/MemberPicture.h"

MemberPicture::MemberPicture(QSize madeAt, QSize shownAt)
    : bounds_(PictureReader::memberPicture(madeAt, shownAt))
    , shownAt_(shownAt) {}

bool MemberPicture::holds(const QByteArray &bytes) const {
    if (!read_ || bytes.size() != bytes_.size()) return false;
    // The cache hands out the bytes it holds, so the same picture mostly comes at the same address.
    return bytes.constData() == bytes_.constData() || bytes == bytes_;
}

const QImage &MemberPicture::picture(const QByteArray &bytes) {
    if (holds(bytes)) return image_;
    bytes_ = bytes;
    read_ = true;
    image_ = PictureReader::decode(bytes, bounds_);
    // The reader shrinks a JPEG by whole steps only; what is still larger is brought down once, here.
    if (!image_.isNull() && (image_.width() > shownAt_.width() || image_.height() > shownAt_.height()))
        image_ = image_.scaled(shownAt_, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image_;
}

void MemberPicture::clear() {
    bytes_ = QByteArray();
    image_ = QImage();
    read_ = false;
}
