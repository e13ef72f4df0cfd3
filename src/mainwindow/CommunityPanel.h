#pragma once

#include "mainwindow/PanelController.h"

class CommunityController;

// The Community tab's pane as the main window drives it: the community controller behind the panes' common
// interface.
class CommunityPanel : public PanelController {
public:
    explicit CommunityPanel(CommunityController &community);

    QWidget *view() override;
    void reset() override;
    void setWindow(QWidget *window) override;
    void setupForTabSelect() override;

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateMenuItem(QAction &item) override;

private:
    CommunityController &community_;
};
