/*
 * Supplies the handlers for nine scripts in kScripts that have no sequence of their own: each
 * ignores the request record and passes its script's name with the reply record to unhandledReply,
 * which writes one log line with the return code.
 */
#include "protocols/ASPScriptsController.h"

// Handlers of scripts whose sequences are not written yet: they log the reply's return code.

void ASPScriptsController::handle_AuthenticateMyPlace(const RecordPtr &, const QVariantMap &params) {
    // A reply without intReturnCode, such as the empty record parseResponse builds for an unknown
    // reply type, logs code 0, because getIntegerFromResponse reads a missing key as 0.
    unhandledReply("authenticateMyPlace", params);
}

void ASPScriptsController::handle_RetrieveMyPlace(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("retrieveMyPlace", params);
}

void ASPScriptsController::handle_AuthenticateDirectoryChat(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("authenticateDirectoryChat", params);
}

void ASPScriptsController::handle_GetUsersByInterest(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("getUsersByInterest", params);
}

void ASPScriptsController::handle_UpdateMyPlace(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("updateMyPlace", params);
}

void ASPScriptsController::handle_UpdateUserSettings(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("updateUserSettings", params);
}

void ASPScriptsController::handle_UpdateNetworkInfo(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("updateNetworkInfo", params);
}

void ASPScriptsController::handle_RetrieveNetDiagnosticInfo(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("retrieveNetDiagnosticInfo", params);
}

void ASPScriptsController::handle_UploadStatistics(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("uploadStatistics", params);
}
