/*
 * A preferences pane for networking. loadView builds the form and subscribes to the
 * networking-state notification; setup fills in the base port and the status part; validate checks
 * the base port; and save applies it through changeBasePort. setupNetworkingState redraws the
 * status part both from setup and on each notification, for example after the diagnostic window
 * saves a verdict. Every Collaborators hook is optional and is tested at use: with no status hook
 * a server reads as not connected, and with no free-port hook the busy check is skipped.
 */
#include "setup/NetworkingPrefsPanel.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/DTSNotifications.h"
#include "session/LoginSession.h"
#include "ui/PlainMessageBox.h"
#include "ui_NetworkingPrefsPanel.h"

#include <QIntValidator>
#include <QPixmap>

// The pane's name, title, tooltip and help key go to PreferencePane; the form itself is built only
// in loadView.
NetworkingPrefsPanel::NetworkingPrefsPanel(Collaborators collaborators)
    : PreferencePane({QStringLiteral("NetworkingPrefsPanel"), tr("Networking"), tr("Change Network settings"),
                      QStringLiteral("NetDiagHelp")},
                     collaborators.services)
    , c_(std::move(collaborators))
    , ui_(std::make_unique<Ui::NetworkingPrefsPanel>()) {}

NetworkingPrefsPanel::~NetworkingPrefsPanel() {
    // Removes the observer whose lambda captured this, so no notification reaches a destroyed
    // pane.
    NotificationCenter::defaultCenter().removeObserver(this);
}

bool NetworkingPrefsPanel::isValidBasePort(const QString &text) {
    const int port = text.trimmed().toInt(); // no number reads as 0
    // For example, " 2000 " passes, while "1023", "65535" and "abc" (read as 0) fail.
    return port >= kLowestBasePort && port <= kHighestBasePort;
}

void NetworkingPrefsPanel::loadView(QWidget &view) {
    ui_->setupUi(&view);
    // The validator only limits typing to numbers; the 1024 to 65534 range is enforced in
    // validate.
    ui_->basePortField->setValidator(new QIntValidator(0, 99999, ui_->basePortField));
    // With no analyze hook, Analyze stays disabled.
    ui_->analyzeButton->setEnabled(bool(c_.analyze));
    connect(ui_->analyzeButton, &QAbstractButton::clicked, this, [this] {
        if (c_.analyze) c_.analyze();
    });
    NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(kNetworkingStateNotification),
                                                    nullptr,
                                                    [this](const Notification &) { setupNetworkingState(); });
}

void NetworkingPrefsPanel::paneIsBecomingActive() {
    ui_->basePortField->setFocus(Qt::OtherFocusReason);
}

void NetworkingPrefsPanel::setup(bool) {
    ui_->basePortField->setText(QString::number(defaults().integerForKey(kBasePortKey)));
    setupNetworkingState();
}

void NetworkingPrefsPanel::setupNetworkingState() {
    ui_->firewallNoteField->setText(defaults().boolForKey(kFirewallKey) ? tr("NAT/Firewall Detected")
                                                                        : QString());
    // Live while a session runs, even in a window opened before it: this part only shows.
    if (session().loginState() != LoginSession::Running) {
        ui_->natAddressTitle->setVisible(false);
        ui_->natAddressField->setVisible(false);
        ui_->showOnLocalNetworkCheckbox->setChecked(false);
        ui_->showOnLocalNetworkCheckbox->setEnabled(false);
        for (QLabel *label : {ui_->presenceStatusField, ui_->directoryStatusField, ui_->presenceStatusImage,
                              ui_->directoryStatusImage})
            label->clear();
        ui_->presenceStatusImage->setProperty("statusImage", QString());
        ui_->directoryStatusImage->setProperty("statusImage", QString());
        return;
    }
    const QString real = session().realIPAddress();
    const QString local = session().localIPAddress();
    ui_->addressField->setText(real);
    const bool behindNAT = local != real;
    ui_->natAddressField->setText(behindNAT ? local : QString());
    ui_->natAddressTitle->setVisible(behindNAT);
    ui_->natAddressField->setVisible(behindNAT);
    // The checkbox is loaded from the member's own key and enabled only in a live pane.
    if (isLive()) {
        ui_->showOnLocalNetworkCheckbox->setChecked(
            defaults().boolForKey(userKey(userkeys::showOnRendezvous)));
        ui_->showOnLocalNetworkCheckbox->setEnabled(true);
    }
    // A missing hook counts as not connected.
    showStatus(c_.presenceConnected && c_.presenceConnected(), ui_->presenceStatusField,
               ui_->presenceStatusImage);
    showStatus(c_.directoryConnected && c_.directoryConnected(), ui_->directoryStatusField,
               ui_->directoryStatusImage);
}

void NetworkingPrefsPanel::showStatus(bool connected, QLabel *text, QLabel *image) const {
    text->setText(connected ? tr("OK") : tr("Not connected"));
    // The pixmap comes from resources, and the statusImage property names the same image.
    image->setPixmap(QPixmap(connected ? QStringLiteral(":/images/NetworkStatusOnline.png")
                                       : QStringLiteral(":/images/NetworkStatusOffline.png")));
    image->setProperty("statusImage", connected ? QStringLiteral("NetworkStatusOnline")
                                                : QStringLiteral("NetworkStatusOffline"));
}

bool NetworkingPrefsPanel::validate() {
    if (!isValidBasePort(ui_->basePortField->text()))
        return refuse(
            tr("Invalid Base Port"),
            tr("The base port you have specified is invalid.  A valid port must be between 1024 and 65534.  "
               "If you are not sure what value to use, enter the default value of 2000."));
    const int port = ui_->basePortField->text().trimmed().toInt();
    // The busy check runs only when the port differs from the stored one, so keeping the current
    // port is never refused. That port's next port may already be held by this program.
    if (port != defaults().integerForKey(kBasePortKey) && c_.basePortIsFree && !c_.basePortIsFree(port))
        return refuse(busyPortTitle(), busyPortMessage(port));
    return true;
}

QString NetworkingPrefsPanel::busyPortTitle() {
    return tr("Base Port In Use");
}

QString NetworkingPrefsPanel::busyPortMessage(int port) {
    // The message names the next port: a base port of 2000 reports 2001.
    return tr("Calls would reach you on port %1, the port after the base port, but another program is "
              "using it.  Choose another base port; the one you had stays in use until then.")
        .arg(port + 1);
}

void NetworkingPrefsPanel::save(bool live) {
    const int port = ui_->basePortField->text().trimmed().toInt();
    // save does not re-run the busy check, so a port taken between validate and save ends up here.
    if (c_.changeBasePort && !c_.changeBasePort(port)) {
        // Taken since the check, in that instant: the old port stays, and the member hears of it in a
        // window of its own, as the preferences window is closing.
        auto *alert = new PlainMessageBox(QMessageBox::Warning, busyPortTitle(), busyPortTitle(),
                                          QMessageBox::Ok, nullptr);
        alert->setObjectName(QStringLiteral("preferencesAlert"));
        alert->setDetails(busyPortMessage(port));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // The alert has no parent and is not modal, so it outlives the closing preferences window
        // and deletes itself when closed.
        alert->show();
    }
    // The visibility setting is written only in a live pane, matching where setup enables the
    // checkbox.
    if (live)
        defaults().setBool(ui_->showOnLocalNetworkCheckbox->isChecked(), userKey(userkeys::showOnRendezvous));
}
