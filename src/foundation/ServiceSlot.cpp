/*
 * Pulls an interface's name out of a template signature and reports a slot read while empty,
 * stopping the program in checked builds and only logging otherwise.
 */
#include "foundation/ServiceSlot.h"

#include <QtGlobal>
#include <string>

namespace serviceslot {

std::string_view interfaceName(std::string_view signature) {
    constexpr std::string_view marker = "Interface = ";
    const std::size_t start = signature.find(marker);
    if (start == std::string_view::npos) return signature;
    const std::string_view rest = signature.substr(start + marker.size());
    // The name ends at the first ']' or ';', so "[with Interface = Foo]" gives "Foo"; with
    // neither, the rest of the signature is kept.
    return rest.substr(0, rest.find_first_of("];"));
}

void reportEmpty(std::string_view signature) {
    // Copied because a string_view need not end in a null, which "%s" requires.
    const std::string name(interfaceName(signature));
#ifdef ORVO_CHECKED_WIRING
    qFatal(
        "Nothing fills the %s slot: the composition root (or the test) must register one before it is read",
        name.c_str());
#else
    qCritical("Nothing fills the %s slot; the call that needed it is skipped", name.c_str());
#endif
}

} // namespace serviceslot
