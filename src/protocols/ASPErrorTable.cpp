/*
 * Maps the web service's numeric return codes to a translated alert title and message. Each row's
 * texts are translation keys looked up at call time in the same context the QT_TRANSLATE_NOOP
 * markers name, so the current language applies. A message may hold a "%@" marker, filled with the
 * reason a load failed or a fallback phrase; codes with no row get a generic text that carries the
 * code. Code 0 means success and yields nothing.
 */
#include "protocols/ASPErrorTable.h"

#include <QCoreApplication>

namespace {
// Must stay equal to the context string in every QT_TRANSLATE_NOOP below, or the lookups here
// would not find their translations.
constexpr char kContext[] = "ASPScriptsController";

// One code's title and message keys; rows are scanned in order and the first row with a matching
// code wins.
struct Row {
    int code;
    const char *title;
    const char *message;
};

// Titles and messages are translation keys; the key itself serves where no translation exists.
constexpr Row kRows[] = {
    {101, QT_TRANSLATE_NOOP("ASPScriptsController", "Invalid user ID / session ID pair"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "Invalid parameters were sent to the server.")},
    {102, QT_TRANSLATE_NOOP("ASPScriptsController", "Account authentication error"),
     QT_TRANSLATE_NOOP("ASPScriptsController",
                       "The server failed to authenticate this account.  Please verify "
                       "that the name and password are correct.")},
    {104, QT_TRANSLATE_NOOP("ASPScriptsController", "User ID not found"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "The server did not recognize the given user ID.")},
    {105, QT_TRANSLATE_NOOP("ASPScriptsController", "Improperly formatted email address"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "The given email address was improperly formatted.")},
    {106, QT_TRANSLATE_NOOP("ASPScriptsController", "Room access denied"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "You have been blocked from entering the selected room.")},
    {107, QT_TRANSLATE_NOOP("ASPScriptsController", "Login name already exists"),
     QT_TRANSLATE_NOOP("ASPScriptsController",
                       "The login name you have chosen already exists.  Please choose another login name.")},
    {110, QT_TRANSLATE_NOOP("ASPScriptsController", "Room not found"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "Could not find the selected room.")},
    {112, QT_TRANSLATE_NOOP("ASPScriptsController", "MyPlace access denied"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "You are not able to access the selected MyPlace.")},
    {113, QT_TRANSLATE_NOOP("ASPScriptsController", "MyPlace not found"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "Could not find the selected MyPlace.")},
    {114, QT_TRANSLATE_NOOP("ASPScriptsController", "User account already upgraded"),
     QT_TRANSLATE_NOOP(
         "ASPScriptsController",
         "This selected user account has already been upgraded.  Please repeat the account creation "
         "process without upgrading from the existing ID.")},
    {118, QT_TRANSLATE_NOOP("ASPScriptsController", "Server access denied"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "You have been denied access to the Orvo VideoChat system.")},
    {119, QT_TRANSLATE_NOOP("ASPScriptsController", "Accounts limit exceeded"),
     QT_TRANSLATE_NOOP("ASPScriptsController",
                       "You have exceeded the the allowed accounts for this computer.  "
                       "Please use one of your existing accounts to login.")},
    {120, QT_TRANSLATE_NOOP("ASPScriptsController", "Invalid IP Address"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "The specified IP Address is not valid.")},
    {125, QT_TRANSLATE_NOOP("ASPScriptsController", "Pal Group name already exists"),
     QT_TRANSLATE_NOOP("ASPScriptsController",
                       "The chosen Pal group name already exists.  Please choose another name.")},
    {126, QT_TRANSLATE_NOOP("ASPScriptsController", "Pal Group not found"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "Could not find the selected Pal group.")},
    {127, QT_TRANSLATE_NOOP("ASPScriptsController", "Pal already exists"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "The selected Pal already exists in your Pal list.")},
    {128, QT_TRANSLATE_NOOP("ASPScriptsController", "Pal not found"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "Could not find the selected Pal.")},
    {130, QT_TRANSLATE_NOOP("ASPScriptsController", "Unable to remove Pal group"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "Failed to remove the selected Pal group.")},
    {133, QT_TRANSLATE_NOOP("ASPScriptsController", "Pal group limit exceeded"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "You have exceeded the maximum allowed Pal groups.")},
    {134, QT_TRANSLATE_NOOP("ASPScriptsController", "Pal limit exceeded"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "You have exceeded the maximum allowed Pals.")},
    {135, QT_TRANSLATE_NOOP("ASPScriptsController", "User already refused"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "The selected user is already in your Refuse list.")},
    {136, QT_TRANSLATE_NOOP("ASPScriptsController", "Self refusal disallowed"),
     QT_TRANSLATE_NOOP("ASPScriptsController",
                       "Sorry, you can not refuse yourself.  (Why would you want to?)")},
    {141, QT_TRANSLATE_NOOP("ASPScriptsController", "User Refused"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "Sorry, the recipient has refused messages from you.")},
    {146, QT_TRANSLATE_NOOP("ASPScriptsController", "Self rating disallowed"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "Sorry, you can not rate yourself.")},
    {147, QT_TRANSLATE_NOOP("ASPScriptsController", "User only accepts messages from Pals"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "The selected user only accepts quick messages from people on "
                                               "his/her Pal list.  You are not on that list.")},
    {997, QT_TRANSLATE_NOOP("ASPScriptsController", "Account creation failed"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "Unable to create the account, %@.")},
    {998, QT_TRANSLATE_NOOP("ASPScriptsController", "Login failed"),
     QT_TRANSLATE_NOOP("ASPScriptsController",
                       "Unable to complete the login process successfully, %@.  Please try again shortly.")},
    {999, QT_TRANSLATE_NOOP("ASPScriptsController", "Operation failed"),
     QT_TRANSLATE_NOOP("ASPScriptsController", "Unable to complete the requested operation, %@.")},
};

// Replaces the login failure's message when the failure reason ends in " 500".
constexpr char kMaintenanceMessage[] =
    QT_TRANSLATE_NOOP("ASPScriptsController",
                      "The server is temporarily unavailable due to system maintenance.  It will be brought "
                      "back online soon.  We apologize for any inconvenience.");
constexpr char kUnknownTitle[] = QT_TRANSLATE_NOOP("ASPScriptsController", "Unknown Error");
// Its "%d" is replaced as plain text by replaceMarker, not by printf-style formatting.
constexpr char kUnknownMessage[] = QT_TRANSLATE_NOOP(
    "ASPScriptsController", "An unknown error (%d) occurred performing the requested task.");
// Used in place of an empty failure reason inside the "%@" messages.
constexpr char kMissingReason[] = QT_TRANSLATE_NOOP("ASPScriptsController", "the reason is unknown");

// Translates at call time, so a language change takes effect on the next lookup; an untranslated
// key comes back as the key itself.
QString tr(const char *key) {
    return QCoreApplication::translate(kContext, key);
}

// Puts the text in place of the first marker in one pass, so markers inside the text stay as they are.
QString replaceMarker(const QString &format, QLatin1String marker, const QString &text) {
    // Only the first marker is replaced: "Unable to create the account, %@." with the reason "x %@
    // y" becomes "Unable to create the account, x %@ y.", and a format with no marker comes back
    // unchanged.
    const qsizetype at = format.indexOf(marker);
    if (at < 0) return format;
    return format.left(at) + text + format.mid(at + marker.size());
}
} // namespace

QString ASPErrorTable::missingReasonText() {
    return tr(kMissingReason);
}

std::optional<ASPErrorTable::Texts> ASPErrorTable::textsForCode(int code, const QString &loadFailReason) {
    // Success has no alert texts.
    if (code == 0) return std::nullopt;
    // An empty reason becomes the translated fallback phrase, for example "Unable to create the
    // account, the reason is unknown."
    const QString reason = loadFailReason.isEmpty() ? missingReasonText() : loadFailReason;
    for (const Row &row : kRows) {
        if (row.code != code) continue;
        // This check looks at the reason as given, so an empty reason never gives the maintenance
        // text.
        if (code == 998 && loadFailReason.endsWith(QLatin1String(" 500")))
            return Texts{tr(row.title), tr(kMaintenanceMessage)};
        // Messages without "%@" are returned as translated; the reason is simply not used.
        return Texts{tr(row.title), replaceMarker(tr(row.message), QLatin1String("%@"), reason)};
    }
    // A code with no row, such as 150, gives "Unknown Error" and "An unknown error (150) occurred
    // performing the requested task."
    return Texts{tr(kUnknownTitle),
                 replaceMarker(tr(kUnknownMessage), QLatin1String("%d"), QString::number(code))};
}
