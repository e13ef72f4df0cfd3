/*
 * Opens libcurl once per process, resolves each function the table carries plus curl_global_init,
 * and runs the global set-up, keeping the first error met. load() hands out the table only when
 * all of this succeeded; a failure is logged once.
 */
#include "platform/CurlLibrary.h"

#include "platform/DynamicLibrary.h"
#include "platform/Log.h"

namespace {

// The library's interface number has been 4 since 2006.
constexpr const char *kCurl = "libcurl.so.4";

struct Loaded {
    DynamicLibrary library{kCurl};
    CurlLibrary functions;
    QString error;
    bool complete = false;

    // A failure to open fills error first, and the isEmpty test then skips resolving.
    Loaded() {
        if (!library.isOpen()) error = library.errorText();
        complete = error.isEmpty() && resolveAll();
        if (!complete)
            Log::line(QStringLiteral("[HTTP]"),
                      QStringLiteral("The HTTP library is missing (no logins or web "
                                     "pages from the service): %1")
                          .arg(error));
    }

    // Only the first failure is kept, so loadError names the earliest missing function.
    template <class Function> bool bind(const char *name, Function &function) {
        if (library.resolve(name, function)) return true;
        if (error.isEmpty()) error = library.errorText();
        return false;
    }

    bool resolveAll() {
        CurlLibrary &f = functions;
        // Kept local because it is called only here.
        decltype(&::curl_global_init) global_init = nullptr;
        bool ok = bind("curl_global_init", global_init);
// bind comes before && ok, so every function is still tried after one is missing.
#define ORVO_BIND(name) ok = bind("curl_" #name, f.name) && ok
        ORVO_BIND(version);
        ORVO_BIND(easy_init);
        ORVO_BIND(easy_cleanup);
        ORVO_BIND(easy_setopt);
        ORVO_BIND(easy_getinfo);
        ORVO_BIND(easy_strerror);
        ORVO_BIND(slist_append);
        ORVO_BIND(slist_free_all);
        ORVO_BIND(mime_init);
        ORVO_BIND(mime_free);
        ORVO_BIND(mime_addpart);
        ORVO_BIND(mime_name);
        ORVO_BIND(mime_filename);
        ORVO_BIND(mime_type);
        ORVO_BIND(mime_data);
        ORVO_BIND(multi_init);
        ORVO_BIND(multi_cleanup);
        ORVO_BIND(multi_setopt);
        ORVO_BIND(multi_add_handle);
        ORVO_BIND(multi_remove_handle);
        ORVO_BIND(multi_socket_action);
        ORVO_BIND(multi_info_read);
#undef ORVO_BIND
        // Not thread-safe, so it runs here, inside the one-time set-up, and nowhere else.
        if (ok && global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            // Reached only when every function resolved, so error is still empty here.
            error = QStringLiteral("its set-up failed");
            return false;
        }
        return ok;
    }
};

const Loaded &loaded() {
    // A function-local static is built once, even when first reached from several threads at the
    // same time.
    static const Loaded library;
    return library;
}

} // namespace

const CurlLibrary *CurlLibrary::load() {
    const Loaded &library = loaded();
    return library.complete ? &library.functions : nullptr;
}

QString CurlLibrary::loadError() {
    return loaded().error;
}
