#pragma once

#include "support/EventWait.h"
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Test helpers: moving RGB pictures, and the ffmpeg, ffprobe and djpeg command lines.
namespace videotools {

// A 24-bit RGB picture: colour bars with a white square that moves with the frame number.
inline std::vector<std::uint8_t> movingPicture(int frame, int width = 320, int height = 240) {
    static const std::uint8_t bars[6][3] = {{230, 20, 20},  {20, 200, 30},  {30, 40, 220},
                                            {220, 220, 20}, {20, 210, 210}, {200, 30, 200}};
    std::vector<std::uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
    const int square = (frame * 7) % (width - 40);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t *p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            const bool inSquare = x >= square && x < square + 40 && y >= 100 && y < 140;
            for (int c = 0; c < 3; ++c)
                p[c] = inSquare ? 255 : bars[x * 6 / width][c];
        }
    return rgb;
}

// Runs a tool; its standard output, or nothing when it failed.
inline QByteArray run(const QString &program, const QStringList &arguments, bool *ok = nullptr,
                      const QByteArray &input = {}) {
    QProcess process;
    process.start(program, arguments);
    bool done = process.waitForStarted(kEventWaitMs);
    if (done && !input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    done = done && process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
    if (ok) *ok = done;
    return done ? process.readAllStandardOutput() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The mean difference per colour byte of two pictures of the same size; 255 when the sizes differ.
inline double meanDifference(const std::uint8_t *a, const std::uint8_t *b, std::size_t bytes) {
    if (!a || !b || bytes == 0) return 255;
    double total = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        total += std::abs(int(a[i]) - int(b[i]));
    return total / double(bytes);
}

} // namespace videotools
