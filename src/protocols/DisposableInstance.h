#pragma once

#include <memory>
#include <utility>

// The one live instance of a server's client: a new one takes the place of the last (disposing it),
// and dispose() unregisters it and has it release itself (T::release, which may defer the deletion
// while one of its callbacks is on the stack). T befriends this class for release().
template <class T> class DisposableInstance {
public:
    // nullptr until one exists and after dispose.
    static T *sharedInstance() { return static_cast<T *>(s_instance); }
    static void dispose() {
        if (DisposableInstance *instance = std::exchange(s_instance, nullptr))
            static_cast<T *>(instance)->release();
    }

protected:
    DisposableInstance() {
        if (s_instance) dispose();
        s_instance = this;
    }
    ~DisposableInstance() {
        if (s_instance == this) s_instance = nullptr;
    }
    // The client lets itself go, unless its owner did so already.
    void disposeIfLive() {
        if (s_instance == this) dispose();
    }
    DisposableInstance(const DisposableInstance &) = delete;
    DisposableInstance &operator=(const DisposableInstance &) = delete;

private:
    inline static DisposableInstance *s_instance = nullptr;
};

// The deleter of an owner's pointer to a client it made: letting go disposes the client (it releases
// itself, deferring its deletion while one of its callbacks runs) unless it was disposed already.
template <class T> struct ReleaseInstance {
    void operator()(T *client) const {
        if (T::sharedInstance() == client) T::dispose();
    }
};

// A client held by the part that made it.
template <class T> using OwnedInstance = std::unique_ptr<T, ReleaseInstance<T>>;
