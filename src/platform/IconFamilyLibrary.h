#pragma once

extern "C" {
#include <icns.h>
}

// libicns (and the JPEG 2000 library it brings), opened the first time an icon file is read or written:
// only icon captions and icon imports need it.
struct IconFamilyLibrary {
    decltype(&::icns_set_print_errors) set_print_errors = nullptr;
    decltype(&::icns_read_family_from_file) read_family_from_file = nullptr;
    decltype(&::icns_import_family_data) import_family_data = nullptr;
    decltype(&::icns_export_family_data) export_family_data = nullptr;
    decltype(&::icns_create_family) create_family = nullptr;
    decltype(&::icns_count_elements_in_family) count_elements_in_family = nullptr;
    decltype(&::icns_set_element_in_family) set_element_in_family = nullptr;
    decltype(&::icns_new_element_from_image) new_element_from_image = nullptr;
    decltype(&::icns_new_element_from_mask) new_element_from_mask = nullptr;
    decltype(&::icns_init_image_for_type) init_image_for_type = nullptr;
    decltype(&::icns_get_image32_with_mask_from_family) get_image32_with_mask_from_family = nullptr;
    decltype(&::icns_free_image) free_image = nullptr;

    // The library, opened the first time; null when it or one of its functions is missing (logged once).
    static const IconFamilyLibrary *load();
};
