#include "foundation/UUID.h"

#include <QUuid>

namespace uuid {

QString uniqueString() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace uuid
