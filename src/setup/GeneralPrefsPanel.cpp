/*
 * Fills the General pane from the session and the defaults, checks the typed account data in a
 * fixed order and writes it back: account fields to the session, away and font settings to
 * per-member keys, automatic login and the update interval to shared keys. A picked or typed home
 * directory replaces the session's only when the shown text changed, and a new password also
 * updates an existing keyring entry. When live is false the account controls are disabled and only
 * the shared settings are shown and saved.
 */
#include "setup/GeneralPrefsPanel.h"

#include "application/UpdateChecker.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "ui/EmailAddressFormatter.h"
#include "ui/SystemFonts.h"
#include "ui_GeneralPrefsPanel.h"

#include <QIntValidator>
#include <QUrl>

namespace {

// Keys of a home-directory map; typedHomeDirectory builds one, and the field shows its
// description.
const QString kIPAddress = QStringLiteral("ip_address");
const QString kPort = QStringLiteral("port");
const QString kDescription = QStringLiteral("description");

// Update intervals in seconds: one day, 7 days (604800) and 30 days (2592000).
constexpr int kDaily = 86400;
constexpr int kWeekly = 604800;
constexpr int kMonthly = 2592000;

bool isEmailAddressForm(const QString &address) {
    const QStringList parts = address.split(QLatin1Char('@'));
    return parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty() &&
           parts[1].split(QLatin1Char('.')).size() >= 2;
}

} // namespace

// The generated UI object is created here but filled only in loadView.
GeneralPrefsPanel::GeneralPrefsPanel(Collaborators collaborators)
    : PreferencePane({QStringLiteral("GeneralPrefsPanel"), tr("General"),
                      tr("Change directory information, password, and settings"),
                      QStringLiteral("PreferencesGeneral")},
                     collaborators.services)
    , c_(std::move(collaborators))
    , ui_(std::make_unique<Ui::GeneralPrefsPanel>()) {}

GeneralPrefsPanel::~GeneralPrefsPanel() = default;

std::optional<GeneralPrefsPanel::Refusal> GeneralPrefsPanel::check(const Input &in,
                                                                   const QString &sessionPassword) {
    // Limits, in UTF-16 units: display name 1 to 20, e-mail 5 to 100, comment at most 40, home
    // directory text shorter than 107.
    if (in.displayName.isEmpty())
        return Refusal{tr("Invalid display name"),
                       tr("You have not entered a display name.  It must be between 1 and 20 characters.")};
    if (in.displayName.size() >= 21)
        return Refusal{tr("Invalid display name"),
                       tr("The display name you have entered is out of range.  It must be between 1 and 20 "
                          "characters.")};
    if (in.emailAddress.size() < 5 || in.emailAddress.size() >= 101)
        return Refusal{tr("Invalid email address"),
                       tr("The email address you have entered is out of range.  It must be between 5 and 100 "
                          "characters.")};
    if (!isEmailAddressForm(in.emailAddress))
        return Refusal{tr("Invalid email address"),
                       tr("The email address you have entered is formatted incorrectly.")};
    if (in.directoryComment.size() >= 41)
        return Refusal{
            tr("Invalid directory comment"),
            tr("The directory comment you have entered is too long.  It must be 40 characters or less.")};
    if (in.homeDirectory.size() >= 107)
        return Refusal{
            tr("Invalid home directory"),
            tr("The home directory you have entered is out of range.  It must be between 1 and 100 "
               "characters.")};
    // An empty new password skips every password check, so the current password is compared only
    // when a change is asked for.
    if (in.newPassword.isEmpty()) return std::nullopt;
    if (in.currentPassword != sessionPassword)
        return Refusal{tr("Incorrect password"), tr("The current password you have entered is incorrect.")};
    if (in.newPassword != in.confirmPassword)
        return Refusal{
            tr("New passwords do not match"),
            tr("The new password you have entered does not match the confirmation password.  Please "
               "re-enter both passwords.")};
    return std::nullopt;
}

std::optional<QVariantMap> GeneralPrefsPanel::typedHomeDirectory(const QString &text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2 || parts[0].isEmpty()) return std::nullopt;
    bool isNumber = false;
    const int port = parts[1].toInt(&isNumber);
    if (!isNumber || port < 1 || port > 65535) return std::nullopt;
    // The description is always the fixed text, never the typed host.
    return QVariantMap{
        {kIPAddress, parts[0]}, {kPort, port}, {kDescription, QStringLiteral("Home Directory")}};
}

int GeneralPrefsPanel::updateInterval(bool enabled, int item) {
    if (!enabled) return 0;
    // Pop-up items are 0 daily, 1 weekly and 2 monthly, and any other index counts as daily; a
    // cleared checkbox gives 0, meaning no checks.
    return item == 2 ? kMonthly : item == 1 ? kWeekly : kDaily;
}

std::pair<bool, int> GeneralPrefsPanel::updateControls(std::optional<int> interval) {
    // Nothing stored shows checks on and daily; 0 shows checks off; an interval matching none of
    // the three also falls back to daily.
    if (!interval) return {true, 0};
    if (*interval == 0) return {false, 0};
    if (*interval == kMonthly) return {true, 2};
    if (*interval == kWeekly) return {true, 1};
    return {true, 0};
}

void GeneralPrefsPanel::loadView(QWidget &view) {
    ui_->setupUi(&view);
    // Each validator is parented to its field, which owns and deletes it.
    ui_->emailAddressField->setValidator(new EmailAddressFormatter(ui_->emailAddressField));
    ui_->awayDelayField->setValidator(new QIntValidator(0, 9999, ui_->awayDelayField));
    // The help button gets its address only when urlForPage is given.
    if (c_.urlForPage) ui_->passwordHelpButton->setUrl(QUrl(c_.urlForPage(QStringLiteral("ForgotPassword"))));
    for (QGroupBox *box : {ui_->directoryBox, ui_->passwordBox, ui_->settingsBox})
        box->setFont(systemfonts::smallSystemFont());
    connect(ui_->useCurrentButton, &QPushButton::clicked, this, &GeneralPrefsPanel::useCurrentDirectory);
}

void GeneralPrefsPanel::setup(bool live) {
    if (live) {
        const LoginSession &s = session();
        ui_->loginNameField->setText(s.shownUserName());
        ui_->displayNameField->setText(s.displayName());
        ui_->emailAddressField->setText(s.emailAddress());
        ui_->directoryCommentField->setText(s.directoryComment());
        // The field shows the server's description, not its host and port; without a home
        // directory it keeps its designed text.
        if (s.homeDirectory())
            ui_->homeDirectoryField->setText(s.homeDirectory()->value(kDescription).toString());
        // A session locked to its home directory cannot pick another one here.
        if (s.lockedToHomeDirectory()) {
            ui_->homeDirectoryField->setEnabled(false);
            ui_->useCurrentButton->setEnabled(false);
        }
        ui_->showInDirectoryCheckbox->setChecked(s.showInDirectory());
        ui_->autoAwayCheckbox->setChecked(defaults().boolForKey(userKey(userkeys::autoAwayEnabled)));
        ui_->awayDelayField->setText(
            QString::number(defaults().integerForKey(userKey(userkeys::autoAwayDelay))));
        // Only a size the member chose counts: the registered one is the session's idea of the small font.
        const QString fontKey = userKey(userkeys::listViewFontSize);
        ui_->largeFontsCheckbox->setChecked(defaults().hasStoredValue(fontKey) &&
                                            defaults().doubleForKey(fontKey) >
                                                systemfonts::smallSystemFontSize());
    } else {
        // Without a live session every account and per-member control is disabled, but the
        // auto-login and update controls below stay usable.
        for (QWidget *control : std::initializer_list<QWidget *>{
                 ui_->displayNameField, ui_->emailAddressField, ui_->directoryCommentField,
                 ui_->showInDirectoryCheckbox, ui_->miniProfileCheckbox, ui_->homeDirectoryField,
                 ui_->useCurrentButton, ui_->autoAwayCheckbox, ui_->awayDelayField, ui_->largeFontsCheckbox,
                 ui_->currentPasswordField, ui_->newPasswordField, ui_->confirmPasswordField})
            control->setEnabled(false);
        // Clearing the delay shows no member's value.
        ui_->awayDelayField->clear();
    }
    ui_->autoLoginCheckbox->setChecked(defaults().boolForKey(kAutoLoginKey));
    std::optional<int> interval;
    // The updater is asked only when an interval is stored, so a missing key maps to checks on and
    // daily.
    if (defaults().objectForKey(UpdateChecker::kCheckIntervalKey).isValid())
        interval = c_.updater.checkInterval();
    const auto [enabled, item] = updateControls(interval);
    ui_->updatesCheckbox->setChecked(enabled);
    ui_->updateIntervalPopUp->setCurrentIndex(item);
}

void GeneralPrefsPanel::useCurrentDirectory() {
    // Without the hook or a current server nothing changes.
    const std::optional<QVariantMap> server = c_.currentDirectory ? c_.currentDirectory() : std::nullopt;
    if (!server) return;
    // Remembered so saveAccount can tell a picked server from typed text by comparing
    // descriptions.
    newHomeDirectory_ = server;
    ui_->homeDirectoryField->setText(server->value(kDescription).toString());
}

GeneralPrefsPanel::Input GeneralPrefsPanel::input() const {
    return {ui_->displayNameField->text(),      ui_->emailAddressField->text(),
            ui_->directoryCommentField->text(), ui_->homeDirectoryField->text(),
            ui_->currentPasswordField->text(),  ui_->newPasswordField->text(),
            ui_->confirmPasswordField->text()};
}

bool GeneralPrefsPanel::validate() {
    const std::optional<Refusal> refusal = check(input(), session().password());
    // When a check fails, validate returns whatever refuse returns for that title and message.
    return !refusal || refuse(refusal->title, refusal->message);
}

void GeneralPrefsPanel::save(bool live) {
    bool displayNameChanged = false;
    if (live) {
        // Compared before saveAccount writes the new name into the session, since afterwards the
        // two would always match.
        displayNameChanged = ui_->displayNameField->text() != session().displayName();
        saveAccount();
    }
    // Shared settings are saved whether or not the session is live.
    defaults().setBool(ui_->autoLoginCheckbox->isChecked(), kAutoLoginKey);
    c_.updater.setCheckInterval(
        updateInterval(ui_->updatesCheckbox->isChecked(), ui_->updateIntervalPopUp->currentIndex()));
    // The hook runs after every value is stored, and only when the name differs.
    if (displayNameChanged && c_.displayNameChanged) c_.displayNameChanged();
}

void GeneralPrefsPanel::saveAccount() {
    LoginSession &s = session();
    s.setDisplayName(ui_->displayNameField->text());
    s.setEmailAddress(ui_->emailAddressField->text());
    s.setDirectoryComment(ui_->directoryCommentField->text());
    const QString home = ui_->homeDirectoryField->text();
    // The home directory is replaced only when the shown text differs from the session's
    // description.
    const QString current = s.homeDirectory() ? s.homeDirectory()->value(kDescription).toString() : QString();
    if (home != current) {
        // A picked server wins while the text still matches its description; otherwise a valid
        // host:port is used, and any other text leaves the home directory unchanged.
        if (newHomeDirectory_ && home == newHomeDirectory_->value(kDescription).toString())
            s.setHomeDirectory(newHomeDirectory_);
        else if (const std::optional<QVariantMap> typed = typedHomeDirectory(home))
            s.setHomeDirectory(typed);
    }
    s.setShowInDirectory(ui_->showInDirectoryCheckbox->isChecked());
    const QString password = ui_->newPasswordField->text();
    // Only a non-empty password that differs from the session's is stored and passed on to the
    // keyring.
    if (!password.isEmpty() && password != s.password()) {
        s.setPassword(password);
        changePassword(password);
    }
    defaults().setBool(ui_->autoAwayCheckbox->isChecked(), userKey(userkeys::autoAwayEnabled));
    // toInt gives 0 for empty or non-numeric text, so a cleared field stores 0.
    defaults().setInteger(ui_->awayDelayField->text().toInt(), userKey(userkeys::autoAwayDelay));
    // Large fonts store the fixed size 13 and row height 20; clearing the box removes both keys.
    if (ui_->largeFontsCheckbox->isChecked()) {
        defaults().setDouble(kLargeFontSize, userKey(userkeys::listViewFontSize));
        defaults().setDouble(kLargeRowHeight, userKey(userkeys::listViewRowHeight));
    } else {
        defaults().removeObject(userKey(userkeys::listViewFontSize));
        defaults().removeObject(userKey(userkeys::listViewRowHeight));
    }
}

// Only a password the keyring already keeps for the member is replaced; none is created here.
void GeneralPrefsPanel::changePassword(const QString &password) {
    if (!c_.keyChain) return;
    const QString account = session().userName();
    // The callback captures this copy, the account and the password by value, and nothing of the
    // pane.
    KeyChain keyChain = *c_.keyChain;
    // The pane goes with the window right after the save, so the answer is taken without it.
    keyChain.genericPasswordForService(
        kKeyChainService, account, nullptr, [keyChain, password, account](const QString &stored) mutable {
            if (!stored.isEmpty()) keyChain.setGenericPassword(password, kKeyChainService, account);
        });
}
