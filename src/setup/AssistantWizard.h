#pragma once

#include <QWizard>
#include <functional>

// An assistant window whose Continue and Finish ask its controller first: the controller answers whether
// the page may be left now (a page that waits on a server answers no and moves on by itself later).
class AssistantWizard : public QWizard {
public:
    explicit AssistantWizard(std::function<bool()> mayLeavePage, QWidget *parent = nullptr);
    bool validateCurrentPage() override;

private:
    std::function<bool()> mayLeavePage_;
};
