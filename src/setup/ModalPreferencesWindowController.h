#pragma once

#include "setup/ModalPreferencePaneProtocol.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class FittingScrollArea;
class QAction;
class QActionGroup;
class QMainWindow;
class UserDefaults;
namespace Ui {
class ModalPreferencesWindow;
}

// The preferences window: a toolbar of panes over a stack of their views, with Help, Cancel and Save.
// It knows nothing of the settings. Save asks every pane, in the order shown, to validate, then every
// pane to save, writes the settings file and posts "preferencesSavedNotification"; Save and Cancel (the
// close control too) end the controller at the end of the current event, and the panes with it. The
// window opens on the pane shown last. Main thread only.
class ModalPreferencesWindowController : public QObject {
    Q_OBJECT
public:
    using Pane = std::unique_ptr<ModalPreferencePaneProtocol>;
    static inline const QString kLastPaneKey = QStringLiteral("Modal Preferences Window Last Pane");
    static inline const QString kFrameName = QStringLiteral("Modal Preferences Window Frame");

    // Each pane is filled once, right after its view is made.
    ModalPreferencesWindowController(std::vector<Pane> panes, UserDefaults &defaults);
    ~ModalPreferencesWindowController() override;

    QMainWindow *window() const { return window_.get(); }
    const QStringList &panesOrder() const { return panesOrder_; }
    ModalPreferencePaneProtocol *pane(const QString &name) const;
    // The pane shown (the window's title), or empty before one is.
    QString selectedPaneName() const { return shown_; }
    QAction *toolbarItem(const QString &name) const { return toolbarItems_.value(name); }

    void showWindow();
    void showPanelNamed(const QString &name);
    void save();
    void cancel();
    void help();
    // Switches to the pane; a name no pane has changes nothing.
    void setupPaneNamed(const QString &name);

signals:
    // The controller is about to go, after Save or Cancel.
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createPaneSelector();
    // Sizes the window to the pane its page holds.
    void fitToPane(FittingScrollArea &page);
    void finish();

    UserDefaults &defaults_;
    std::unique_ptr<Ui::ModalPreferencesWindow> ui_;
    std::unique_ptr<QMainWindow> window_;
    std::vector<Pane> panes_;
    QHash<QString, ModalPreferencePaneProtocol *> preferencePanes_;
    QStringList panesOrder_;
    QHash<QString, QAction *> toolbarItems_;
    QActionGroup *toolbarGroup_ = nullptr;
    QString shown_;
    bool finishing_ = false;
};
