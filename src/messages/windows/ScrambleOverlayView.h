#pragma once

#include <QImage>
#include <QWidget>

// Random coloured dots laid over a quick message's picture: at level L (0 to 10) about L tenths of
// the pixels are covered, and a caption at the top tells the level. The noise is made once per level
// change and kept for every redraw, so moving the level away and back shows new dots. Main thread only.
class ScrambleOverlayView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLevel = 10;

    explicit ScrambleOverlayView(QWidget *parent = nullptr);

    int scrambleLevel() const { return scrambleLevel_; }
    // Not clamped: a level above 10 draws like 10, one below 1 draws nothing. An equal level keeps the
    // dots.
    void setScrambleLevel(int level);
    // One step more (up to 10) or less (down to 0).
    void blur();
    void sharpen();

    // The caption over a picture at this level ("Scramble = 30%").
    static QString caption(int level);
    // A new noise picture of that size: each pixel's colour from three random values, opaque when a
    // fourth one modulo 10 is below the level, else transparent.
    static QImage scrambleImage(QSize size, int level);
    // The noise now cached; null until the first drawing after a change.
    const QImage &noiseImage() const { return image_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage image_;
    int scrambleLevel_ = 0;
};
