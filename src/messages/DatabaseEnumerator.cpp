#include "messages/DatabaseEnumerator.h"

#include "messages/Database.h"
#include "platform/Log.h"

#include "messages/QdbmSupport.h"
#include <cstdlib>
#include <depot.h>

namespace {

using qdbmsupport::MallocPtr;
using qdbmsupport::qdbmError;

} // namespace

DatabaseEnumerator::DatabaseEnumerator(Database &database, bool forData)
    : database_(database)
    , forData_(forData) {
    if (!dpiterinit(database_.db())) Log::line(QStringLiteral("db:"), qdbmError("failed to reset iterator"));
}

QVariant DatabaseEnumerator::nextObject() {
    if (forData_) {
        QVariant object;
        nextValue([&](QByteArrayView bytes) {
            object = database_.unarchiveValue(bytes);
            return object.isValid();
        });
        return object;
    }
    QVariant key;
    walk([&](const char *bytes, int size) {
        key = QString::fromUtf8(QByteArrayView(bytes, size));
        return true;
    });
    return key;
}

bool DatabaseEnumerator::nextValue(const std::function<bool(QByteArrayView bytes)> &read) {
    return walk([&](const char *key, int keySize) {
        int valueSize = 0;
        MallocPtr value = database_.read(key, keySize, &valueSize);
        if (!value) {
            // One unreadable record costs only itself; a file QDBM gave up on ends the walk at the
            // next key, and its owner repairs it.
            Log::line(QStringLiteral("db iterator:"), qdbmError("get failed, skipping"));
            return false;
        }
        if (!database_.decipher(value.get(), valueSize) || !read(QByteArrayView(value.get(), valueSize))) {
            Log::line(QStringLiteral("db iterator:"), QStringLiteral("failed to unarchive data, skipping"));
            return false;
        }
        return true;
    });
}

bool DatabaseEnumerator::walk(const std::function<bool(const char *key, int keySize)> &take) {
    while (!done_) {
        // Every record takes at least its header's 28 bytes: a walk that meets more keys than that
        // goes round in circles, which QDBM does when a broken size sends it back into the file.
        if (++steps_ > database_.size() / 28 + 1 || database_.isFatal()) {
            Log::line(QStringLiteral("db iterator:"), QStringLiteral("the file is broken; walk ended"));
            database_.markBroken();
            done_ = true;
            break;
        }
        int keySize = 0;
        MallocPtr key(dpiternext(database_.db(), &keySize));
        if (!key) {
            if (dpecode != DP_ENOITEM) Log::line(QStringLiteral("db iterator:"), qdbmError("next failed"));
            done_ = true;
            break;
        }
        if (QByteArrayView(key.get(), keySize) == Database::kVersionKey) continue;
        if (take(key.get(), keySize)) return true;
    }
    return false;
}
