#pragma once

#include "media/Composition.h"
#include "media/PictureScaler.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <optional>

// The remote video of a call: up to three participants laid out by the layout number over the
// background. Layouts 0, 1 and 2 are for one, two and three participants and show the pictures of
// inputs A to C, which arrive upside down and are drawn turned upright; layouts 3 to 5 are the same
// places for inputs D to F, which arrive upright. One participant fills the view; two sit side by
// side; three sit two above and one centred below. Each picture keeps its shape (4:3 for camera
// frames) and is centred in its place. Set inputs and render on one thread at a time.
//
// A render into the surface it rendered last, with the same layout and background, draws only the
// places whose picture changed since: a new frame of one participant leaves the others' alone.
class VideoRemoteComposition final : public Composition {
public:
    static constexpr int kInputCount = 6; // A to F
    static constexpr int kSlotCount = 3;
    static constexpr int kLayoutCount = 6;

    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }
    std::optional<QColor> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor &color) { backgroundColor_ = color; }
    QImage image(int input) const;
    // input 0 to 5 is A to F; others are ignored.
    void setImage(int input, const QImage &image);

    void render(QImage &target, double time) override;

    // Where each participant's picture goes in a view of that size, slot 0 first.
    static QList<QRectF> slotRects(int index, const QSizeF &size);

private:
    // What the surface shows: inputs changed since are drawn again.
    struct Drawn {
        const uchar *surface = nullptr;
        QSize size;
        int index = -1;
        QColor background;
        bool operator==(const Drawn &) const = default;
    };

    int index_ = 0;
    std::optional<QColor> backgroundColor_;
    std::array<QImage, kInputCount> images_;
    std::array<bool, kInputCount> changed_{};
    Drawn drawn_;
    PictureScaler scaler_;
};
