#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <optional>

// The new-account assistant's rules: what each panel must hold before it is left, which directory server
// a home-directory choice names, the recent login names and the conversions of an earlier version's
// profile answers. Lengths are counted in UTF-16 units, as the fields count them.
class CreateAccountChecks {
    Q_DECLARE_TR_FUNCTIONS(CreateAccountChecks)

public:
    struct Problem {
        QString title;
        QString message;
        bool operator==(const Problem &) const = default;
    };
    struct LoginFields {
        QString loginName;
        QString password;
        QString confirmation;
        QString emailAddress;
    };
    struct ListingFields {
        QString displayName;
        QString location; // as the profile will hold it
        QString directoryComment;
    };
    struct HomeDirectory {
        QString host;
        int port = 0;
    };
    static constexpr int kMaxRecentLoginIDs = 10;

    // The first rule the fields break, in the order the member reads them.
    static std::optional<Problem> checkLogin(const LoginFields &fields);
    static std::optional<Problem> checkListing(const ListingFields &fields);
    static std::optional<Problem> checkProfile(const QString &hyperlink, const QString &profileComment);
    // One at sign with text on both sides, and a full stop in the part after it.
    static bool isEmailForm(const QString &address);

    // The chosen cell's tag: 1-3 and 5 are ports of the first host, 4 the second host; any other the
    // first host's main port. A host given with a port ("127.0.0.1:4000", a stand-in of the service with
    // one directory server) has every choice on it at that port.
    static HomeDirectory homeDirectory(int tag, const QString &firstHost, const QString &secondHost);
    // The name appended, the oldest dropped beyond kMaxRecentLoginIDs.
    static QStringList recentLoginIDs(QStringList previous, const QString &loginName);
    // An earlier version's country code as an item of the country pop-up.
    static int upgradedCountryIndex(qint64 code);
    // An earlier version's gender code (0, 1) as an item of the gender pop-up; none for other codes.
    static std::optional<int> upgradedGenderIndex(qint64 code);
};
