/*
 * Writes the clip into a temporary folder, has sox convert it to raw signed 16-bit samples beside
 * it, and reads those back as a vector; a failed write, a run that reports failure, or an
 * unreadable output gives no samples.
 */
#pragma once

#include "support/SoundServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

// Test helper: a GSM clip as sox reads it, 8 kHz 16-bit samples; none when sox refuses it.
inline std::optional<std::vector<int16_t>> decodeWithSox(const QByteArray &clip) {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("clip.gsm")));
    // A short write counts as failure, so sox never reads a truncated clip.
    if (!file.open(QIODevice::WriteOnly) || file.write(clip) != clip.size()) return std::nullopt;
    file.close();
    const QString raw = folder.filePath(QStringLiteral("clip.raw"));
    bool ok = false;
    soundserver::run({QStringLiteral("sox"), QStringLiteral("-t"), QStringLiteral("gsm"), file.fileName(),
                      QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                      QStringLiteral("signed-integer"), QStringLiteral("-b"), QStringLiteral("16"), raw},
                     &ok);
    QFile decoded(raw);
    if (!ok || !decoded.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = decoded.readAll();
    // An odd trailing byte is dropped: 9 bytes give 4 samples, and only 8 bytes are copied.
    std::vector<int16_t> samples(size_t(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}
