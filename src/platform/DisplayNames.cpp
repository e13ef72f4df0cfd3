#include "platform/DisplayNames.h"

#include "foundation/OrvoUtils.h"
#include "platform/Log.h"

namespace displaynames {

QString fromOutside(const QString &name, const QString &logPrefix) {
    bool wasCut = false;
    QString cleaned = orvoutils::cleanUpDisplayName(name, &wasCut);
    if (wasCut)
        Log::line(
            logPrefix,
            QStringLiteral("cut a display name of %1 characters to %2").arg(name.size()).arg(cleaned.size()));
    return cleaned;
}

} // namespace displaynames
