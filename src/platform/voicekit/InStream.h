#pragma once

namespace voicekit {

// PCM the kit pulls from the program (16 kHz, 16-bit, mono, host byte order).
class InStream {
public:
    virtual ~InStream() = default;
    // Fills at most length bytes; answers how many were delivered.
    virtual int Read(void *buffer, int length) = 0;
    virtual int Rewind() { return 0; }
};

} // namespace voicekit
