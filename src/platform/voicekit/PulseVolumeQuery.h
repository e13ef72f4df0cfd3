#pragma once

#include "platform/voicekit/PulseConnection.h"

#include <pulse/pulseaudio.h>

namespace voicekit {

// The volume of one sink or source, filled by volumeCallback while a PulseConnection waits.
struct VolumeQuery {
    PulseConnection *connection;
    pa_cvolume volume{};
    bool found = false;
};

// Info callback of pa_context_get_{sink,source}_info_*: keeps the volume, wakes the waiter at the end.
template <typename Info> void volumeCallback(pa_context *, const Info *info, int eol, void *userdata) {
    auto *q = static_cast<VolumeQuery *>(userdata);
    if (eol == 0 && info) {
        q->volume = info->volume;
        q->found = true;
    }
    if (eol != 0) q->connection->signal();
}

// Completion callback of a volume change; userdata is the PulseConnection that waits.
inline void successCallback(pa_context *, int, void *userdata) {
    static_cast<PulseConnection *>(userdata)->signal();
}

} // namespace voicekit
