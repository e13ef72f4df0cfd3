#pragma once

#include <QString>
#include <optional>

// The one table of alert texts for the web service's return codes, including the codes the client
// makes up itself: 997 (a load failed while creating an account), 998 (while authenticating),
// 999 (otherwise) and 996 (an account reply without IDs).
class ASPErrorTable {
public:
    struct Texts {
        QString title;
        QString message;
    };

    // nullopt for code 0. loadFailReason is the reason of the most recent failed load (empty when
    // none); it goes into the texts of 997, 998 and 999 exactly as it stands.
    static std::optional<Texts> textsForCode(int code, const QString &loadFailReason);

    // Stands for the reason when no load has failed yet.
    static QString missingReasonText();
};
