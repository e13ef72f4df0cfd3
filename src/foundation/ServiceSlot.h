#pragma once

// The one way a lower layer reaches an upper one: an interface named for what its caller needs
// derives from ServiceSlot<Interface> and lives beside its caller; the upper layer's implementation
// registers itself with setSharedInstance. Until one does, sharedInstance() is null and callers skip
// the call, so a step whose subsystem is missing does nothing.
template <class Interface> class ServiceSlot {
public:
    static Interface *sharedInstance() { return s_instance; }
    static void setSharedInstance(Interface *instance) { s_instance = instance; }

protected:
    ~ServiceSlot() {
        // An implementation that goes away takes its registration with it.
        if (s_instance == static_cast<Interface *>(this)) s_instance = nullptr;
    }

private:
    inline static Interface *s_instance = nullptr;
};
