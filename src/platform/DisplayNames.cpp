/*
 * Hands a display name to the shared outside-text handling as the display-name kind.
 */
#include "platform/DisplayNames.h"

#include "platform/OutsideTexts.h"

namespace displaynames {

QString fromOutside(const QString &name, const QString &logPrefix) {
    return outsidetexts::fromOutside(name, orvoutils::OutsideText::DisplayName, logPrefix);
}

} // namespace displaynames
