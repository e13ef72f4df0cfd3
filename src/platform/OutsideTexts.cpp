#include "platform/OutsideTexts.h"

#include "platform/Log.h"

namespace outsidetexts {
namespace {

QString kindName(orvoutils::OutsideText kind) {
    switch (kind) {
    case orvoutils::OutsideText::DisplayName:
        return QStringLiteral("a display name");
    case orvoutils::OutsideText::OneLine:
        return QStringLiteral("a one-line text");
    case orvoutils::OutsideText::Address:
        return QStringLiteral("an address");
    case orvoutils::OutsideText::SeveralLines:
        break;
    }
    return QStringLiteral("a text of several lines");
}

} // namespace

QString fromOutside(const QString &text, orvoutils::OutsideText kind, const QString &logPrefix) {
    bool wasCut = false;
    QString cleaned = orvoutils::cleanUpOutsideText(text, kind, &wasCut);
    if (wasCut)
        Log::line(logPrefix, QStringLiteral("cut %1 of %2 characters to %3")
                                 .arg(kindName(kind))
                                 .arg(text.size())
                                 .arg(cleaned.size()));
    return cleaned;
}

} // namespace outsidetexts
