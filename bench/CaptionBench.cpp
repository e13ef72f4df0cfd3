// A camera frame's way into the frame buffer with the member's text caption drawn in (conversion,
// placement and caption), beside the bare libswscale conversion of the same frame into the same layout.
// The frame is one the lavfi test pattern delivered through the camera source.

#include "media/TextCaption.h"
#include "media/VideoDigitizer.h"
#include "platform/UserDefaults.h"
#include "platform/video/CameraSource.h"

#include "BenchApplication.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

struct FrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// One frame of the test pattern, as the camera delivers it.
FramePtr cameraFrame() {
    auto camera = CameraSource::openTestPattern();
    FramePtr frame;
    if (!camera || camera->start(QSize(320, 240), 15) != 0) return frame;
    QElapsedTimer waited;
    waited.start();
    while (!frame && waited.elapsed() < 5000)
        camera->idle([&frame](const AVFrame &delivered) { frame.reset(av_frame_clone(&delivered)); });
    return frame;
}

// The caption a member starts with, turned on.
std::shared_ptr<TextCaption> memberCaption() {
    auto caption = std::make_shared<TextCaption>();
    caption->setText(QStringLiteral("I like Orvo VideoChat!"));
    caption->setForegroundColor(Color{1, 1, 1, 1});
    caption->setBackgroundColor(Color{0, 0, 1, 0.6});
    return caption;
}

void BM_FrameWithCaption(benchmark::State &state) {
    ensureBenchApplication<QGuiApplication>("CaptionBench");
    const FramePtr frame = cameraFrame();
    if (!frame) {
        state.SkipWithError("the test pattern gave no frame");
        return;
    }
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    defaults.setBool(true, QStringLiteral("videoCaptureEnabled"));
    auto digitizer = VideoDigitizer::create([] { return CameraSource::openTestPattern(); }, defaults);
    digitizer->shutdownTimers();
    digitizer->configWithSize(VideoDigitizer::kDefaultSize, VideoDigitizer::Fill);
    digitizer->setTextCaption(memberCaption());
    digitizer->dataProc(*frame); // the caption is laid out once, at its first frame
    for (auto _ : state) {
        digitizer->dataProc(*frame);
        benchmark::DoNotOptimize(digitizer->finalGWorld().baseAddr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameWithCaption)->Unit(benchmark::kMicrosecond);

void BM_BareConversion(benchmark::State &state) {
    ensureBenchApplication<QGuiApplication>("CaptionBench");
    const FramePtr frame = cameraFrame();
    if (!frame) {
        state.SkipWithError("the test pattern gave no frame");
        return;
    }
    std::vector<std::uint8_t> buffer(320 * 240 * 4);
    SwsContext *context = nullptr;
    for (auto _ : state) {
        context =
            sws_getCachedContext(context, frame->width, frame->height, AVPixelFormat(frame->format), 320, 240,
                                 AV_PIX_FMT_ARGB, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        std::uint8_t *planes[4] = {buffer.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {320 * 4, 0, 0, 0};
        sws_scale(context, frame->data, frame->linesize, 0, frame->height, planes, strides);
        benchmark::DoNotOptimize(buffer.data());
    }
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareConversion)->Unit(benchmark::kMicrosecond);

} // namespace
