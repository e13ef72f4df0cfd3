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
            // A key the walk met whose record cannot be fetched is damage: the walk goes on, and the
            // file's owner repairs it (a file QDBM gave up on ends the walk at the next key).
            skip(qdbmError("get failed, skipping"));
            return false;
        }
        if (!database_.decipher(value.get(), valueSize) || !read(QByteArrayView(value.get(), valueSize))) {
            skip(QStringLiteral("failed to unarchive data, skipping"));
            return false;
        }
        return true;
    });
}

bool DatabaseEnumerator::walk(const std::function<bool(const char *key, int keySize)> &take) {
    while (!done_) {
        // Every record takes at least its header's 28 bytes: a walk that meets more keys than that
        // goes round in circles, which QDBM does when a broken size sends it back into the file.
        if (++steps_ > qint64(database_.size() / 28 + 1) || dpfatalerror(database_.db())) {
            Log::line(QStringLiteral("db iterator:"), QStringLiteral("the file is broken; walk ended"));
            complete_ = false;
            database_.markBroken();
            end();
            break;
        }
        int keySize = 0;
        MallocPtr key(dpiternext(database_.db(), &keySize));
        if (!key) {
            if (dpecode != DP_ENOITEM) Log::line(QStringLiteral("db iterator:"), qdbmError("next failed"));
            end();
            break;
        }
        ++met_;
        if (QByteArrayView(key.get(), keySize) == Database::kVersionKey) continue;
        if (take(key.get(), keySize)) return true;
    }
    return false;
}

void DatabaseEnumerator::skip(const QString &why) {
    // A walk misled by a damaged size can meet a bogus key every few bytes: the first few are told.
    if (++skipped_ <= kToldSkips) Log::line(QStringLiteral("db iterator:"), why);
    complete_ = false;
    database_.markBroken();
}

void DatabaseEnumerator::end() {
    done_ = true;
    if (skipped_ > kToldSkips)
        Log::line(QStringLiteral("db iterator:"), QStringLiteral("%1 records skipped in all").arg(skipped_));
    if (!complete_) return;
    // QDBM ends its walk early, as if at the end, when a damaged size points past the end of the file:
    // only the record count tells.
    const int counted = database_.count();
    if (met_ >= counted) return;
    Log::line(QStringLiteral("db iterator:"),
              QStringLiteral("the walk met %1 of the %2 records; the file is broken").arg(met_).arg(counted));
    complete_ = false;
    database_.markBroken();
}
