#include "platform/video/CodecLog.h"

extern "C" {
#include <libavutil/log.h>
}

void CodecLog::setVerbose(bool verbose) {
    av_log_set_level(verbose ? AV_LOG_INFO : AV_LOG_QUIET);
}
