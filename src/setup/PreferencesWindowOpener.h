#pragma once

#include "application/SetupWindows.h"
#include "application/UpdateChecker.h"
#include "protocols/PreferencesWindow.h"
#include "setup/ModalPreferencesWindowController.h"

#include <QPointer>
#include <functional>

class NetworkDiagnosticWindow;
class QWidget;
class UserDefaults;

// Opens the preferences window for the menus: a window that is open comes to the front, otherwise a new
// one is built over new panes, each given what it works with. While it exists it is the program's
// preferences window; the program makes it at start-up. Main thread only.
class PreferencesWindowOpener : public PreferencesWindow, public SetupWindows {
public:
    struct Collaborators {
        UserDefaults &defaults;
        std::function<void(QWidget *window)> installMenuBar;  // the program's menu bar in the window
        NetworkDiagnosticWindow *networkDiagnostic = nullptr; // the Networking pane's Analyze opens it
    };

    explicit PreferencesWindowOpener(Collaborators collaborators);
    ~PreferencesWindowOpener() override;
    PreferencesWindowOpener(const PreferencesWindowOpener &) = delete;
    PreferencesWindowOpener &operator=(const PreferencesWindowOpener &) = delete;

    ModalPreferencesWindowController *controller() const { return controller_; }

    // PreferencesWindow
    void showWindow() override;
    void showPanelNamed(const QString &name) override;
    // SetupWindows
    void selectProfileSubPanel(int index) override;
    void disposePreferencesWindow() override;
    void disposeAboutBox() override {}

private:
    std::vector<ModalPreferencesWindowController::Pane> makePanes();

    Collaborators c_;
    UpdateChecker updater_;
    QPointer<ModalPreferencesWindowController> controller_;
};
