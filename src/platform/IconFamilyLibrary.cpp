/*
 * Opens libicns once per process and resolves every function IconFamilyLibrary holds; load hands
 * out the table only when all of them resolved, and logs once when they did not.
 */
#include "platform/IconFamilyLibrary.h"

#include "platform/DynamicLibrary.h"
#include "platform/Log.h"

namespace {

// Made once, as a function-local static in load, so the library is opened and any failure logged
// at most once.
struct Loaded {
    DynamicLibrary library{"libicns.so.1"};
    IconFamilyLibrary functions;
    bool complete = false;

    Loaded() {
        IconFamilyLibrary &f = functions;
        // The && chain stops at the first missing symbol, leaving later pointers null and complete
        // false.
        complete =
            library.resolve("icns_set_print_errors", f.set_print_errors) &&
            library.resolve("icns_read_family_from_file", f.read_family_from_file) &&
            library.resolve("icns_import_family_data", f.import_family_data) &&
            library.resolve("icns_export_family_data", f.export_family_data) &&
            library.resolve("icns_create_family", f.create_family) &&
            library.resolve("icns_count_elements_in_family", f.count_elements_in_family) &&
            library.resolve("icns_set_element_in_family", f.set_element_in_family) &&
            library.resolve("icns_new_element_from_image", f.new_element_from_image) &&
            library.resolve("icns_new_element_from_mask", f.new_element_from_mask) &&
            library.resolve("icns_init_image_for_type", f.init_image_for_type) &&
            library.resolve("icns_get_image32_with_mask_from_family", f.get_image32_with_mask_from_family) &&
            library.resolve("icns_free_image", f.free_image);
        if (!complete)
            Log::line(QStringLiteral("The icon-file library is missing (no icon files read or written): %1")
                          .arg(library.errorText()));
        else
            f.set_print_errors(0); // failures are answered, not printed
    }
};

} // namespace

const IconFamilyLibrary *IconFamilyLibrary::load() {
    // Initialised on first call under the language's rule for local statics; the library stays
    // open for the process's life.
    static const Loaded icns;
    return icns.complete ? &icns.functions : nullptr;
}
