#include "protocols/ASPScriptsController.h"

// Handlers of scripts whose sequences are not written yet: they log the reply's return code.

void ASPScriptsController::handle_AddPal(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("addPal", params);
}

void ASPScriptsController::handle_RemovePal(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("removePal", params);
}

void ASPScriptsController::handle_UpdatePal(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("updatePal", params);
}

void ASPScriptsController::handle_AddPalGroup(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("addPalGroup", params);
}

void ASPScriptsController::handle_RemovePalGroup(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("removePalGroup", params);
}

void ASPScriptsController::handle_UpdatePalGroup(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("updatePalGroup", params);
}

void ASPScriptsController::handle_AddRefuse(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("addRefuse", params);
}

void ASPScriptsController::handle_RemoveRefuse(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("removeRefuse", params);
}

void ASPScriptsController::handle_AuthenticateMyPlace(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("authenticateMyPlace", params);
}

void ASPScriptsController::handle_RetrieveMyPlace(const RecordPtr &, const QVariantMap &params) {
    unhandledReply("retrieveMyPlace", params);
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
