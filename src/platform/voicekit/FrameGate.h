#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace voicekit {

// Lets a control thread wait out the frame a sound thread is working on, without the sound thread
// ever waiting for anybody. The sound thread wraps each frame in a Frame; the control thread first
// unpublishes what the frames must no longer touch (an atomic pointer set to null), then calls
// waitOut(): once it returns, no frame that could have seen the old value still runs.
// One sound thread per gate.
class FrameGate {
public:
    class Frame {
    public:
        explicit Frame(FrameGate &gate)
            : gate_(gate) {
            gate_.epoch_.fetch_add(1); // odd: inside a frame
        }
        ~Frame() { gate_.epoch_.fetch_add(1); }
        Frame(const Frame &) = delete;
        Frame &operator=(const Frame &) = delete;

    private:
        FrameGate &gate_;
    };

    // Never from inside a frame of this gate.
    void waitOut() const {
        const uint64_t epoch = epoch_.load();
        if (epoch % 2 == 0) return;
        while (epoch_.load() == epoch)
            std::this_thread::yield();
    }

private:
    std::atomic<uint64_t> epoch_{0};
};

} // namespace voicekit
