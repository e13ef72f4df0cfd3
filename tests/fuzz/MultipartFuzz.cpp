// Multipart bodies of web-service replies, read with their headers, transfer encodings and
// charsets, whole and cut after their first two parts, and with their texts read to a few bytes.

#include "FuzzSupport.h"

#include "platform/MultipartParser.h"

#include <limits>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzzsupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray entity = fuzzsupport::bytes(data, size);
    for (const qsizetype most : {qsizetype(2), std::numeric_limits<qsizetype>::max()}) {
        const auto parts = MultipartParser::parse(entity, most);
        if (!parts) continue;
        FUZZ_CHECK(parts->size() <= most);
        for (const MultipartParser::Part &part : *parts)
            FUZZ_CHECK(part.isText ? part.bytes.isEmpty() : part.text.isEmpty());
    }
    constexpr qsizetype kFewBytes = 7;
    const auto everyPart = [](const std::optional<QByteArray> &) { return MultipartParser::Choice::Build; };
    if (const auto cut = MultipartParser::read(entity, everyPart, kFewBytes)) {
        for (const MultipartParser::Part &part : cut->parts)
            FUZZ_CHECK(part.text.size() <= 2 * kFewBytes);
    }
    return 0;
}
