/*
 * Keeps the registered presenter in one static pointer, which is reset to null when that presenter
 * is destroyed.
 */
#include "protocols/AlertSheetPresenter.h"

AlertSheetPresenter *AlertSheetPresenter::s_instance = nullptr;

AlertSheetPresenter *AlertSheetPresenter::sharedInstance() {
    return s_instance;
}

void AlertSheetPresenter::setSharedInstance(AlertSheetPresenter *instance) {
    s_instance = instance;
}

AlertSheetPresenter::~AlertSheetPresenter() {
    if (s_instance == this) s_instance = nullptr;
}
