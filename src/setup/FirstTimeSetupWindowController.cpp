/*
 * Builds a two-page wizard whose second page starts the connectivity run once, reports each step
 * and unlocks Finish only when the run enters its Results state. The controller observes the run:
 * stateEntered drives the labels and re-opens the gated page's completeness check. Once the test
 * starts, Cancel, the close box and Escape are all blocked until Finish. Accepting the wizard
 * stores the first-run flag and opens the login window.
 */
#include "setup/FirstTimeSetupWindowController.h"

#include "application/LoginWindowOpener.h"
#include "platform/UserDefaults.h"
#include "platform/windows/WindowActivation.h"
#include "protocols/NetDiagnosticController.h"
#include "setup/NetworkDiagnosticWindowController.h"
#include "ui/PlainLabel.h"
#include "ui/WindowPlacement.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWizard>
#include <QWizardPage>

namespace {

// A page whose Next or Finish waits on the given condition; update() asks again.
class GatedPage : public QWizardPage {
public:
    // QWizard asks the condition whenever it re-checks the page, and it only re-checks after
    // completeChanged, which update emits.
    explicit GatedPage(std::function<bool()> complete)
        : complete_(std::move(complete)) {}
    bool isComplete() const override { return complete_(); }
    void update() { emit completeChanged(); }

private:
    std::function<bool()> complete_;
};

// Century Gothic at 20 points when that family is installed, otherwise the system's general font
// at the same size.
PlainLabel *titleField(const QString &text) {
    auto *title = new PlainLabel(text);
    title->setObjectName(QStringLiteral("titleTextField"));
    const QString family = QStringLiteral("Century Gothic");
    QFont font = QFontDatabase::families().contains(family)
                     ? QFont(family)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(20);
    title->setFont(font);
    return title;
}

// A word-wrapped label; with the default empty name, objectName stays empty.
PlainLabel *paragraph(const QString &text, const char *name = "") {
    auto *label = new PlainLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    return label;
}

} // namespace

FirstTimeSetupWindowController::Collaborators
FirstTimeSetupWindowController::liveCollaborators(UserDefaults &defaults,
                                                  std::function<void(QWidget *)> installMenuBar) {
    // Borrows the diagnostic window's live service hooks; only the retrieve, update and base-port
    // functions are passed on.
    NetworkDiagnosticWindowController::Collaborators diagnostic =
        NetworkDiagnosticWindowController::liveCollaborators(defaults, nullptr);
    return {defaults,
            std::move(installMenuBar),
            std::move(diagnostic.retrieveNetDiagnosticInfo),
            std::move(diagnostic.updateNetworkInfo),
            std::move(diagnostic.basePort),
            [] {
                // With no shared opener there is no login window to show, and the hook does
                // nothing.
                if (auto *login = LoginWindowOpener::sharedInstance()) login->showWindow();
            }};
}

FirstTimeSetupWindowController::FirstTimeSetupWindowController(Collaborators collaborators)
    : c_(std::move(collaborators)) {
    // installMenuBar may be missing, but the other four hooks are called without checks later, so
    // a missing one is fatal here.
    if (!c_.retrieveNetDiagnosticInfo || !c_.updateNetworkInfo || !c_.basePort || !c_.showLoginWindow)
        qFatal("FirstTimeSetupWindowController needs the web service, the base port and the login window");
}

FirstTimeSetupWindowController::~FirstTimeSetupWindowController() {
    // Destroys the run first, while the window and its labels still exist, since the run reports
    // back to this controller.
    run_.reset();
    // Removing the filter stops eventFilter reaching this half-destroyed controller while the
    // wizard goes away.
    if (window_) window_->removeEventFilter(this);
}

QWizard *FirstTimeSetupWindowController::window() {
    if (!window_) load();
    return window_.get();
}

void FirstTimeSetupWindowController::load() {
    window_ = std::make_unique<QWizard>();
    QWizard *wizard = window_.get();
    wizard->setObjectName(QStringLiteral("FirstTimeSetupWindow"));
    wizard->setWindowTitle(tr("Orvo VideoChat Setup"));
    wizard->setWizardStyle(QWizard::ClassicStyle);
    // No Back button anywhere: the opening page is the start page and the connectivity page is the
    // last.
    wizard->setOptions(QWizard::NoBackButtonOnStartPage | QWizard::NoBackButtonOnLastPage);
    wizard->setButtonText(QWizard::FinishButton, tr("Finish"));
    wizard->button(QWizard::NextButton)->setObjectName(QStringLiteral("nextButton"));
    wizard->button(QWizard::FinishButton)->setObjectName(QStringLiteral("finishButton"));
    wizard->button(QWizard::CancelButton)->setObjectName(QStringLiteral("cancelButton"));

    auto *opening = new QWizardPage;
    auto *openingLayout = new QVBoxLayout(opening);
    openingLayout->addWidget(titleField(tr("Welcome to Orvo VideoChat")));
    openingLayout->addWidget(paragraph(
        tr("Before you log in for the first time, this assistant checks how this computer reaches the "
           "Orvo VideoChat service, so that your video chats can connect directly or through a relay, "
           "whichever your network allows.\n\nClick Next to start the test. It takes up to a minute.")));
    openingLayout->addStretch();
    wizard->setPage(OpeningPage, opening);

    // Next and Finish on this page stay disabled until stateEntered sets finished_ at Results.
    auto *connectivity = new GatedPage([this] { return finished_; });
    auto *layout = new QVBoxLayout(connectivity);
    layout->addWidget(titleField(tr("Network Connectivity")));
    networkTitle_ = paragraph(tr("Testing your network connection:"), "networkTitle");
    layout->addWidget(networkTitle_);
    networkProgress_ = new QProgressBar;
    networkProgress_->setObjectName(QStringLiteral("networkProgress"));
    // A 0 to 0 range makes the bar an indeterminate busy indicator; it stays hidden until the test
    // starts.
    networkProgress_->setRange(0, 0);
    networkProgress_->setTextVisible(false);
    networkProgress_->hide();
    layout->addWidget(networkProgress_);
    networkText_ = paragraph(QString(), "networkText");
    layout->addWidget(networkText_);
    layout->addStretch();
    setupNextText_ =
        paragraph(tr("Setup is complete. Click Finish to log in to Orvo VideoChat."), "setupNextText");
    setupNextText_->hide();
    layout->addWidget(setupNextText_);
    // Marking the page final shows Finish on it; the gate keeps Finish disabled until the run
    // ends.
    connectivity->setFinalPage(true);
    wizard->setPage(ConnectivityPage, connectivity);
    wizard->setStartId(OpeningPage);

    client_ = std::make_unique<NetDiagnosticController>();
    // The run gets the client, the defaults and the service hooks, and reports to this controller
    // as its observer.
    run_ = std::make_unique<NetDiagnosticRun>(NetDiagnosticRun::Collaborators{
        *client_, c_.defaults, c_.retrieveNetDiagnosticInfo, c_.updateNetworkInfo, c_.basePort,
        NetDiagnosticRun::ProxyRule::LocalVersusWeb, this});

    // Entering the connectivity page is what starts the test; startNetworkDiagnostic ignores later
    // visits.
    connect(wizard, &QWizard::currentIdChanged, this, [this](int id) {
        if (id == ConnectivityPage) startNetworkDiagnostic();
    });
    // Only acceptance, by Finish or next(), runs finish(); a reject through Cancel stores nothing.
    connect(wizard, &QWizard::accepted, this, &FirstTimeSetupWindowController::finish);
    wizard->installEventFilter(this);
    if (c_.installMenuBar) c_.installMenuBar(wizard);
}

void FirstTimeSetupWindowController::showWindow() {
    QWizard *wizard = window();
    if (!wizard->isVisible()) {
        // Only a hidden window is centred, so an open one keeps the place the member moved it to.
        WindowPlacement::centreWhenShown(wizard);
    }
    windowactivation::bringForward(wizard);
}

void FirstTimeSetupWindowController::next() {
    QWizard *wizard = window();
    // On the last page Next stands for Finish, which does nothing until the run has finished.
    if (wizard->currentId() == ConnectivityPage) {
        if (finished_) wizard->accept();
    } else {
        wizard->next();
    }
}

void FirstTimeSetupWindowController::cancel() {
    if (started_) return; // the test runs once and ends with Finish
    window()->reject();
}

void FirstTimeSetupWindowController::startNetworkDiagnostic() {
    // Guards against repeated page changes: the run starts at most once per controller.
    if (started_) return;
    started_ = true;
    // Disabling Cancel, together with the event filter, keeps the window open until Finish.
    window_->button(QWizard::CancelButton)->setEnabled(false);
    networkProgress_->show();
    networkTitle_->setEnabled(true);
    networkText_->setEnabled(true);
    run_->start();
}

void FirstTimeSetupWindowController::stateEntered(int state) {
    // The text uses the state's value as the step number, so it reads correctly only while
    // WebService through PortTest are numbered 1 to 4.
    if (state >= NetDiagnosticRun::WebService && state <= NetDiagnosticRun::PortTest) {
        networkText_->setText(tr("Verifying connectivity (%1 of 4)...").arg(state));
        return;
    }
    // Any state other than the four steps and Results leaves the page unchanged.
    if (state != NetDiagnosticRun::Results) return;
    networkProgress_->hide();
    networkText_->setText(verdict(run_->record()));
    setupNextText_->show();
    finished_ = true;
    // The gate re-asks isComplete, which now returns true and enables Finish.
    if (auto *page = dynamic_cast<GatedPage *>(window_->page(ConnectivityPage))) page->update();
}

QString FirstTimeSetupWindowController::verdict(const NetDiagnosticRun::Record &record) {
    // Without both the HTTP and the server answers nothing is verified; otherwise a successful
    // port 2001 test means direct connections, and any other outcome means a NAT or firewall.
    if (!record.gotHTTP || !record.gotServer) return tr("Could not verify connectivity.");
    if (record.port2001 == NetDiagnosticRun::Succeeded)
        return tr("Verified - able to make direct connections.");
    return tr("Verified - NAT/firewall detected.");
}

void FirstTimeSetupWindowController::finish() {
    // Writes the first-run flag and flushes it before handing over to the login window.
    c_.defaults.setBool(true, kFirstTimeSetupKey);
    c_.defaults.synchronize();
    c_.showLoginWindow();
}

bool FirstTimeSetupWindowController::eventFilter(QObject *watched, QEvent *event) {
    // Once the test has started, the window stays until Finish: neither its close box nor Escape ends it.
    if (watched == window_.get() && started_) {
        if (event->type() == QEvent::Close) {
            // result() stays 0 unless the wizard was accepted, so only the close that follows
            // Finish gets through.
            if (!window_->result()) {
                event->ignore();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // Swallowing Escape keeps QDialog from rejecting the wizard.
            return true;
        }
    }
    // Every other event, and every other watched object, goes on to the default handling.
    return QObject::eventFilter(watched, event);
}
