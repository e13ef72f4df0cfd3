/*
 * Runs one network diagnostic as a chain of states. WebService asks the web service for the
 * diagnostic server, and Connecting opens the client. LoggingIn waits for the server's view of the
 * address. PortTest asks the server to probe the base port plus one. Results submits and saves the
 * verdict, then logs off. Each waiting state arms one shared single-shot timer and ends through a
 * notification handler or handleTimeout. Both stop the timer and go through endStep, which tells
 * the optional observer and enters the next state. A notification that arrives in another state is
 * ignored, so a late answer cannot move the run.
 */
#include "protocols/NetDiagnosticRun.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/NetDiagnosticController.h"
#include "protocols/NetDiagnosticNotifications.h"

namespace {
const QString kLog = QStringLiteral("[NetDiag]");
namespace httpkeys {
const QString result = QStringLiteral("result");
const QString serverIPAddress = QStringLiteral("serverIPAddress");
const QString serverPort = QStringLiteral("serverPort");
const QString realIPAddress = QStringLiteral("realIPAddress");
} // namespace httpkeys
} // namespace

NetDiagnosticRun::NetDiagnosticRun(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , c_(std::move(collaborators)) {
    // All three callbacks are required; a run built without them stops the program at once instead
    // of failing partway.
    if (!c_.retrieveNetDiagnosticInfo || !c_.updateNetworkInfo || !c_.basePort)
        qFatal("NetDiagnosticRun needs the web service and the base port");
    timer_.setSingleShot(true);
    timer_.setInterval(kStepTimeoutMs);
    QObject::connect(&timer_, &QTimer::timeout, this, &NetDiagnosticRun::handleTimeout);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QString::fromLatin1(kNetDiagnosticHTTPNotification), nullptr,
                       [this](const Notification &n) { handleHTTPNotification(n.userInfo); });
    // Only this run's own client: another window's run is none of its business.
    center.addObserver(this, QString::fromLatin1(kNetDiagnosticNotification), &c_.client,
                       [this](const Notification &n) { handleNetDiagNotification(n.userInfo); });
}

NetDiagnosticRun::~NetDiagnosticRun() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

void NetDiagnosticRun::start() {
    // A no-op while isRunning(); each new run resets the record and the count of busy redirects.
    if (isRunning()) return;
    record_ = Record{};
    // For example, a base port of 2000 tests port 2001.
    record_.testedPort = c_.basePort() + 1;
    redirects_ = 0;
    redirected_ = false;
    enter(WebService);
}

void NetDiagnosticRun::enter(int state) {
    record_.state = state;
    executeNetDiagState();
}

void NetDiagnosticRun::executeNetDiagState() {
    const int state = record_.state;
    // The observer hears of each state before its work starts, Results included.
    if (c_.observer) c_.observer->stateEntered(state);
    switch (state) {
    case WebService:
        armTimer();
        c_.retrieveNetDiagnosticInfo();
        break;
    case Connecting:
        // Its own time-out as well as the connection's: a connect that stalls anywhere still ends.
        armTimer();
        // After a BSY the client already holds the redirected server, so connect() reuses it
        // instead of the web service's.
        if (redirected_)
            c_.client.connect();
        else
            c_.client.connectToServer(record_.serverIPAddress, record_.serverPort);
        break;
    case LoggingIn:
        armTimer();
        c_.client.sendLogin();
        break;
    case PortTest:
        armTimer();
        c_.client.sendTestPortNumber(record_.testedPort);
        break;
    case Results:
        finish();
        break;
    default:
        break;
    }
}

void NetDiagnosticRun::endStep(Step step, int next) {
    if (c_.observer) c_.observer->stepEnded(step);
    enter(next);
}

void NetDiagnosticRun::handleHTTPNotification(const QVariantMap &reply) {
    if (record_.state != WebService) return;
    stopTimer();
    // A reply without a result code is taken as a success.
    if (reply.value(httpkeys::result, 0).toInt() != 0) return endStep(Step::WebServiceFailed, Results);
    record_.ipAddressViaHTTP = reply.value(httpkeys::realIPAddress).toString();
    record_.serverIPAddress = reply.value(httpkeys::serverIPAddress).toString();
    const uint port = reply.value(httpkeys::serverPort).toUInt();
    // A port beyond 16 bits becomes 0, which makes the client's connect fail and post
    // kNotConnected.
    record_.serverPort = port <= 65535 ? quint16(port) : 0;
    record_.gotHTTP = true;
    endStep(Step::WebServiceAnswered, Connecting);
}

void NetDiagnosticRun::handleNetDiagNotification(const QVariantMap &event) {
    const int message = event.value(netdiag::messageKey, -1).toInt();
    switch (record_.state) {
    case Connecting:
        if (message == netdiag::kConnected) {
            stopTimer();
            record_.ipAddressLocal = event.value(netdiag::ipAddressKey).toString();
            endStep(Step::Connected, LoggingIn);
        } else if (message == netdiag::kNotConnected) {
            stopTimer();
            endStep(Step::NotConnected, Results);
        }
        break;
    case LoggingIn:
        if (message == netdiag::kPortsToTest) {
            stopTimer();
            record_.ipAddressViaServer = event.value(netdiag::realIPAddressKey).toString();
            record_.gotServer = true;
            endStep(Step::LoginAnswered, PortTest);
        } else if (message == netdiag::kServerBusy) {
            stopTimer();
            // A BSY that arrives when redirects_ already equals kMaxRedirects ends the run; the
            // log counts it as busy server kMaxRedirects + 1.
            if (redirects_ >= kMaxRedirects) {
                Log::line(kLog, QStringLiteral("gave up after %1 busy servers").arg(redirects_ + 1));
                return endStep(Step::TooBusy, Results);
            }
            ++redirects_;
            redirected_ = true;
            endStep(Step::Busy, Connecting);
        } else if (message == netdiag::kConnectionLost) {
            stopTimer();
            endStep(Step::LoginLost, Results);
        }
        break;
    case PortTest: {
        // A lost link is no answer: the step ends by its time-out.
        if (message != netdiag::kPortTestSucceeded && message != netdiag::kPortTestFailed) break;
        // A result for another port, for example one still owed from an earlier run, is not this
        // step's answer.
        if (event.value(netdiag::portKey).toInt() != record_.testedPort) break;
        stopTimer();
        const bool reached = message == netdiag::kPortTestSucceeded;
        // Only a reply sets port2001; a step that times out leaves the record's initial value.
        record_.port2001 = reached ? Succeeded : Failed;
        endStep(reached ? Step::PortAnswered : Step::PortFailed, Results);
        break;
    }
    default:
        break;
    }
}

void NetDiagnosticRun::handleTimeout() {
    stopTimer();
    switch (record_.state) {
    case WebService:
    case LoggingIn:
        endStep(Step::TimedOut, Results);
        break;
    case Connecting:
        endStep(Step::NotConnected, Results);
        break;
    case PortTest:
        // Tells the server the test is abandoned, which also clears the controller's port under
        // test.
        c_.client.sendPortTestFailure(record_.testedPort);
        endStep(Step::PortNoResponse, Results);
        break;
    default:
        break;
    }
}

void NetDiagnosticRun::armTimer() {
    timer_.start();
}

void NetDiagnosticRun::stopTimer() {
    timer_.stop();
}

// Submission and saving happen within this call, before LTR is sent.
void NetDiagnosticRun::finish() {
    stopTimer();
    submitNetDiagResults();
    saveFirewallState();
    c_.client.sendLogoff();
}

NetDiagnosticRun::NetworkInfo NetDiagnosticRun::networkInfo(const Record &record, ProxyRule rule) {
    NetworkInfo info;
    info.internetIPAddress = record.ipAddressViaServer;
    info.localIPAddress = record.ipAddressLocal;
    info.webIPAddress = record.ipAddressViaHTTP;
    info.isFirewall = record.port2001 != Succeeded;
    // NAT when the local address differs from the one the diagnostic server saw. The proxy test
    // compares the web service's view with either the local address or the server's view,
    // depending on the rule.
    info.isNAT = record.ipAddressLocal != record.ipAddressViaServer;
    info.isProxy = rule == ProxyRule::LocalVersusWeb ? record.ipAddressLocal != record.ipAddressViaHTTP
                                                     : record.ipAddressViaServer != record.ipAddressViaHTTP;
    return info;
}

void NetDiagnosticRun::submitNetDiagResults() {
    // Needs both the web-service answer and the server's login answer, so a run that ends before
    // PortTest submits nothing.
    if (!record_.gotHTTP || !record_.gotServer) return;
    c_.updateNetworkInfo(networkInfo(record_, c_.proxyRule));
}

void NetDiagnosticRun::saveFirewallState() {
    if (!record_.gotHTTP || !record_.gotServer) return;
    // A port test that failed or never answered both count as a firewall; the observer hears the
    // same verdict that is stored.
    const bool firewall = record_.port2001 != Succeeded;
    c_.defaults.setBool(firewall, kFirewallKey);
    if (c_.observer) c_.observer->verdictSaved(firewall);
}
