/*
 * Runs the network diagnostic window. The first call to window() builds the form, a details view
 * in a drawer, a NetDiagnosticController client and a NetDiagnosticRun that reports back through
 * stateEntered, stepEnded and verdictSaved. Each state entered moves the progress bar and opens a
 * log line, and the step that ends it finishes that line. On Results, NetDiagnosticResults fills
 * the verdict fields and adds its paragraphs to the log. Save and print are routed through
 * ActionRouter and act only while the drawer is open. The outside services come in as
 * std::function hooks, so they can be replaced.
 */
#include "setup/NetworkDiagnosticWindowController.h"

#include "application/AlertPresenter.h"
#include "application/CoreORVO.h"
#include "platform/NotificationCenter.h"
#include "platform/OpenDocumentWriter.h"
#include "platform/UserDefaults.h"
#include "platform/windows/ActionRouter.h"
#include "platform/windows/InterfaceForm.h"
#include "platform/windows/WindowActivation.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/DTSNotifications.h"
#include "protocols/NetDiagnosticController.h"
#include "session/LoginSession.h"
#include "setup/NetDiagnosticResults.h"
#include "ui/DocumentPrinter.h"
#include "ui/FrameAutosave.h"
#include "ui/LinkColors.h"
#include "ui/ReadableColors.h"
#include "ui/SystemFonts.h"
#include "ui/URLTextView.h"
#include "ui/URLTextViewAdditions.h"
#include "ui_NetworkDiagnosticWindow.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QPrinter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// Action names compared with the router's action strings, and in validateMenuItem with a QAction's
// objectName.
const QString kSaveAction = QStringLiteral("saveDocumentAs:");
const QString kPrintAction = QStringLiteral("customPrint:");
// Colour for alert paragraphs; like black, it is passed through makeReadable before it shows.
const QColor kAlertColor(Qt::red);
} // namespace

// Each hook looks up its singleton when it is called and does nothing, or falls back, when that
// singleton is absent.
NetworkDiagnosticWindowController::Collaborators
NetworkDiagnosticWindowController::liveCollaborators(UserDefaults &defaults,
                                                     std::function<void(QWidget *)> installMenuBar) {
    return {
        defaults,
        std::move(installMenuBar),
        [] {
            // With no web service the retrieval is simply skipped.
            if (auto *web = ASPScriptsController::sharedInstance()) web->retrieveNetDiagnosticInfo();
        },
        [](const NetDiagnosticRun::NetworkInfo &info) {
            if (auto *web = ASPScriptsController::sharedInstance())
                web->updateNetworkInfo(info.internetIPAddress, info.localIPAddress, info.webIPAddress,
                                       info.isFirewall, info.isNAT, info.isProxy);
        },
        [store = &defaults] {
            // Before a session, the base port the listener uses then.
            const LoginSession *session = LoginSession::sharedInstance();
            // With a session, its base port is used; otherwise the stored "basePort" integer is
            // cast to quint16. The lambda keeps the address of defaults, so defaults must outlive
            // the controller.
            return session ? session->basePort()
                           : static_cast<quint16>(store->integerForKey(QStringLiteral("basePort")));
        },
        [] {
            const LoginSession *session = LoginSession::sharedInstance();
            // Only a Running session resends its state; outside one, a new verdict reaches only
            // the defaults and the notification.
            if (session && session->loginState() == LoginSession::Running)
                CoreORVO::changeOnlineState(session->onlineState());
        },
        [](const QString &key) { CoreORVO::showWebPage(key); },
    };
}

// These three hooks are handed to NetDiagnosticRun in load, so they are required here and a
// missing one aborts at construction. The other hooks are checked where they are used.
NetworkDiagnosticWindowController::NetworkDiagnosticWindowController(Collaborators collaborators)
    : c_(std::move(collaborators)) {
    if (!c_.retrieveNetDiagnosticInfo || !c_.updateNetworkInfo || !c_.basePort)
        qFatal("NetworkDiagnosticWindowController needs the web service and the base port");
}

NetworkDiagnosticWindowController::~NetworkDiagnosticWindowController() {
    // Unhooks this controller from the router while the window still exists.
    if (window_) ActionRouter::setWindowDelegate(window_.get(), nullptr);
    // Destroys the run, which holds this controller as its observer, before window_ and ui_;
    // member order alone would destroy those two first.
    run_.reset();
}

void NetworkDiagnosticWindowController::showWindow() {
    // The first show builds the whole window through window().
    QMainWindow *shown = window();
    windowactivation::bringForward(shown);
}

QMainWindow *NetworkDiagnosticWindowController::window() {
    // Built lazily: the first caller runs load, and every later call returns the same window.
    if (!window_) load();
    return window_.get();
}

// The form is set up first, then the drawer and its view, then the client and the run (which gets
// this as observer), then the signal connections. fitHeight runs last, so the first size leaves
// out the hidden drawer.
void NetworkDiagnosticWindowController::load() {
    window_ = std::make_unique<QMainWindow>();
    ui_ = std::make_unique<Ui::NetworkDiagnosticWindow>();
    InterfaceForm::setUp(*ui_, window_.get());
    frameautosave::setFrameAutosaveName(window_.get(), kFrameName);

    // A fixed height means opening the drawer grows the window by exactly kDrawerHeight (200).
    ui_->networkDetailsDrawer->setFixedHeight(kDrawerHeight);
    ui_->networkDetailsDrawer->hide();
    // The view is parented to the drawer and placed in its scroll view.
    networkDetailsText_ = new URLTextView(ui_->networkDetailsDrawer);
    networkDetailsText_->setObjectName(QStringLiteral("networkDetailsText"));
    networkDetailsText_->setReadOnly(true);
    ui_->networkDetailsScrollView->addWidget(networkDetailsText_);
    // Plain text, so a summary containing "<" or "&" shows literally and is not read as rich text.
    ui_->networkSummary->setTextFormat(Qt::PlainText);

    client_ = std::make_unique<NetDiagnosticController>();
    // The Collaborators' hooks are copied into the run's own Collaborators.
    run_ = std::make_unique<NetDiagnosticRun>(NetDiagnosticRun::Collaborators{
        *client_, c_.defaults, c_.retrieveNetDiagnosticInfo, c_.updateNetworkInfo, c_.basePort,
        NetDiagnosticRun::ProxyRule::ServerVersusWeb, this});

    connect(ui_->networkStart, &QPushButton::clicked, this,
            &NetworkDiagnosticWindowController::startNetworkDiagnostic);
    connect(ui_->networkShowDetails, &QPushButton::clicked, this,
            &NetworkDiagnosticWindowController::toggleDetails);
    connect(ui_->networkHelpButton, &QToolButton::clicked, this,
            &NetworkDiagnosticWindowController::networkHelp);
    ActionRouter::setWindowDelegate(window_.get(), this);
    if (c_.installMenuBar) c_.installMenuBar(window_.get());
    fitHeight();
}

void NetworkDiagnosticWindowController::fitHeight() {
    // The drawer opens below the content: the window grows by it and shrinks back, keeping its width.
    ui_->layout->activate();
    window_->layout()->activate();
    window_->resize(window_->width(), window_->sizeHint().height());
}

void NetworkDiagnosticWindowController::startNetworkDiagnostic() {
    // A second Start during a run is ignored; the button also stays disabled until the Results
    // state.
    if (run_->isRunning()) return;
    ui_->networkStart->setEnabled(false);
    for (QLabel *field : {ui_->networkFirewallDetected, ui_->networkProxyDetected, ui_->networkNATDetected,
                          ui_->networkSummary})
        field->clear();
    // The log is reset to one empty paragraph, so the first step's line starts below it.
    networkDetailsText_->setPlainText(QStringLiteral("\n"));
    run_->start();
}

bool NetworkDiagnosticWindowController::isDrawerOpen() const {
    // False before load, since ui_ is null then. isVisibleTo checks the drawer against its window,
    // so it holds even while the window itself is hidden.
    return ui_ && ui_->networkDetailsDrawer->isVisibleTo(window_.get());
}

void NetworkDiagnosticWindowController::toggleDetails() {
    window(); // made on first use
    const bool open = !isDrawerOpen();
    ui_->networkDetailsDrawer->setVisible(open);
    ui_->networkShowDetails->setText(open ? tr("Hide Details...") : tr("Show Details..."));
    // The window is resized first; then the router revalidates, so Save and Print follow the
    // drawer.
    fitHeight();
    ActionRouter::sharedRouter().validateActions();
}

QString NetworkDiagnosticWindowController::detailsText() const {
    return networkDetailsText_ ? networkDetailsText_->toPlainText() : QString();
}

void NetworkDiagnosticWindowController::networkHelp() {
    if (c_.showWebPage) c_.showWebPage(QStringLiteral("NetDiagHelp"));
}

// Appends the text at the end in the small system font. Only the part from start onward is
// recoloured, and links are detected before the view scrolls to the bottom.
void NetworkDiagnosticWindowController::addToDetailsReport(const QString &text, const QColor &color) {
    QTextDocument *document = networkDetailsText_->document();
    const QColor base = networkDetailsText_->palette().color(QPalette::Base);
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    const int start = cursor.position();
    QTextCharFormat format;
    format.setFont(systemfonts::smallSystemFont());
    format.setForeground(color);
    cursor.insertText(text, format);
    // The report's black and red made readable on the view's background, whatever the look.
    readablecolors::makeReadable(document, base, start);
    // The log quotes what the servers said: its links only ever open in a browser.
    urltextviewadditions::detectURLs(document, readablecolors::readableOn(linkcolors::text(), base),
                                     urltextviewadditions::LinkScope::BrowserOnly);
    // Scrolling to the maximum keeps the newest line in view.
    networkDetailsText_->verticalScrollBar()->setValue(networkDetailsText_->verticalScrollBar()->maximum());
}

// ---- the run

void NetworkDiagnosticWindowController::stateEntered(int state) {
    // A state's progress percentage, status line and log text.
    struct Step {
        int progress;
        QString line;
        QString log;
    };
    const int port = run_->record().testedPort;
    Step step;
    // Progress goes 20, 35, 50, 80. Results resets the bar to 0 and clears the line instead of
    // showing 100, and any other state is ignored.
    switch (state) {
    case NetDiagnosticRun::WebService:
        step = {20, tr("Contacting server with HTTP..."), tr("Contacting server with HTTP protocol...")};
        break;
    case NetDiagnosticRun::Connecting:
        step = {35, tr("Connecting to diagnostic server..."), tr("Connecting to diagnostic server...")};
        break;
    case NetDiagnosticRun::LoggingIn:
        step = {50, tr("Logging into diagnostic server..."), tr("Logging into diagnostic server...")};
        break;
    case NetDiagnosticRun::PortTest:
        step = {80, tr("Testing TCP port %1...").arg(port), tr("Testing TCP port %1...").arg(port)};
        break;
    case NetDiagnosticRun::Results:
        ui_->networkProgressIndicator->setValue(0);
        ui_->networkProgressText->clear();
        showNetDiagResults();
        // Start is enabled again here, only when the Results state is entered.
        ui_->networkStart->setEnabled(true);
        return;
    default:
        return;
    }
    ui_->networkProgressIndicator->setValue(step.progress);
    ui_->networkProgressText->setText(step.line);
    addToDetailsReport(step.log);
}

// Every text starts with a space and ends with a newline, closing the line stateEntered opened.
// For example, "Testing TCP port 2001..." followed by " success.\n" becomes one finished line.
void NetworkDiagnosticWindowController::stepEnded(NetDiagnosticRun::Step step) {
    using S = NetDiagnosticRun::Step;
    QString text;
    switch (step) {
    case S::WebServiceAnswered:
    case S::Connected:
    case S::LoginAnswered:
    case S::PortAnswered:
        text = tr(" success.\n");
        break;
    case S::WebServiceFailed:
        text = tr(" failed to connect!\n");
        break;
    case S::TimedOut:
        text = tr(" timed out, diagnostic aborted!\n");
        break;
    case S::NotConnected:
        text = tr(" timed out.\n");
        break;
    case S::LoginLost:
    case S::PortFailed:
        text = tr(" failed.\n");
        break;
    case S::Busy:
        text = tr(" busy. (redirect)\n");
        break;
    case S::TooBusy:
        text = tr(" busy, too many redirects.\n");
        break;
    case S::PortNoResponse:
        text = tr(" no response.\n");
        break;
    }
    addToDetailsReport(text);
}

void NetworkDiagnosticWindowController::showNetDiagResults() {
    const NetDiagnosticResults results = NetDiagnosticResults::forRun(
        run_->record(), NetDiagnosticResults::dnsServersString(c_.nameServerFile));
    ui_->networkFirewallDetected->setText(results.firewall);
    ui_->networkProxyDetected->setText(results.proxy);
    ui_->networkNATDetected->setText(results.nat);
    ui_->networkSummary->setText(results.summary);
    // Alert paragraphs are shown in red and the rest in black, both made readable by
    // addToDetailsReport.
    for (const NetDiagnosticResults::Paragraph &paragraph : results.log)
        addToDetailsReport(paragraph.text, paragraph.alert ? kAlertColor : QColor(Qt::black));
}

// The verdict itself is not used here. The Networking pane re-reads "firewall" from the defaults
// when this notification arrives.
void NetworkDiagnosticWindowController::verdictSaved(bool) {
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetworkingStateNotification));
    if (c_.resendOnlineState) c_.resendOnlineState();
}

// ---- saving and printing

bool NetworkDiagnosticWindowController::saveLog(const QString &path, QString *error) const {
    // Before the window exists there is nothing to save; error is left untouched.
    if (!networkDetailsText_) return false;
    return OpenDocumentWriter::write(*networkDetailsText_->document(), path, error);
}

bool NetworkDiagnosticWindowController::printLog(QPrinter *printer) const {
    // Also false before the window exists.
    return networkDetailsText_ && DocumentPrinter::print(*networkDetailsText_->document(), printer);
}

void NetworkDiagnosticWindowController::saveDocumentAs() {
    // A window-modal sheet with "Network Diagnostic.odt" as the suggested name; it deletes itself
    // on close.
    auto *dialog =
        new QFileDialog(window_.get(), tr("Save"), tr("Network Diagnostic") + QStringLiteral(".odt"),
                        tr("OpenDocument text (*.odt)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("odt"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The log as it is when the member confirms.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        QString error;
        // On failure, a sheet gives the native form of the path and the writer's error text.
        if (saveLog(path, &error)) return;
        AlertPresenter::openSheet(
            window_.get(), tr("The diagnostic log was not saved"),
            tr("It could not be written to %1: %2.").arg(QDir::toNativeSeparators(path), error));
    });
    dialog->open();
}

void NetworkDiagnosticWindowController::customPrint() {
    if (!networkDetailsText_) return;
    // The callback runs only when printing fails, and opens an alert sheet.
    DocumentPrinter::runPrintPanel(window_.get(), *networkDetailsText_->document(), [this] {
        AlertPresenter::openSheet(window_.get(), tr("The diagnostic log was not printed"),
                                  tr("The printer reported an error."));
    });
}

bool NetworkDiagnosticWindowController::respondsToAction(const QString &action) const {
    // Only these two actions are claimed.
    return action == kSaveAction || action == kPrintAction;
}

void NetworkDiagnosticWindowController::performAction(const QString &action, QObject *) {
    // Actions that arrive while the drawer is closed are dropped, in line with validateMenuItem.
    if (!isDrawerOpen()) return;
    if (action == kSaveAction)
        saveDocumentAs();
    else if (action == kPrintAction)
        customPrint();
}

bool NetworkDiagnosticWindowController::validateMenuItem(QAction &item) {
    // Other menu items stay enabled; Save and Print follow the drawer.
    if (respondsToAction(item.objectName())) return isDrawerOpen();
    return true;
}
