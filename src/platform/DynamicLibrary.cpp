/*
 * Wraps dlopen, dlsym and dlclose; error_ takes dlerror's text whenever opening the library or
 * looking up a symbol fails.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

DynamicLibrary::DynamicLibrary(const char *soname)
    : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
    if (!handle_) error_ = QString::fromLocal8Bit(dlerror());
}

DynamicLibrary::~DynamicLibrary() {
    if (handle_) dlclose(handle_);
}

void *DynamicLibrary::find(const char *name) {
    if (!handle_) return nullptr;
    dlerror(); // clear a stale message
    void *symbol = dlsym(handle_, name);
    if (!symbol) error_ = QString::fromLocal8Bit(dlerror());
    return symbol;
}
