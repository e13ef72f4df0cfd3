/*
 * Counts one reply's fields, in order, against bounds chosen by its script. listsOf gives each
 * script's numbered lists. take finds the list a name belongs to and reads it, or skips it past
 * the list's bound or once the list holds as many fields as its entries can. Each list's skips and
 * highest number are kept for logWhatWasLeftOut. Names of no list go to takeUnnamed, whose
 * overflow refuses the reply from then on.
 */
#include "protocols/ReplyFieldBounds.h"

#include "platform/Log.h"
#include "protocols/ASPValues.h"

#include <algorithm>

namespace {
const QString kLog = QStringLiteral("[ASP]");
} // namespace

QList<ReplyFieldBounds::List> ReplyFieldBounds::listsOf(QLatin1StringView script) {
    if (script == QLatin1StringView("authenticateUser"))
        return {
            {"pals",
             {{"lngPalUserID", ""},
              {"strPalDisplayName", ""},
              {"lngParentPalGroupID", ""},
              {"blnHideFromPal", ""}},
             1,
             kMostPals},
            {"pal groups", {{"lngPalGroupID", ""}, {"strPalGroupName", ""}}, 1, kMostPalGroups},
            {"refused members",
             {{"lngRefuseUserID", ""}, {"strRefuseDisplayName", ""}, {"dteDateRefused", ""}},
             1,
             kMostRefusals},
            {"own interests", {{"strInterest", ""}}, 1, kMostOwnInterests},
        };
    if (script == QLatin1StringView("retrieveProfileData"))
        return {{"interests", {{"strInterest", ""}}, 1, kMostMemberInterests}};
    if (script == QLatin1StringView("retrieveQMList"))
        return {{"waiting messages", {{"lngQMID", ""}}, 1, kMostWaitingMessages}};
    if (script == QLatin1StringView("getUsersByInterest"))
        return {{"matches",
                 {{"lngUserID", ""},
                  {"intUserState", ""},
                  {"strDisplayName", ""},
                  {"strDirectoryComment", ""},
                  {"strLocation", ""},
                  {"dteLastLoginDate", ""}},
                 1,
                 kMostInterestMatches}};
    if (script == QLatin1StringView("retrieveNetDiagnosticInfo"))
        return {
            {"diagnostic ports", {{"intDiagPort", ""}, {"strDiagPort", "Name"}}, 0, kMostDiagnosticPorts}};
    // A script not named here has no lists, so every field it sends counts toward
    // kMostOtherFields.
    return {};
}

ReplyFieldBounds::ReplyFieldBounds(QLatin1StringView script)
    : script_(script)
    , lists_(listsOf(script))
    , counts_(lists_.size()) {}

ReplyFieldBounds::Listed ReplyFieldBounds::find(QByteArrayView name) const {
    for (qsizetype l = 0; l < lists_.size(); ++l) {
        for (const Field &field : lists_[l].fields) {
            const QByteArrayView prefix = field.prefix;
            const QByteArrayView suffix = field.suffix;
            // At least one character must lie between prefix and suffix: a bare "strDiagPort" is
            // no entry.
            if (name.size() <= prefix.size() + suffix.size() || !name.startsWith(prefix) ||
                !name.endsWith(suffix))
                continue;
            const QByteArrayView digits =
                name.sliced(prefix.size(), name.size() - prefix.size() - suffix.size());
            // Another field that merely begins with a list's name ("strDiagPortCount") is none of its
            // entries.
            if (digits.front() < '0' || digits.front() > '9') continue;
            // "strDiagPort3Name" gives digits "3", number 3. A number fieldNumber rejects becomes
            // -1, below every list's first number, so the entry is skipped.
            return {l, aspvalues::fieldNumber(digits).value_or(-1)};
        }
    }
    return {};
}

bool ReplyFieldBounds::isWithinBound(const Listed &listed) const {
    const List &list = lists_[listed.list];
    // Pals, first 1 and most 10000, read numbers 1 to 10000. Diagnostic ports, first 0 and most
    // 256, read 0 to 255.
    return listed.number >= list.first && listed.number < list.first + list.most;
}

ReplyFieldBounds::Entry ReplyFieldBounds::take(QByteArrayView name) {
    if (refused_) return Entry::Refused;
    const Listed listed = find(name);
    if (listed.list < 0) return takeUnnamed();
    Counts &counts = counts_[listed.list];
    const List &list = lists_[listed.list];
    // A name repeated past what the list's entries hold is skipped as well: the service names each once.
    if (!isWithinBound(listed) || counts.read == list.most * list.fields.size()) {
        ++counts.skipped;
        counts.highest = std::max(counts.highest, listed.number);
        return Entry::Skipped;
    }
    ++counts.read;
    return Entry::Read;
}

ReplyFieldBounds::Entry ReplyFieldBounds::takeUnnamed() {
    // others_ grows before the test, so the 1001st unnamed field refuses. refused_ then stays set,
    // and take refuses every later field as well.
    if (refused_ || ++others_ > kMostOtherFields) {
        refused_ = true;
        return Entry::Refused;
    }
    return Entry::Read;
}

// Changes no counts; an unreadable number (-1) counts as past the bound.
bool ReplyFieldBounds::isPastItsBound(QByteArrayView name) const {
    const Listed listed = find(name);
    return listed.list >= 0 && !isWithinBound(listed);
}

void ReplyFieldBounds::logWhatWasLeftOut() const {
    for (qsizetype l = 0; l < lists_.size(); ++l) {
        if (counts_[l].skipped == 0) continue;
        // Only lists with skipped fields are logged.
        Log::line(kLog,
                  QStringLiteral("a %1 reply listed %2 past the first %3: %4 of its fields were left out "
                                 "(numbered up to %5)")
                      .arg(script_, QLatin1String(lists_[l].what))
                      .arg(lists_[l].most)
                      .arg(counts_[l].skipped)
                      .arg(counts_[l].highest));
    }
}
