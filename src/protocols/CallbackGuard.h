#pragma once

class QObject;

// Lets a client be disposed from inside one of its own callbacks (a forced log-off, a redirect that
// ends the session): every callback holds a Scope while it runs, and release() deletes the owner at
// once only when no callback is on the stack, else from the event loop once they have all returned.
class CallbackGuard {
public:
    class Scope {
    public:
        explicit Scope(CallbackGuard &guard)
            : guard_(guard) {
            ++guard_.depth_;
        }
        ~Scope() { --guard_.depth_; }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        CallbackGuard &guard_;
    };

    // True once release() has run: nothing more is sent, read or started.
    bool isReleased() const { return released_; }
    bool isInCallback() const { return depth_ > 0; }
    // Marks the owner released and deletes it, now or (inside a callback) from the event loop.
    void release(QObject &owner);

private:
    int depth_ = 0;
    bool released_ = false;
};
