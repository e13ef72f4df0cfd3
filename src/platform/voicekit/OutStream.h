#pragma once

namespace voicekit {

// PCM the kit pushes to the program (16 kHz, 16-bit, mono, host byte order).
class OutStream {
public:
    virtual ~OutStream() = default;
    virtual bool Write(const void *data, int length) = 0;
    virtual int Rewind() { return -1; }
};

} // namespace voicekit
