#pragma once

#include <QString>
#include <QStringList>

// The location text of a profile: the country pop-up's title and the typed state joined as
// "country - state", only one of them when the other is empty. The own-profile pane and the new-account
// assistant write it; profiles and directory rows show it.
class ProfileLocation {
public:
    static inline const QString kSeparator = QStringLiteral(" - ");

    // countryIndex 0 is "No Entry" (no country). With neither a country nor a state: noEntry.
    static QString text(int countryIndex, const QString &countryTitle, const QString &state,
                        const QString &noEntry);

    struct Parts {
        int countryIndex = 0;
        QString state;
        bool operator==(const Parts &) const = default;
    };
    // Splits at the first separator; a country that is no item of the pop-up (titles in menu order,
    // "No Entry" first) selects item 0 and leaves the whole text as the state.
    static Parts split(const QString &location, const QStringList &countryTitles);
};
