// Multipart bodies of web-service replies, read with their headers, transfer encodings and
// charsets.

#include "FuzzSupport.h"

#include "platform/MultipartParser.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzzsupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray entity = fuzzsupport::bytes(data, size);
    if (const auto parts = MultipartParser::parse(entity)) {
        for (const MultipartParser::Part &part : *parts)
            FUZZ_CHECK(part.isText ? part.bytes.isEmpty() : part.text.isEmpty());
    }
    return 0;
}
