#pragma once

#include <QString>
#include <cstdlib>
#include <depot.h>
#include <memory>

namespace qdbmsupport {

// What QDBM says about its last failure, for the log.
inline QString qdbmError(const char *what) {
    const int code = dpecode;
    return QStringLiteral("%1, %2 (%3)")
        .arg(QLatin1String(what), QString::fromLocal8Bit(dperrmsg(code)))
        .arg(code);
}

// QDBM hands out records and keys allocated with malloc.
struct MallocDeleter {
    void operator()(char *p) const { std::free(p); }
};
using MallocPtr = std::unique_ptr<char, MallocDeleter>;

} // namespace qdbmsupport
