#pragma once

#include <QByteArray>
#include <optional>

// A speech codec that turns 8 kHz 16-bit mono PCM (host byte order) into fixed-size compressed units and
// back. This base codes nothing: every operation answers 0, false or empty, so a codec that failed to
// make its state can stand in without a check at every call.
class OrvoAudioCodec {
public:
    virtual ~OrvoAudioCodec() = default;
    OrvoAudioCodec() = default;
    OrvoAudioCodec(const OrvoAudioCodec &) = delete;
    OrvoAudioCodec &operator=(const OrvoAudioCodec &) = delete;

    // Bytes of PCM in one unit, and of the unit compressed.
    virtual int uncompressedUnitSizeInBytes() const { return 0; }
    virtual int compressedUnitSizeInBytes() const { return 0; }
    // n units from source (PCM) into destination (compressed); both must hold n whole units.
    virtual bool encodeBytes(const char *source, char *destination, int units) {
        (void)source;
        (void)destination;
        (void)units;
        return false;
    }
    // n units from source (compressed) into destination (PCM); false at the first unit the decoder
    // rejects, the units before it already written.
    virtual bool decodeBytes(const char *source, char *destination, int units) {
        (void)source;
        (void)destination;
        (void)units;
        return false;
    }
    // Whole units only; a trailing part is ignored. Decoding answers none when the codec cannot decode
    // (this base); a codec may answer a rejected unit as silence instead.
    virtual QByteArray encodeData(const QByteArray &pcm) {
        (void)pcm;
        return {};
    }
    virtual std::optional<QByteArray> decodeData(const QByteArray &compressed) {
        (void)compressed;
        return std::nullopt;
    }
};
