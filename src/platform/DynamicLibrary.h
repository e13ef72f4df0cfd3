#pragma once

#include <QString>
#include <utility>

// A shared library opened while the program runs, for libraries only some features need, so start-up
// does not pay for loading and relocating them. Symbols are bound at once (a missing one shows when the
// library opens, not at the first call) and stay private to whoever resolves them. The library stays
// mapped after the handle goes (closing a codec library while one of its threads may still be winding
// down is not worth the memory); the handle only balances the loader's count.
class DynamicLibrary {
public:
    // Opens `soname` (such as "libavcodec.so.59"); isOpen() and errorText() tell how it went.
    explicit DynamicLibrary(const char *soname);
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary &&other) noexcept
        : handle_(std::exchange(other.handle_, nullptr))
        , error_(std::move(other.error_)) {}
    DynamicLibrary &operator=(DynamicLibrary &&) = delete;
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    bool isOpen() const { return handle_ != nullptr; }
    // Why the library or the last symbol asked for was not there; empty when all went well.
    QString errorText() const { return error_; }

    // The function `name` as a pointer of the type the caller declares; false (and errorText() set)
    // when the library is not open or has no such symbol.
    template <class Function> bool resolve(const char *name, Function &function) {
        void *symbol = find(name);
        function = reinterpret_cast<Function>(symbol);
        return symbol != nullptr;
    }

private:
    void *find(const char *name);

    void *handle_ = nullptr;
    QString error_;
};
