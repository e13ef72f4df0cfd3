#pragma once

#include "platform/windows/ActionResponder.h"
#include "protocols/NetDiagnosticRun.h"
#include "protocols/NetworkDiagnosticWindow.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class NetDiagnosticController;
class QMainWindow;
class QPrinter;
class URLTextView;
class UserDefaults;
namespace Ui {
class NetworkDiagnosticWindow;
}

// The network diagnostic window: the member runs the connectivity test with Start, follows its steps,
// reads the verdict (firewall, proxy, NAT) and a summary, and keeps a detailed log in a drawer below the
// window's content, which the Edit menu saves as OpenDocument text and prints while it is open. The
// verdict goes to the service and into "firewall"; the Networking pane hears of it. The window is made
// on first show and lives until the program ends. Main thread only.
class NetworkDiagnosticWindowController : public QObject,
                                          public NetworkDiagnosticWindow,
                                          public ActionResponder,
                                          private NetDiagnosticRun::Observer {
    Q_OBJECT
public:
    struct Collaborators {
        UserDefaults &defaults;
        std::function<void(QWidget *window)> installMenuBar;
        std::function<void()> retrieveNetDiagnosticInfo;
        std::function<void(const NetDiagnosticRun::NetworkInfo &)> updateNetworkInfo;
        std::function<quint16()> basePort;
        // After a new verdict, while a member is logged in: the presence server learns it.
        std::function<void()> resendOnlineState;
        std::function<void(const QString &pageKey)> showWebPage;
        QString nameServerFile = QStringLiteral("/etc/resolv.conf");
    };
    static constexpr int kDrawerHeight = 200;
    static inline const QString kFrameName = QStringLiteral("NetworkDiagnosticWindow");

    // What the program's window works with: the web-service client, the session and the facade.
    static Collaborators liveCollaborators(UserDefaults &defaults,
                                           std::function<void(QWidget *)> installMenuBar);

    explicit NetworkDiagnosticWindowController(Collaborators collaborators);
    ~NetworkDiagnosticWindowController() override;

    // NetworkDiagnosticWindow: makes the window on first use and brings it to the front.
    void showWindow() override;

    QMainWindow *window(); // made on first use
    NetDiagnosticRun *run() { return run_.get(); }
    NetDiagnosticController *client() { return client_.get(); }
    void startNetworkDiagnostic();
    void toggleDetails();
    bool isDrawerOpen() const;
    // The log as the drawer shows it.
    QString detailsText() const;
    bool saveLog(const QString &path, QString *error = nullptr) const;
    bool printLog(QPrinter *printer) const;

    // ActionResponder: saving and printing the log, only while the drawer is open.
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateMenuItem(QAction &item) override;

private:
    void load();
    void stateEntered(int state) override;
    void stepEnded(NetDiagnosticRun::Step step) override;
    void verdictSaved(bool firewall) override;
    void showNetDiagResults();
    void fitHeight();
    void addToDetailsReport(const QString &text, const QColor &color = Qt::black);
    void saveDocumentAs();
    void customPrint();
    void networkHelp();

    Collaborators c_;
    std::unique_ptr<NetDiagnosticController> client_;
    std::unique_ptr<NetDiagnosticRun> run_;
    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<Ui::NetworkDiagnosticWindow> ui_;
    URLTextView *networkDetailsText_ = nullptr;
};
