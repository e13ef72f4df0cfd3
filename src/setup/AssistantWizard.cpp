/*
 * A wizard that hands every Continue or Finish check to one callback given at construction. An
 * empty callback stops the program.
 */
#include "setup/AssistantWizard.h"

AssistantWizard::AssistantWizard(std::function<bool()> mayLeavePage, QWidget *parent)
    : QWizard(parent)
    , mayLeavePage_(std::move(mayLeavePage)) {
    if (!mayLeavePage_) qFatal("AssistantWizard needs its controller's page check");
}

bool AssistantWizard::validateCurrentPage() {
    return mayLeavePage_();
}
