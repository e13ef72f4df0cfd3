/*
 * Holds the kit's fixed table of four codecs and answers lookups on it by index, name and payload
 * type. validateSendCodec checks a requested send codec field by field against the table entry of
 * the same name. It returns the error code of the first check that fails.
 */
#include "platform/voicekit/CodecList.h"

#include "platform/voicekit/VoiceKitErrors.h"

#include <array>
#include <cstring>

namespace voicekit {

namespace {
constexpr CodecInst make(int pltype, const char *name, int freq, int pacsize, int rate) {
    CodecInst c{};
    c.pltype = pltype;
    // Copies at most 31 characters, so a table name always ends with a zero byte.
    for (int i = 0; name[i] && i < 31; ++i)
        c.plname[i] = name[i];
    c.plfreq = freq;
    c.pacsize = pacsize;
    c.channels = 1;
    c.rate = rate;
    return c;
}

// Packet sizes are 20 ms by default; L16 takes the first dynamic payload type.
const std::array<CodecInst, 4> kCodecs = {
    make(0, "PCMU", 8000, 160, 64000),
    make(8, "PCMA", 8000, 160, 64000),
    make(9, "G722", 16000, 320, 64000),
    make(96, "L16", 16000, 320, 256000),
};

// Whole 10 ms frames, up to 60 ms a packet.
bool validPacketSize(const CodecInst &c) {
    // For example 8000 Hz gives 80 samples per 10 ms, so PCMU's 160 is two whole frames and
    // passes, while 500 fails and 480 is the largest allowed.
    const int perFrame = c.plfreq / 100;
    return perFrame > 0 && c.pacsize > 0 && c.pacsize % perFrame == 0 && c.pacsize / perFrame <= 6;
}
} // namespace

std::string_view CodecList::name(const CodecInst &codec) {
    // strnlen stops at the field's end when no zero byte is there.
    return std::string_view(codec.plname, strnlen(codec.plname, sizeof codec.plname));
}

int CodecList::count() {
    return static_cast<int>(kCodecs.size());
}

std::optional<CodecInst> CodecList::at(int index) {
    if (index < 0 || index >= count()) return std::nullopt;
    return kCodecs[static_cast<size_t>(index)];
}

std::optional<CodecInst> CodecList::findByName(std::string_view wanted) {
    for (const auto &c : kCodecs)
        if (name(c) == wanted) return c;
    return std::nullopt;
}

std::optional<CodecInst> CodecList::findByPayloadType(int pltype) {
    for (const auto &c : kCodecs)
        if (c.pltype == pltype) return c;
    return std::nullopt;
}

const CodecInst &CodecList::defaultSendCodec() {
    return kCodecs[0];
}

int CodecList::validateSendCodec(const CodecInst &codec) {
    const auto known = findByName(name(codec));
    if (!known) return errors::kInvalidPayloadName;
    // Static payload types are fixed; L16 may take any dynamic type the peers agreed on.
    const bool dynamic = known->pltype >= 96;
    // For example L16 with payload type 100 passes, while PCMA must carry exactly 8.
    if (dynamic ? (codec.pltype < 96 || codec.pltype > 127) : codec.pltype != known->pltype)
        return errors::kInvalidPayloadType;
    if (codec.plfreq != known->plfreq) return errors::kInvalidFrequency;
    if (codec.channels != 1) return errors::kInvalidChannels;
    if (!validPacketSize(codec)) return errors::kInvalidPacketSize;
    if (codec.rate != known->rate) return errors::kInvalidRate;
    return errors::kNone;
}

} // namespace voicekit
