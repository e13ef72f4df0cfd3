#include "foundation/UUID.h"

#include <QUuid>

namespace uuid {

QString uniqueString() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString nameBased(const QByteArray &name) {
    // This program's own name space, so its names give UUIDs no other name space gives.
    static const QUuid space(QStringLiteral("6f1d0c52-8a3e-4b57-9e0c-2b7a4c9d1e38"));
    return QUuid::createUuidV5(space, name).toString(QUuid::WithoutBraces).toUpper();
}

} // namespace uuid
