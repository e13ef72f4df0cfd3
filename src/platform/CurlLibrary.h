#pragma once

#include <QString>
#include <curl/curl.h>

// The HTTP library (libcurl), opened the first time a request is made instead of at start-up: with what
// it pulls in (TLS, Kerberos, LDAP, SSH, IDN) it is the largest set of shared libraries the program
// maps, and the login window does not need it before the member logs in. Its global set-up runs once,
// as it opens. The members carry short names: libcurl's own names for the option setters are macros.
struct CurlLibrary {
    // The library, opened the first time from any thread; null when it or a function is missing.
    static const CurlLibrary *load();
    // Why load() gave null; empty when it did not.
    static QString loadError();

    decltype(&::curl_version) version = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_mime_init) mime_init = nullptr;
    decltype(&::curl_mime_free) mime_free = nullptr;
    decltype(&::curl_mime_addpart) mime_addpart = nullptr;
    decltype(&::curl_mime_name) mime_name = nullptr;
    decltype(&::curl_mime_filename) mime_filename = nullptr;
    decltype(&::curl_mime_type) mime_type = nullptr;
    decltype(&::curl_mime_data) mime_data = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_setopt) multi_setopt = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_socket_action) multi_socket_action = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
};

// The opened library, for code that only runs on objects it made after load() gave it.
inline const CurlLibrary &curl() {
    return *CurlLibrary::load();
}
