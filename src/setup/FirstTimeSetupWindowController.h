#pragma once

#include "protocols/FirstTimeSetupAssistant.h"
#include "protocols/NetDiagnosticRun.h"

#include <QObject>
#include <functional>
#include <memory>

class NetDiagnosticController;
class QLabel;
class QProgressBar;
class QWizard;
class UserDefaults;

// The first-run assistant: on a new installation, before the first login, it runs the connectivity test
// once, shows a one-line verdict, keeps the "firewall" default that chooses between direct and relayed
// calls, tells the service, marks the first run done ("firstTimeSetup") and hands over to the login
// window. Its window is made on first show. Main thread only.
class FirstTimeSetupWindowController : public QObject,
                                       public FirstTimeSetupAssistant,
                                       private NetDiagnosticRun::Observer {
    Q_OBJECT
public:
    struct Collaborators {
        UserDefaults &defaults;
        std::function<void(QWidget *window)> installMenuBar;
        std::function<void()> retrieveNetDiagnosticInfo;
        std::function<void(const NetDiagnosticRun::NetworkInfo &)> updateNetworkInfo;
        std::function<quint16()> basePort;
        std::function<void()> showLoginWindow;
    };
    // The pages: the opening page and the connectivity test. The camera auto-launch page (1) has no
    // counterpart here: no camera-event launch preference exists to offer.
    enum Page { OpeningPage = 0, ConnectivityPage = 2 };
    static inline const QString kFirstTimeSetupKey = QStringLiteral("firstTimeSetup");

    // The web-service client and the login window of the program.
    static Collaborators liveCollaborators(UserDefaults &defaults,
                                           std::function<void(QWidget *)> installMenuBar);

    explicit FirstTimeSetupWindowController(Collaborators collaborators);
    ~FirstTimeSetupWindowController() override;

    // FirstTimeSetupAssistant: centres a hidden window, then brings it to the front.
    void showWindow() override;
    QWizard *window(); // made on first use
    NetDiagnosticRun *run() { return run_.get(); }
    // The verdict of the run, by its record (empty before the end).
    static QString verdict(const NetDiagnosticRun::Record &record);

    void next();   // the Next button, "Finish" on the last page
    void cancel(); // the Cancel button: closes the window without storing anything
    bool isFinishEnabled() const { return finished_; }

private:
    void load();
    void startNetworkDiagnostic();
    void finish();
    void stateEntered(int state) override;
    void stepEnded(NetDiagnosticRun::Step) override {}
    bool eventFilter(QObject *watched, QEvent *event) override;

    Collaborators c_;
    std::unique_ptr<NetDiagnosticController> client_;
    std::unique_ptr<NetDiagnosticRun> run_;
    std::unique_ptr<QWizard> window_;
    QLabel *setupNextText_ = nullptr;
    QProgressBar *networkProgress_ = nullptr;
    QLabel *networkTitle_ = nullptr;
    QLabel *networkText_ = nullptr;
    bool started_ = false;
    bool finished_ = false;
};
