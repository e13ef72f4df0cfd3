/*
 * Opens the five libraries by the major version the program was built against, and binds each
 * function it calls into one CodecLibraries table. All of this happens once, in a function-local
 * static that C++ initialises once even when first reached from several threads, and a failed load
 * is not retried. load gives the table only when every library opened and every name resolved. The
 * log level is kept in s_logLevel so it can be set before loading and applied once the table is
 * published.
 */
#include "platform/video/CodecLibraries.h"

#include "platform/DynamicLibrary.h"
#include "platform/Log.h"

#include <array>
#include <atomic>

extern "C" {
#include <libavdevice/version.h>
#include <libavformat/version.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswscale/version.h>
}

namespace {

// -1 stands for no level asked for, so the libraries keep their own.
constexpr int kLibraryDefaultLevel = -1;
std::atomic<int> s_logLevel{kLibraryDefaultLevel};
std::atomic<const CodecLibraries *> s_loaded{nullptr};

// The versions the program was built against: another major version has another interface.
constexpr const char *kUtil = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char *kCodec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char *kScale = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
constexpr const char *kFormat = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char *kDevice = "libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR);

// The libraries stay open as long as this static object lives, which is as long as the function
// pointers into them are used.
struct Loaded {
    std::array<DynamicLibrary, 5> libraries{DynamicLibrary(kUtil), DynamicLibrary(kCodec),
                                            DynamicLibrary(kScale), DynamicLibrary(kFormat),
                                            DynamicLibrary(kDevice)};
    CodecLibraries functions;
    QString error;
    bool complete = false;

    Loaded() {
        // Only the first failure is kept as the reason, and resolving is not tried when any
        // library failed to open.
        for (const DynamicLibrary &library : libraries)
            if (!library.isOpen() && error.isEmpty()) error = library.errorText();
        complete = error.isEmpty() && resolveAll();
        if (complete) {
            // The table is published before the stored level is applied, so a level set before
            // loading reaches the libraries.
            s_loaded = &functions;
            CodecLibraries::setLogLevel(s_logLevel);
        } else {
            Log::line(
                QStringLiteral("The video and codec libraries are missing (no camera, video or wide-band "
                               "voice): %1")
                    .arg(error));
        }
    }

    template <class Function> bool bind(DynamicLibrary &library, const char *name, Function &function) {
        if (library.resolve(name, function)) return true;
        if (error.isEmpty()) error = library.errorText();
        return false;
    }

    bool resolveAll() {
        auto &[util, codec, scale, format, device] = libraries;
        CodecLibraries &f = functions;
        bool ok = true;
// The bind comes before && ok, so every name is still tried after a failure, while error keeps the
// first missing one.
#define ORVO_BIND(library, name) ok = bind(library, #name, f.name) && ok
        ORVO_BIND(util, av_log_set_level);
        ORVO_BIND(util, av_frame_alloc);
        ORVO_BIND(util, av_frame_free);
        ORVO_BIND(util, av_frame_unref);
        ORVO_BIND(util, av_frame_get_buffer);
        ORVO_BIND(util, av_dict_set);
        ORVO_BIND(util, av_dict_free);
        ORVO_BIND(util, av_buffer_alloc);
        ORVO_BIND(util, av_buffer_unref);
        ORVO_BIND(util, av_buffer_is_writable);
        ORVO_BIND(util, av_channel_layout_default);
        ORVO_BIND(util, av_version_info);
        ORVO_BIND(codec, avcodec_find_decoder);
        ORVO_BIND(codec, avcodec_find_encoder);
        ORVO_BIND(codec, avcodec_alloc_context3);
        ORVO_BIND(codec, avcodec_free_context);
        ORVO_BIND(codec, avcodec_open2);
        ORVO_BIND(codec, avcodec_parameters_to_context);
        ORVO_BIND(codec, avcodec_send_packet);
        ORVO_BIND(codec, avcodec_receive_frame);
        ORVO_BIND(codec, avcodec_flush_buffers);
        ORVO_BIND(codec, avcodec_send_frame);
        ORVO_BIND(codec, avcodec_receive_packet);
        ORVO_BIND(codec, av_packet_alloc);
        ORVO_BIND(codec, av_packet_free);
        ORVO_BIND(codec, av_packet_unref);
        ORVO_BIND(codec, av_new_packet);
        ORVO_BIND(scale, sws_getContext);
        ORVO_BIND(scale, sws_getCachedContext);
        ORVO_BIND(scale, sws_scale);
        ORVO_BIND(scale, sws_freeContext);
        ORVO_BIND(format, avformat_alloc_context);
        ORVO_BIND(format, avformat_free_context);
        ORVO_BIND(format, avformat_open_input);
        ORVO_BIND(format, avformat_close_input);
        ORVO_BIND(format, av_find_input_format);
        ORVO_BIND(format, av_find_best_stream);
        ORVO_BIND(format, av_read_frame);
        ORVO_BIND(device, avdevice_register_all);
#undef ORVO_BIND
        if (!ok) return false;
        // Capture devices are looked up by name (v4l2, lavfi), which needs them registered once.
        f.avdevice_register_all();
        return true;
    }
};

const Loaded &loaded() {
    static const Loaded libraries;
    return libraries;
}

} // namespace

const CodecLibraries *CodecLibraries::load() {
    const Loaded &libraries = loaded();
    // Null whenever complete is false, including on calls after the failure was logged.
    return libraries.complete ? &libraries.functions : nullptr;
}

QString CodecLibraries::loadError() {
    // Empty after a complete load, since complete requires an empty error.
    return loaded().error;
}

void CodecLibraries::setLogLevel(int level) {
    s_logLevel = level;
    const CodecLibraries *libraries = s_loaded;
    // Before loading, only the store happens and the constructor applies it later; the default
    // level is never passed on.
    if (libraries && level != kLibraryDefaultLevel) libraries->av_log_set_level(level);
}
