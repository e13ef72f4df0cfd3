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
    while (!done_) {
        int keySize = 0;
        MallocPtr key(dpiternext(database_.db(), &keySize));
        if (!key) {
            if (dpecode != DP_ENOITEM) Log::line(QStringLiteral("db iterator:"), qdbmError("next failed"));
            done_ = true;
            break;
        }
        const QByteArray keyBytes(key.get(), keySize);
        if (keyBytes == Database::kVersionKey) continue;
        if (!forData_) return QString::fromUtf8(keyBytes);

        int valueSize = 0;
        MallocPtr value(dpget(database_.db(), key.get(), keySize, 0, -1, &valueSize));
        if (!value) {
            Log::line(QStringLiteral("db iterator:"), qdbmError("get failed"));
            done_ = true;
            break;
        }
        const QVariant object = database_.decode(QByteArray(value.get(), valueSize));
        if (!object.isValid()) {
            Log::line(QStringLiteral("db iterator:"), QStringLiteral("failed to unarchive data, skipping"));
            continue;
        }
        return object;
    }
    return QVariant();
}
