/*
 * Joins a country title and a state into one location text with " - ", and splits such a text back
 * into a country-menu index and a state.
 */
#include "community/windows/ProfileLocation.h"

QString ProfileLocation::text(int countryIndex, const QString &countryTitle, const QString &state,
                              const QString &noEntry) {
    // Index 0 counts as no country even when a title is passed.
    const bool hasCountry = countryIndex > 0 && !countryTitle.isEmpty();
    if (hasCountry && !state.isEmpty()) return countryTitle + kSeparator + state;
    if (hasCountry) return countryTitle;
    if (!state.isEmpty()) return state;
    return noEntry;
}

ProfileLocation::Parts ProfileLocation::split(const QString &location, const QStringList &countryTitles) {
    const qsizetype at = location.indexOf(kSeparator);
    const QString country = at < 0 ? location : location.left(at);
    const QString state = at < 0 ? QString() : location.mid(at + kSeparator.size());
    const qsizetype index = countryTitles.indexOf(country);
    // An unknown country keeps the whole text as the state. For example, "Atlantis - North" gives
    // {0, "Atlantis - North"}.
    if (index < 0) return {0, location};
    return {int(index), state};
}
