#pragma once

// How much the video libraries (capture, codecs, scaling) write to standard error: their notes with
// debugging on, nothing otherwise.
class CodecLog {
public:
    static void setVerbose(bool verbose);
};
