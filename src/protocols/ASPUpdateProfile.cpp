// The own profile upload, "updateProfile".

#include "protocols/ASPScriptsController.h"

#include "platform/Log.h"
#include "protocols/ASPValues.h"
#include "session/LoginSession.h"

namespace {
const QString kLog = QStringLiteral("[ASP]");
}

void ASPScriptsController::updateProfileWithImage(bool withImage) {
    const LoginSession &session = with_.session;
    // With no profile loaded, nothing is sent.
    if (!session.profile()) return;
    const QVariantMap &profile = *session.profile();
    RecordPtr record = sessionRecord();
    // Copies a profile entry under its service name only when the profile has it; the service
    // field comes first and the profile key second.
    auto copy = [&](const char *field, const char *key) {
        const QString name = QLatin1String(key);
        if (profile.contains(name)) record->insert(QLatin1String(field), profile.value(name));
    };
    copy("intAge", "age");
    copy("intConnectionType", "connectionType");
    copy("intEthnicity", "ethnicity");
    copy("intGender", "gender");
    copy("intStatus", "status");
    copy("strLocation", "location");
    copy("strHyperlink", "hyperlink");
    copy("blnProfileEnabled", "enabled");
    copy("blnShowRating", "showRating");
    // The comment goes out with CR LF line ends.
    if (profile.contains(QStringLiteral("profileComment")))
        record->insert(QStringLiteral("strProfileComment"),
                       aspvalues::crlfText(profile.value(QStringLiteral("profileComment")).toString()));
    // Interests are numbered from 1, so the first goes as strInterest1; a missing or empty list
    // adds none.
    const QStringList interests = profile.value(QStringLiteral("interests")).toStringList();
    for (int i = 0; i < interests.size(); ++i)
        record->insert(QStringLiteral("strInterest%1").arg(i + 1), interests.at(i));
    // Pictures go as file parts straight from memory: no temporary files to clean up afterwards.
    if (withImage) {
        // A missing image goes as an empty byte array, since value() then yields an invalid
        // QVariant.
        record->insert(QStringLiteral("binLargePicture"),
                       profile.value(QStringLiteral("largeImage")).toByteArray());
        record->insert(QStringLiteral("binSmallPicture"),
                       profile.value(QStringLiteral("smallImage")).toByteArray());
    }
    sendASPCommand(QStringLiteral("updateProfile"), record, true);
}

void ASPScriptsController::handle_UpdateProfile(const RecordPtr &, const QVariantMap &params) {
    const LoginSession &session = with_.session;
    // While an account is being created, the reply is passed on to continue that sequence and is
    // not checked or logged here.
    if (session.loginState() == LoginSession::CreatingAccount) {
        continueAccountCreateAfterReply(params, 1);
        return;
    }
    const int code = params.value(aspkeys::returnCode, 0).toInt();
    if (code != 0) Log::line(kLog, QStringLiteral("updateProfile failed, error %1").arg(code));
}
