/*
 * Maps debugging on to the libraries' informational level, and off to silence.
 */
#include "platform/video/CodecLog.h"

#include "platform/video/CodecLibraries.h"

void CodecLog::setVerbose(bool verbose) {
    CodecLibraries::setLogLevel(verbose ? AV_LOG_INFO : AV_LOG_QUIET);
}
