#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>

class NetDiagnosticController;
class UserDefaults;

// One window's connectivity test: the web service names a diagnostic server and tells the member's
// address as it sees it, the diagnostic client connects and logs in (and learns the address the server
// sees), then the server probes the member's peer-link port (base port + 1). The verdict is submitted
// to the service and kept as the global default "firewall", which chooses between peer-to-peer and
// relayed calls. Each step has a 30 s time-out, so every run ends. The windows that run it add their
// texts through the observer. Main thread only.
class NetDiagnosticRun : public QObject {
    Q_OBJECT
public:
    enum State { Idle = 0, WebService = 1, Connecting = 2, LoggingIn = 3, PortTest = 4, Results = 5 };
    // How an event ended the current step.
    enum class Step {
        WebServiceAnswered,
        WebServiceFailed,
        TimedOut,
        Connected,
        NotConnected,
        LoginAnswered,
        LoginLost,
        Busy,         // redirected to another server
        TooBusy,      // one redirect too many: the login failed
        PortAnswered, // the server reached the port
        PortFailed,
        PortNoResponse,
    };
    // Whether the member goes through a proxy: the first-run assistant compares the local address with
    // the web server's view, the diagnostic window the diagnostic server's view with the web server's.
    enum class ProxyRule { LocalVersusWeb, ServerVersusWeb };
    enum PortResult { NoAnswer = 0, Succeeded = 1, Failed = 2 };

    struct Record {
        int state = Idle;
        QString serverIPAddress;
        quint16 serverPort = 0;
        QString ipAddressViaHTTP;
        QString ipAddressLocal;
        QString ipAddressViaServer;
        bool gotHTTP = false;
        bool gotServer = false;
        int port2001 = NoAnswer;
        int testedPort = 0; // base port + 1
    };

    struct NetworkInfo {
        QString internetIPAddress;
        QString localIPAddress;
        QString webIPAddress;
        bool isFirewall = false;
        bool isNAT = false;
        bool isProxy = false;
    };

    class Observer {
    public:
        virtual ~Observer() = default;
        // A state was entered (before its requests go out; for Results, before the verdict is stored).
        virtual void stateEntered(int state) = 0;
        virtual void stepEnded(Step step) = 0;
        // The verdict was stored in "firewall" (only when both the web service and the server answered).
        virtual void verdictSaved(bool firewall) { (void)firewall; }
    };

    struct Collaborators {
        NetDiagnosticController &client;
        UserDefaults &defaults;
        std::function<void()> retrieveNetDiagnosticInfo; // the web-service request
        std::function<void(const NetworkInfo &)> updateNetworkInfo;
        std::function<quint16()> basePort;
        ProxyRule proxyRule = ProxyRule::ServerVersusWeb;
        Observer *observer = nullptr;
    };

    static constexpr int kStepTimeoutMs = 30000;
    static constexpr int kMaxRedirects = 3;
    static inline const QString kFirewallKey = QStringLiteral("firewall");

    explicit NetDiagnosticRun(Collaborators collaborators, QObject *parent = nullptr);
    ~NetDiagnosticRun() override;

    // Starts a run from the beginning; nothing while one runs.
    void start();
    bool isRunning() const { return record_.state >= WebService && record_.state < Results; }
    const Record &record() const { return record_; }
    bool isTimerRunning() const { return timer_.isActive(); }

    // The verdict as submitted (what the service learns).
    static NetworkInfo networkInfo(const Record &record, ProxyRule rule);

    // The events, as the notifications deliver them; public for the tests.
    void handleHTTPNotification(const QVariantMap &reply);
    void handleNetDiagNotification(const QVariantMap &event);
    void handleTimeout();

private:
    void executeNetDiagState();
    void enter(int state);
    void endStep(Step step, int next);
    void armTimer();
    void stopTimer();
    void finish();
    void submitNetDiagResults();
    void saveFirewallState();

    Collaborators c_;
    Record record_;
    QTimer timer_;
    int redirects_ = 0;
    bool redirected_ = false;
};
