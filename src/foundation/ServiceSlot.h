#pragma once

#include <string_view>

namespace serviceslot {
// The interface's name in a signature that names it as "Interface = <name>" (a template's
// __PRETTY_FUNCTION__); the whole signature when it does not.
std::string_view interfaceName(std::string_view signature);
// A slot was read before anything filled it: a wiring fault. Checked builds (ORVO_CHECKED_WIRING, the
// test and checked builds) stop the program with the interface's name; a release build logs that name.
void reportEmpty(std::string_view signature);
} // namespace serviceslot

// The way a lower layer reaches an implementation the composition root always provides: an interface
// named for what its caller needs derives from ServiceSlot<Interface> and lives beside its caller; the
// upper layer's implementation registers itself with setSharedInstance. Reading the slot before anything
// filled it is a fault in the wiring, never a skipped call (reportEmpty). A collaborator the program may
// lack is no slot: its user takes a pointer to it from whoever made the user, null when it is absent.
template <class Interface> class ServiceSlot {
public:
    static Interface *sharedInstance() {
        if (!s_instance) serviceslot::reportEmpty(__PRETTY_FUNCTION__);
        return s_instance;
    }
    // The implementation, or null while the slot is empty: for a collaborator the program may lack, read
    // where its user cannot yet be handed it.
    static Interface *filledInstance() { return s_instance; }
    static void setSharedInstance(Interface *instance) { s_instance = instance; }
    // For whoever registers: whether an implementation (a test's, say) fills the slot already.
    static bool isFilled() { return s_instance != nullptr; }
    // Empties the slot when it holds this implementation.
    static void unregister(const Interface *instance) {
        if (s_instance == instance) s_instance = nullptr;
    }

protected:
    ~ServiceSlot() {
        // An implementation that goes away takes its registration with it.
        unregister(static_cast<Interface *>(this));
    }

private:
    inline static Interface *s_instance = nullptr;
};
