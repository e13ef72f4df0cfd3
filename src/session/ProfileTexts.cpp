/*
 * Cleans the text fields of profile and MyPlace records. A table pairs each key with its kind of
 * outside text, and each string value found under a listed key is passed through one cleaning
 * function. withTexts walks such a table over a copy of the record, and withInterests does the
 * same for the interests list. The public functions differ only in the cleaner they use: outside
 * and own wrap outsidetexts calls that take a log prefix, while toShow calls orvoutils directly
 * and logs nothing. Records are taken by value and moved through each stage, and the changed map
 * is returned.
 */
#include "session/ProfileTexts.h"

#include "foundation/OrvoUtils.h"
#include "platform/OutsideTexts.h"
#include "session/ProfileKeys.h"

#include <QStringList>
#include <functional>
#include <span>

namespace profiletexts {
namespace {

using orvoutils::OutsideText;

struct TextKind {
    // Refers to a key constant with static storage, in profilekeys or this file, so the tables
    // hold no copies of the strings.
    const QString &key;
    OutsideText kind;
};

const TextKind kProfileTexts[] = {
    {profilekeys::displayName, OutsideText::DisplayName},
    {profilekeys::hyperlink, OutsideText::Address},
    {profilekeys::location, OutsideText::OneLine},
    {profilekeys::myPlaceName, OutsideText::OneLine},
    {profilekeys::directoryComment, OutsideText::OneLine},
    {profilekeys::homeRoomName, OutsideText::OneLine},
    {profilekeys::profileComment, OutsideText::SeveralLines},
};

// A MyPlace record has its own keys, spelled differently from the profile's: note "hyperLink" with
// a capital L.
const QString kPlaceName = QStringLiteral("name");
const QString kPlaceHyperlink = QStringLiteral("hyperLink");
const QString kPlaceWelcome = QStringLiteral("welcomeMessage");
const QString kPlacePassword = QStringLiteral("password");

// The place's name shows on one line beside other text, as a name does.
const TextKind kPlaceTexts[] = {
    {kPlaceName, OutsideText::OneLine},
    {kPlaceHyperlink, OutsideText::Address},
    {kPlaceWelcome, OutsideText::SeveralLines},
};

using Clean = std::function<QString(const QString &, OutsideText)>;

// Each text of the record that is one, as clean makes it.
QVariantMap withTexts(QVariantMap record, std::span<const TextKind> texts, const Clean &clean) {
    for (const auto &[key, kind] : texts) {
        const auto it = record.find(key);
        // Only a QString value is cleaned. A missing key, or one holding a list or a number, is
        // left as it is.
        if (it != record.end() && it->typeId() == QMetaType::QString) *it = clean(it->toString(), kind);
    }
    return record;
}

// The interests, as list makes them: each shows on one line, as a link, in the status line and as the
// title of its search.
QVariantMap withInterests(QVariantMap profile, const std::function<QStringList(const QStringList &)> &list) {
    // QVariant::toStringList gives an empty list for a value it cannot convert, so list then
    // receives nothing.
    if (const auto it = profile.find(profilekeys::interests); it != profile.end())
        *it = list(it->toStringList());
    return profile;
}

Clean outside(const QString &logPrefix) {
    // The prefix is captured by value, so the returned cleaner holds its own copy.
    return [logPrefix](const QString &text, OutsideText kind) {
        return outsidetexts::fromOutside(text, kind, logPrefix);
    };
}

Clean own(const QString &logPrefix) {
    return [logPrefix](const QString &text, OutsideText kind) {
        return outsidetexts::ownFromOutside(text, kind, logPrefix);
    };
}

QString toShow(const QString &text, OutsideText kind) {
    return orvoutils::cleanUpOutsideText(text, kind);
}

} // namespace

QVariantMap fromOutside(QVariantMap profile, const QString &logPrefix) {
    return withInterests(withTexts(std::move(profile), kProfileTexts, outside(logPrefix)),
                         [&logPrefix](const QStringList &interests) {
                             // Another member's interests are capped at kMaxInterestCount.
                             // ownFromOutside keeps them all.
                             return outsidetexts::listFromOutside(interests, OutsideText::OneLine,
                                                                  orvoutils::kMaxInterestCount, logPrefix);
                         });
}

QVariantMap ownFromOutside(QVariantMap profile, const QString &logPrefix) {
    return withInterests(withTexts(std::move(profile), kProfileTexts, own(logPrefix)),
                         [&logPrefix](const QStringList &interests) {
                             return outsidetexts::ownListFromOutside(interests, OutsideText::OneLine,
                                                                     logPrefix);
                         });
}

QVariantMap ownToShow(QVariantMap profile) {
    // toShow is a plain function that converts to Clean. It takes no prefix, so nothing is logged.
    return withInterests(withTexts(std::move(profile), kProfileTexts, toShow),
                         [](const QStringList &interests) {
                             return orvoutils::cleanUpOutsideList(interests, OutsideText::OneLine,
                                                                  orvoutils::kMaxInterestCount);
                         });
}

QVariantMap placeFromOutside(QVariantMap place, const QString &logPrefix) {
    return withTexts(std::move(place), kPlaceTexts, outside(logPrefix));
}

QVariantMap ownPlaceFromOutside(QVariantMap place, const QString &logPrefix) {
    // The password gets a second pass with its own one-entry table. Since kPlaceTexts does not
    // list it, placeFromOutside and ownPlaceToShow leave it untouched.
    const TextKind password[] = {{kPlacePassword, OutsideText::OneLine}};
    return withTexts(withTexts(std::move(place), kPlaceTexts, own(logPrefix)), password, own(logPrefix));
}

QVariantMap ownPlaceToShow(QVariantMap place) {
    // The password is not in kPlaceTexts, so it comes back here exactly as stored.
    return withTexts(std::move(place), kPlaceTexts, toShow);
}

} // namespace profiletexts
