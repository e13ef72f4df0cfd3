#include "session/ProfileTexts.h"

#include "platform/OutsideTexts.h"
#include "session/ProfileKeys.h"

#include <QStringList>
#include <utility>

namespace profiletexts {

QVariantMap fromOutside(QVariantMap profile, const QString &logPrefix) {
    using orvoutils::OutsideText;
    const std::pair<const QString &, OutsideText> texts[] = {
        {profilekeys::displayName, OutsideText::DisplayName},
        {profilekeys::hyperlink, OutsideText::Address},
        {profilekeys::location, OutsideText::OneLine},
        {profilekeys::myPlaceName, OutsideText::OneLine},
        {profilekeys::directoryComment, OutsideText::OneLine},
        {profilekeys::homeRoomName, OutsideText::OneLine},
        {profilekeys::profileComment, OutsideText::SeveralLines},
    };
    for (const auto &[key, kind] : texts) {
        const auto it = profile.find(key);
        if (it != profile.end() && it->typeId() == QMetaType::QString)
            *it = outsidetexts::fromOutside(it->toString(), kind, logPrefix);
    }
    // Each interest shows on one line: as a link, in the status line and as the title of its search.
    if (const auto it = profile.find(profilekeys::interests); it != profile.end())
        *it = outsidetexts::listFromOutside(it->toStringList(), OutsideText::OneLine,
                                            orvoutils::kMaxInterestCount, logPrefix);
    return profile;
}

} // namespace profiletexts
