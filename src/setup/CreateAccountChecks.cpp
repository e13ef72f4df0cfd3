/*
 * The static checks and conversions behind the new-account assistant. Each check returns the first
 * Problem it finds, as a translated title and message, or nothing when the fields pass. The order
 * of the tests therefore decides which message a member sees. homeDirectory maps a cell's tag to a
 * host and port through on, which lets a host string carry its own port. The remaining functions
 * reshape stored values: the list of recent login names, and an earlier version's country and
 * gender codes.
 */
#include "setup/CreateAccountChecks.h"

namespace {
bool within(const QString &text, qsizetype low, qsizetype high) {
    // Both ends are inclusive, and size counts UTF-16 units.
    return text.size() >= low && text.size() <= high;
}

// The choice's port on the host, unless the host comes with a port of its own (after its last colon, and
// outside the brackets of an IPv6 address).
CreateAccountChecks::HomeDirectory on(const QString &host, int port) {
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && host.indexOf(QLatin1Char(']'), colon) < 0) {
        bool ok = false;
        const int given = host.mid(colon + 1).toInt(&ok);
        if (ok && given > 0 && given <= 65535) return {host.left(colon), given};
    }
    return {host, port};
}
} // namespace

std::optional<CreateAccountChecks::Problem> CreateAccountChecks::checkLogin(const LoginFields &fields) {
    // For example, a three-character name fails here before the passwords are looked at.
    if (!within(fields.loginName, 4, 16))
        return Problem{tr("Invalid login name"),
                       tr("The login name you have entered is out of range.  It must "
                          "be between 4 and 16 characters.")};
    // The match is tested before the length, so two short, differing passwords report the
    // mismatch.
    if (fields.password != fields.confirmation)
        return Problem{tr("Passwords do not match"),
                       tr("The password you have entered does not match the confirmation password.  Please "
                          "re-enter both passwords.")};
    if (!within(fields.password, 4, 20))
        return Problem{tr("Invalid password"),
                       tr("The password you have entered is out of range.  It must be "
                          "between 4 and 20 characters.")};
    // The form is tested before the length. "a@." passes isEmailForm and is then caught by the
    // 5-character minimum.
    if (!isEmailForm(fields.emailAddress))
        return Problem{tr("Invalid email address"),
                       tr("The email address you have entered is formatted incorrectly.")};
    if (!within(fields.emailAddress, 5, 100))
        return Problem{tr("Invalid email address"), tr("The email address you have entered is out of range.  "
                                                       "It must be between 5 and 100 characters.")};
    return std::nullopt;
}

std::optional<CreateAccountChecks::Problem> CreateAccountChecks::checkListing(const ListingFields &fields) {
    // An empty name gets its own message, so the range test below only catches names over 20.
    if (fields.displayName.isEmpty())
        return Problem{tr("Invalid display name"),
                       tr("You have not entered a display name.  It must be between 1 and 20 characters.")};
    if (!within(fields.displayName, 1, 20))
        return Problem{tr("Invalid display name"),
                       tr("The display name you have entered is out of range.  It "
                          "must be between 1 and 20 characters.")};
    if (fields.location.size() > 75)
        return Problem{tr("Invalid location"),
                       tr("The location you have chosen is too long.  It must be 75 characters or less.")};
    if (fields.directoryComment.size() > 40)
        return Problem{tr("Invalid directory comment"), tr("The directory comment you have entered is too "
                                                           "long.  It must be 40 characters or less.")};
    return std::nullopt;
}

std::optional<CreateAccountChecks::Problem> CreateAccountChecks::checkProfile(const QString &hyperlink,
                                                                              const QString &profileComment) {
    if (hyperlink.size() > 1024)
        return Problem{tr("Invalid hyperlink"),
                       tr("The hyperlink you have entered in your profile is too long."
                          "  It must be 1,024 characters or less.")};
    if (profileComment.size() > 2000)
        return Problem{tr("Invalid profile comment"),
                       tr("The profile comment you have entered is too long.  It "
                          "must be 2,000 characters or less.")};
    return std::nullopt;
}

bool CreateAccountChecks::isEmailForm(const QString &address) {
    const QStringList parts = address.split(QLatin1Char('@'));
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty()) return false;
    return parts[1].split(QLatin1Char('.')).size() > 1;
}

CreateAccountChecks::HomeDirectory CreateAccountChecks::homeDirectory(int tag, const QString &firstHost,
                                                                      const QString &secondHost) {
    // Only tag 4 uses the second host. Tags such as 0 or 6 fall to port 2010 on the first host.
    switch (tag) {
    case 1:
        return on(firstHost, 2012);
    case 2:
        return on(firstHost, 2040);
    case 3:
        return on(firstHost, 2036);
    case 4:
        return on(secondHost, 2012);
    case 5:
        return on(firstHost, 2024);
    default:
        return on(firstHost, 2010);
    }
}

QStringList CreateAccountChecks::recentLoginIDs(QStringList previous, const QString &loginName) {
    previous.append(loginName);
    // The loop drops several names when the list was already too long. A repeated name is not
    // removed, so it can appear twice.
    while (previous.size() > kMaxRecentLoginIDs)
        previous.removeFirst();
    return previous;
}

int CreateAccountChecks::upgradedCountryIndex(qint64 code) {
    // Codes 2 to 183 keep their value, and codes above 184 shift down by one (185 becomes 184).
    // Codes 0 and 1 both give item 0, and only 184 gives item 1.
    if (code == 1) return 0;
    if (code == 184) return 1;
    if (code > 184) return static_cast<int>(code - 1);
    return static_cast<int>(code);
}

std::optional<int> CreateAccountChecks::upgradedGenderIndex(qint64 code) {
    // Code 0 becomes item 1 and code 1 becomes item 2. Item 0 is never produced.
    if (code == 0) return 1;
    if (code == 1) return 2;
    return std::nullopt;
}
