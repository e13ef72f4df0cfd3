/*
 * Drives NetworkDiagnosticWindowController end to end: a local TCP server plays the diagnostic
 * server, a posted notification plays the HTTP web-service reply, and injected callbacks count web
 * requests, submitted network info and online-state sends. Each run test clicks Start, feeds the
 * HTTP notification, then reads the verdict labels, the details log and the firewall default the
 * run writes back. Other tests cover the details drawer, which gates the save and print menu
 * items, and exporting the log to OpenDocument text and PDF, checked through the odt2txt and
 * pdftotext tools.
 */
#include "setup/NetworkDiagnosticWindowController.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/DTSNotifications.h"
#include "protocols/NetDiagnosticNotifications.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr quint16 kBasePort = 2000;

// The diagnostic server's side, scripted by the test: it answers each message the client sends.
class ScriptedServer {
public:
    // Listens on an ephemeral localhost port; each connection's bytes accumulate in input, and
    // every complete message, ended by CRLF CRLF, is recorded without its terminator and answered
    // through answer when one is set.
    ScriptedServer() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket *peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this, peer] {
                input += peer->readAll();
                // The search is repeated after each removal so several messages arriving in one
                // read are each handled in order, while a partial message waits in input for the
                // next read; the 4 removed extra bytes are the terminator.
                for (qsizetype end = input.indexOf("\r\n\r\n"); end >= 0; end = input.indexOf("\r\n\r\n")) {
                    const QByteArray message = input.left(end);
                    input.remove(0, end + 4);
                    received << message;
                    // A message whose answer is empty bytes gets nothing written back, as for LTR
                    // in the run test.
                    if (answer) peer->write(answer(message));
                }
            });
        });
    }
    QTcpServer server;
    QByteArray input;
    QList<QByteArray> received;
    std::function<QByteArray(const QByteArray &)> answer;
};

// Runs an external tool and returns its standard output after waiting up to 60 seconds; if the
// tool is absent or fails the result is empty, so the caller's contains check fails.
QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

class NetworkDiagnosticWindowControllerTest : public ::testing::Test {
protected:
    // The firewall default starts true so a passing run can be seen clearing it; the observer
    // counts networking-state notices, and a resolv.conf with one nameserver is written into the
    // temporary directory the controller reads.
    void SetUp() override {
        defaults.setBool(true, NetDiagnosticRun::kFirewallKey);
        NotificationCenter::defaultCenter().addObserver(
            &observer, QString::fromLatin1(kNetworkingStateNotification), nullptr,
            [this](const Notification &) { ++stateNotices; });
        QFile resolv(dir.filePath("resolv.conf"));
        ASSERT_TRUE(resolv.open(QIODevice::WriteOnly));
        resolv.write("nameserver 192.0.2.53\n");
    }
    // The observer's handler captures this, so it is removed before the fixture is destroyed.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(&observer); }

    // Order follows Collaborators: the defaults, the web-request counter, the sink for submitted
    // info, a base port of 2000 so the tested TCP port is 2001, the online-state counter and the
    // resolv.conf path; the nullptr entries are left empty.
    NetworkDiagnosticWindowController::Collaborators collaborators() {
        return {defaults,
                nullptr,
                [this] { ++webRequests; },
                [this](const NetDiagnosticRun::NetworkInfo &info) { submitted << info; },
                [] { return kBasePort; },
                [this] { ++onlineStateSent; },
                nullptr,
                dir.filePath("resolv.conf")};
    }
    // Posts a successful HTTP step: result 0 plus the scripted server's address and port, which is
    // where the controller connects next.
    void answerWebService() {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetDiagnosticHTTPNotification), nullptr,
                                                 {{"result", 0},
                                                  {"serverIPAddress", "127.0.0.1"},
                                                  {"serverPort", server.server.serverPort()},
                                                  {"realIPAddress", "127.0.0.1"}});
    }
    // Answers "(none)" when no label has that object name, so a missing label fails the comparison
    // instead of crashing.
    QString text(const char *name) {
        auto *label = controller.window()->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("(none)");
    }
    // Builds an action identified only by its object name, parented to the window so it is freed
    // with it.
    QAction *menuItem(const QString &action) {
        auto *item = new QAction(controller.window());
        item->setObjectName(action);
        return item;
    }

    QObject observer;
    QTemporaryDir dir;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    ScriptedServer server;
    int webRequests = 0;
    int onlineStateSent = 0;
    int stateNotices = 0;
    QList<NetDiagnosticRun::NetworkInfo> submitted;
    // Declared last because members are built in declaration order, so defaults, dir and the
    // counters exist before collaborators() captures them.
    NetworkDiagnosticWindowController controller{collaborators()};
};

} // namespace

TEST_F(NetworkDiagnosticWindowControllerTest, ARunThroughABusyServerPassesAndIsLogged) {
    bool busy = true;
    // The first LGN gets BSY redirecting to this same server, the second gets PTT, and TPN;2001
    // gets PTS; anything else, such as the final LTR, gets no reply.
    server.answer = [&](const QByteArray &message) -> QByteArray {
        if (message == "LGN" && busy) {
            busy = false;
            return "BSY;127.0.0.1;" + QByteArray::number(server.server.serverPort()) + "\r\n\r\n";
        }
        if (message == "LGN") return "PTT;2;2001;2020;127.0.0.1\r\n\r\n";
        if (message == "TPN;2001") return "PTS;2001\r\n\r\n";
        return {};
    };
    auto *start = controller.window()->findChild<QPushButton *>("networkStart");
    ASSERT_TRUE(start);
    start->click();
    // Start stays disabled for the length of the run and is enabled again when it ends, so waiting
    // for it to be enabled waits for the whole run.
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(webRequests, 1);
    EXPECT_EQ(text("networkProgressText"), "Contacting server with HTTP...");
    answerWebService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, 30000))
        << controller.detailsText().toStdString();

    // LTR can still be in flight when Start comes back, so the full message list is awaited
    // separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.received.size() == 4; }, 30000));
    EXPECT_EQ(server.received, (QList<QByteArray>{"LGN", "LGN", "TPN;2001", "LTR"}));
    const QString log = controller.detailsText();
    // The busy login shows as a redirect line followed by a fresh connect and login before the
    // port test and the results.
    EXPECT_TRUE(log.startsWith("\nContacting server with HTTP protocol... success.\n"
                               "Connecting to diagnostic server... success.\n"
                               "Logging into diagnostic server... busy. (redirect)\n"
                               "Connecting to diagnostic server... success.\n"
                               "Logging into diagnostic server... success.\n"
                               "Testing TCP port 2001... success.\n"
                               "\nResults:\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("the following DNS servers: 192.0.2.53."));
    EXPECT_EQ(text("networkFirewallDetected"), "No");
    EXPECT_EQ(text("networkProxyDetected"), "No");
    EXPECT_EQ(text("networkNATDetected"), "No");
    EXPECT_TRUE(text("networkSummary").startsWith("All network connectivity tests passed."));
    EXPECT_EQ(text("networkProgressText"), "");
    // A passing run clears the firewall default set in SetUp, submits one network info, posts one
    // networking-state notice and sends the online state once.
    EXPECT_FALSE(defaults.boolForKey(NetDiagnosticRun::kFirewallKey));
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(stateNotices, 1);
    EXPECT_EQ(onlineStateSent, 1);
}

TEST_F(NetworkDiagnosticWindowControllerTest, AFailedWebStepKeepsTheVerdictAndSaysSoInRed) {
    controller.window()->findChild<QPushButton *>("networkStart")->click();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetDiagnosticHTTPNotification), nullptr,
                                             {{"result", 3}});
    EXPECT_EQ(text("networkFirewallDetected"), "Unknown");
    EXPECT_TRUE(text("networkSummary").startsWith("Failed to contact HTTP server"));
    EXPECT_TRUE(controller.detailsText().startsWith(
        "\nContacting server with HTTP protocol... failed to connect!\n"));
    // A failed run leaves the firewall default as it was, submits nothing and posts no notice.
    EXPECT_TRUE(defaults.boolForKey(NetDiagnosticRun::kFirewallKey));
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_EQ(stateNotices, 0);
    EXPECT_TRUE(controller.window()->findChild<QPushButton *>("networkStart")->isEnabled());
}

TEST_F(NetworkDiagnosticWindowControllerTest, TheDrawerOpensBelowAndGatesSavingAndPrinting) {
    QMainWindow *window = controller.window();
    window->show();
    QAction *save = menuItem(QStringLiteral("saveDocumentAs:"));
    QAction *print = menuItem(QStringLiteral("customPrint:"));
    // Save and print are enabled only while the details drawer is open.
    EXPECT_FALSE(controller.validateMenuItem(*save));
    EXPECT_FALSE(controller.validateMenuItem(*print));
    const int closedHeight = window->height();
    auto *details = window->findChild<QPushButton *>("networkShowDetails");
    ASSERT_TRUE(details);
    details->click();
    EXPECT_TRUE(controller.isDrawerOpen());
    EXPECT_EQ(details->text(), "Hide Details...");
    // Opening the drawer grows the window by at least kDrawerHeight.
    EXPECT_GE(window->height(), closedHeight + NetworkDiagnosticWindowController::kDrawerHeight);
    EXPECT_TRUE(controller.validateMenuItem(*save));
    EXPECT_TRUE(controller.validateMenuItem(*print));
    details->click();
    EXPECT_FALSE(controller.isDrawerOpen());
    EXPECT_EQ(details->text(), "Show Details...");
    EXPECT_FALSE(controller.validateMenuItem(*save));
}

TEST_F(NetworkDiagnosticWindowControllerTest, TheLogIsSavedAsOpenDocumentTextAndPrinted) {
    controller.window()->findChild<QPushButton *>("networkStart")->click();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetDiagnosticHTTPNotification), nullptr,
                                             {{"result", 3}});
    // The failed HTTP run leaves a short log to export.
    const QString odt = dir.filePath("Network Diagnostic.odt");
    QString error;
    ASSERT_TRUE(controller.saveLog(odt, &error)) << error.toStdString();
    EXPECT_TRUE(run("odt2txt", {odt}).contains("Failed to contact HTTP server, testing aborted."));
    // A file that cannot be written is a failure with its reason.
    EXPECT_FALSE(controller.saveLog(dir.filePath("missing/log.odt"), &error));
    EXPECT_FALSE(error.isEmpty());

    const QString pdf = dir.filePath("log.pdf");
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        controller.printLog(&printer);
        // printLog sets one-inch margins, 72 points on each side.
        EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Point), QMarginsF(72, 72, 72, 72));
    }
    const QString printed = run("pdftotext", {pdf, "-"});
    EXPECT_TRUE(printed.contains("Contacting server with HTTP protocol... failed to connect!"))
        << printed.toStdString();
}
