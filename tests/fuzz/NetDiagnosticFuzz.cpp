// Bytes from a diagnostic server, framed and read as the connectivity test's client reads its socket:
// every message is cut off in one piece and its payload read by the reader of its command. The stream
// never grows past its bound without a message end.

#include "FuzzSupport.h"

#include "protocols/NetDiagnosticMessageReader.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzzsupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = fuzzsupport::bytes(data, size);
    NetDiagnosticMessageReader reader;
    // In reads of up to 61 bytes, as a socket may deliver them.
    for (qsizetype at = 0; at < input.size(); at += 61) {
        reader.append(input.mid(at, 61));
        while (auto message = reader.next()) {
            FUZZ_CHECK(message->command.size() == 3);
            FUZZ_CHECK(!message->payload.contains("\r\n\r\n"));
            if (message->command == "BSY") {
                if (const auto redirect = NetDiagnosticMessageReader::readBusy(message->payload))
                    FUZZ_CHECK(!redirect->address.isEmpty());
            } else if (message->command == "PTT") {
                (void)NetDiagnosticMessageReader::readPortsToTest(message->payload);
            } else {
                (void)NetDiagnosticMessageReader::readPort(message->payload);
            }
        }
        if (reader.overflowed()) return 0; // the client closes the link here
    }
    return 0;
}
