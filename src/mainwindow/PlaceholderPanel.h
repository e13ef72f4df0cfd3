#pragma once

#include "mainwindow/PanelController.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <memory>

// Stands in a tab for a pane whose subsystem is not in this build: an empty view with the pane's name,
// no actions, and panel operations that do nothing.
class PlaceholderPanel : public PanelController {
public:
    explicit PlaceholderPanel(const QString &title);
    ~PlaceholderPanel() override;

    QWidget *view() override;
    void reset() override {}
    void setWindow(QWidget *window) override { (void)window; }
    void setupForTabSelect() override {}
    bool respondsToAction(const QString &action) const override {
        (void)action;
        return false;
    }
    void performAction(const QString &action, QObject *sender) override { (void)action, (void)sender; }

private:
    QString title_;
    QPointer<QLabel> view_;
};
