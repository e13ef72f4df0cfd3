/*
 * Keeps one shared pointer to the diagnostic window, set by its maker and cleared when that window
 * is destroyed.
 */
#include "protocols/NetworkDiagnosticWindow.h"

NetworkDiagnosticWindow *NetworkDiagnosticWindow::s_instance = nullptr;

NetworkDiagnosticWindow *NetworkDiagnosticWindow::sharedInstance() {
    return s_instance;
}

void NetworkDiagnosticWindow::setSharedInstance(NetworkDiagnosticWindow *instance) {
    s_instance = instance;
}

NetworkDiagnosticWindow::~NetworkDiagnosticWindow() {
    if (s_instance == this) s_instance = nullptr;
}
