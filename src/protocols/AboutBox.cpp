/*
 * Keeps the registered about box in one static pointer, cleared when that box is destroyed.
 */
#include "protocols/AboutBox.h"

AboutBox *AboutBox::s_instance = nullptr;

AboutBox *AboutBox::sharedInstance() {
    return s_instance;
}

void AboutBox::setSharedInstance(AboutBox *instance) {
    s_instance = instance;
}

AboutBox::~AboutBox() {
    if (s_instance == this) s_instance = nullptr;
}
