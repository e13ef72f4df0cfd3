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
