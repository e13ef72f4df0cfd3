/*
 * Runs the login window as one shared controller: sharedInstance makes it, dispose closes it so a
 * later call makes a fresh one, and the registered LoginProgress forwards progress calls to
 * whichever instance is current. Showing the window fills the name list from stored recent logins,
 * asks the keyring for that name's password after a short delay, and may log in by itself once per
 * run. A login checks the fields, stores the name, the recent list and the password choice, shows
 * the progress tab and starts authentication.
 */
#include "application/LoginWindowController.h"

#include "application/AppController.h"

#include "application/AlertPresenter.h"
#include "application/LoginNameFormatter.h"
#include "foundation/ColorExtensions.h"
#include "platform/KeyChain.h"
#include "platform/UserDefaults.h"
#include "platform/windows/ActionRouter.h"
#include "platform/windows/InterfaceForm.h"
#include "platform/windows/WindowActivation.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/CreateAccountAssistant.h"
#include "session/LoginSession.h"
#include "session/SessionFacade.h"
#include "ui/HyperlinkButton.h"
#include "ui/LinkHandler.h"
#include "ui/ReadableColors.h"
#include "ui/SystemFonts.h"
#include "ui/ViewVisibility.h"
#include "ui/WindowPlacement.h"
#include "ui_LoginWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVersionNumber>
#include <algorithm>
#include <utility>

namespace loginkeys {
// Keys into UserDefaults: recentLogins is a list of maps keyed by name and lastAccessed;
// recentLoginIDs is an older list of bare names, read only to build recentLogins when it is
// missing.
inline const QString lastLoginID = QStringLiteral("lastLoginID");
inline const QString recentLogins = QStringLiteral("recentLogins");
inline const QString recentLoginIDs = QStringLiteral("recentLoginIDs");
inline const QString autoLogin = QStringLiteral("AutoLogin");
inline const QString name = QStringLiteral("name");
inline const QString lastAccessed = QStringLiteral("lastAccessed");
} // namespace loginkeys

namespace {
// Shared by the new-account button, the router and newAccountItem_, whose object name
// validateMenuItem compares against it.
const QString kNewAccountAction = QStringLiteral("newAccount:");
} // namespace

LoginWindowController *LoginWindowController::s_instance = nullptr;
// Static, so it outlives dispose: once set by the first auto-login or by any manual login, no
// later window in this run starts the auto-login timer.
bool LoginWindowController::s_autoLoginAttempted = false;
const QString LoginWindowController::kKeyChainService = QStringLiteral("Orvo VideoChat");

namespace {
// Both timers start in showWindow, and the fill delay is shorter, so the keyring lookup has begun
// before auto-login fires.
constexpr std::chrono::milliseconds kPasswordFillDelay{100};
constexpr std::chrono::milliseconds kAutoLoginDelay{200};

// Older lists without dates sort after every dated one.
QDateTime distantPast() {
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
}

void sortNewestFirst(QVariantList &logins) {
    // Sorts newest lastAccessed first; the sort is stable, so entries with equal dates keep their
    // stored order, such as all migrated entries at the epoch.
    std::stable_sort(logins.begin(), logins.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(loginkeys::lastAccessed).toDateTime() >
               b.toMap().value(loginkeys::lastAccessed).toDateTime();
    });
}

// The step under way in the window's text colour, the others grey; each made readable on what is painted
// behind it, whatever the look.
void setStepTextShown(QLabel *label, bool current) {
    if (!label) return;
    readablecolors::keepReadable(*label, QPalette::WindowText,
                                 current ? QColor() : colorextensions::aquaGrayTextColor().toQColor());
}

void setMarkerShown(QLabel *marker, bool shown) {
    if (marker) viewvisibility::setIsVisible(marker, shown);
}
} // namespace

LoginWindowController *LoginWindowController::sharedInstance() {
    // Made lazily; s_instance is assigned only after the constructor returns, so it is still null
    // during construction.
    if (!s_instance) s_instance = new LoginWindowController;
    return s_instance;
}

namespace {
class OpenLoginWindowProgress final : public LoginProgress {
public:
    // Keeps a reference to the s_instance pointer itself, so each call follows the current
    // controller; after dispose, calls do nothing except cancel, which resets the session.
    explicit OpenLoginWindowProgress(LoginWindowController *const &open)
        : open_(open) {}
    QWidget *window() const override { return open_ ? open_->window() : nullptr; }
    void cancel() override {
        if (open_)
            open_->cancel();
        else if (LoginSession *session = LoginSession::sharedInstance())
            session->reset();
    }
    void incrementStatus(const QString &text) override {
        if (open_) open_->incrementStatus(text);
    }
    void disposeWindow() override {
        if (open_) open_->disposeWindow();
    }

private:
    LoginWindowController *const &open_;
};
} // namespace

LoginProgress &LoginWindowController::progress() {
    // One object for the whole run, bound to s_instance; each constructor registers it again as
    // the shared LoginProgress.
    static OpenLoginWindowProgress progress(s_instance);
    return progress;
}

void LoginWindowController::dispose() {
    // Cleared first so sharedInstance makes a new controller and progress stops forwarding here;
    // the timers stop so no delayed step fires.
    LoginWindowController *instance = s_instance;
    s_instance = nullptr;
    if (!instance) return;
    instance->passwordFillTimer_.stop();
    instance->autoLoginTimer_.stop();
    if (instance->window_) instance->window_->close();
    // Later: dispose may be called from inside one of the window's own callbacks.
    instance->deleteLater();
}

LoginWindowController::LoginWindowController() {
    window_ = std::make_unique<QWidget>();
    Ui::LoginWindow form;
    InterfaceForm::setUp(form, window_.get());
    passwordFillTimer_.setSingleShot(true);
    passwordFillTimer_.setInterval(kPasswordFillDelay);
    connect(&passwordFillTimer_, &QTimer::timeout, this, &LoginWindowController::setupPasswordProc);
    autoLoginTimer_.setSingleShot(true);
    autoLoginTimer_.setInterval(kAutoLoginDelay);
    connect(&autoLoginTimer_, &QTimer::timeout, this, &LoginWindowController::autoLoginProc);
    LoginProgress::setSharedInstance(&progress());
    awakeFromNib(form);
}

LoginWindowController::~LoginWindowController() {
    passwordFillTimer_.stop();
    autoLoginTimer_.stop();
    // Clears the pointer only if it still names this object, because dispose may have cleared it
    // and a newer controller may have replaced it.
    if (s_instance == this) s_instance = nullptr;
}

void LoginWindowController::awakeFromNib(const Ui::LoginWindow &form) {
    QWidget *root = window_.get();
    tabView_ = form.tabView;
    versionText_ = form.versionText;
    loginNameCombo_ = form.loginNameCombo;
    passwordField_ = form.passwordField;
    savePasswordCheckbox_ = form.savePasswordCheckbox;
    autoLoginCheckbox_ = form.autoLoginCheckbox;
    loginButton_ = form.loginButton;
    newAccountButton_ = form.newAccountButton;
    forgotPasswordButton_ = form.forgotPasswordButton;
    statusLoginName_ = form.statusLoginName;
    statusTexts_[0] = form.statusText1;
    statusTexts_[1] = form.statusText2;
    statusTexts_[2] = form.statusText3;
    statusImages_[0] = form.statusImage1;
    statusImages_[1] = form.statusImage2;
    statusImages_[2] = form.statusImage3;

    // With the tab bar hidden, only code switches tabs: index 0 is the login form and the last
    // index is the progress view.
    if (tabView_) tabView_->tabBar()->hide();
    if (loginNameCombo_) {
        // Parented to the combo, which owns it; it restricts what can be typed into the editable
        // name.
        formatter_ = new LoginNameFormatter(loginNameCombo_);
        loginNameCombo_->setValidator(formatter_);
        connect(loginNameCombo_, &QComboBox::activated, this, &LoginWindowController::changeAccount);
    }
    setupVersion();
    if (forgotPasswordButton_) {
        connect(forgotPasswordButton_, &QAbstractButton::clicked, this, [] {
            if (SessionFacade *facade = SessionFacade::sharedInstance())
                LinkHandler::openInBrowser(QUrl(facade->getURL(QStringLiteral("ForgotPassword"))));
        });
        forgotPasswordButton_->awakeFromNib();
    }
    if (autoLoginCheckbox_)
        autoLoginCheckbox_->setChecked(UserDefaults::standardUserDefaults().boolForKey(loginkeys::autoLogin));
    if (statusLoginName_) statusLoginName_->setFont(systemfonts::boldSystemFont());
    if (loginButton_) connect(loginButton_, &QPushButton::clicked, this, &LoginWindowController::login);
    if (passwordField_) {
        connect(passwordField_, &QLineEdit::returnPressed, this, &LoginWindowController::login);
        // textEdited fires only on the member's own edits and not on setText, so a keyring answer
        // filling the field does not count as typing.
        connect(passwordField_, &QLineEdit::textEdited, this, [this] { passwordTyped_ = true; });
    }
    ActionRouter::setWindowDelegate(root, this);
    newAccountItem_ = new QAction(root);
    newAccountItem_->setObjectName(kNewAccountAction);
    if (newAccountButton_) {
        connect(newAccountButton_, &QPushButton::clicked, this, [this] {
            ActionRouter::sharedRouter().sendAction(kNewAccountAction, newAccountItem_, window_.get());
        });
    }
    validateNewAccount();
}

bool LoginWindowController::respondsToAction(const QString &action) const {
    return action == kNewAccountAction;
}

void LoginWindowController::performAction(const QString &action, QObject *) {
    if (action == kNewAccountAction) newAccount();
}

bool LoginWindowController::validateMenuItem(QAction &item) {
    // Until the assistant is built into the program there is nowhere to go.
    if (item.objectName() == kNewAccountAction) return assistant_ != nullptr;
    return false;
}

void LoginWindowController::setCreateAccountAssistant(CreateAccountAssistant *assistant) {
    assistant_ = assistant;
    validateNewAccount();
}

void LoginWindowController::validateNewAccount() {
    const bool enabled = ActionRouter::sharedRouter().validate(newAccountItem_, window_.get());
    if (newAccountButton_) newAccountButton_->setEnabled(enabled);
}

void LoginWindowController::setupVersion() {
    if (!versionText_) return;
    const QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) return;
    const QVersionNumber number = QVersionNumber::fromString(version);
    // Example: "2.3.1" shows "2.3 (v2.3.1)", while "5" has one segment and shows "5 (v5)". With no
    // application version, the label keeps its form text.
    const QString shortVersion =
        number.segmentCount() >= 2
            ? QStringLiteral("%1.%2").arg(number.majorVersion()).arg(number.minorVersion())
            : version;
    versionText_->setText(QStringLiteral("%1 (v%2)").arg(shortVersion, version));
}

void LoginWindowController::showWindow() {
    if (!window_) return;
    // The set-up below runs only while the window is hidden; a call on a visible window just
    // revalidates the button and brings the window forward.
    if (!window_->isVisible()) {
        // Preferences, About and Quit are there before any login.
        if (const AppController *app = AppController::sharedInstance()) app->installMenuBar(window_.get());
        WindowPlacement::centreWhenShown(window_.get());
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        QVariantList recent = defaults.arrayForKey(loginkeys::recentLogins);
        // One-time migration: each old name becomes an entry dated at the epoch, and writing the
        // list back keeps this from running again.
        if (!defaults.hasStoredValue(loginkeys::recentLogins) &&
            defaults.hasStoredValue(loginkeys::recentLoginIDs)) {
            recent.clear();
            for (const QVariant &name : defaults.arrayForKey(loginkeys::recentLoginIDs))
                recent.append(QVariantMap{{loginkeys::name, name.toString()},
                                          {loginkeys::lastAccessed, distantPast()}});
            defaults.setObject(recent, loginkeys::recentLogins);
        }
        if (loginNameCombo_) {
            if (!recent.isEmpty()) {
                sortNewestFirst(recent);
                loginNameCombo_->clear();
                for (const QVariant &entry : recent)
                    loginNameCombo_->addItem(entry.toMap().value(loginkeys::name).toString());
            }
            // After the items: replacing them would change the text.
            const QString last = defaults.stringForKey(loginkeys::lastLoginID);
            if (!last.isEmpty()) loginNameCombo_->setEditText(last);
        }
        if (tabView_) tabView_->setCurrentIndex(0);
        passwordFillTimer_.start();
        // Only the first showing in the run that finds AutoLogin set starts the timer; the flag is
        // set at once, so a failed attempt is not repeated.
        if (defaults.boolForKey(loginkeys::autoLogin) && !s_autoLoginAttempted) {
            autoLoginTimer_.start();
            s_autoLoginAttempted = true;
        }
    }
    validateNewAccount();
    windowactivation::bringForward(window_.get());
}

void LoginWindowController::changeAccount() {
    // Restarting means a quick run of choices leads to one lookup, for the last name, 100 ms after
    // the last choice.
    passwordFillTimer_.stop();
    passwordFillTimer_.start();
}

void LoginWindowController::setupPasswordForAccount() {
    setupPasswordProc();
}

// The keyring answers later: the window stays usable meanwhile, and an answer that comes after the
// member chose another name, typed a password or logged in is dropped.
void LoginWindowController::setupPasswordProc() {
    if (!loginNameCombo_ || !passwordField_) return;
    const QString name = loginNameCombo_->currentText();
    // Each lookup and each login bumps passwordLookup_, so any answer tagged with an older number
    // is ignored entirely.
    const quint64 lookup = ++passwordLookup_;
    // Reset here so that only typing after this lookup began can block its answer.
    passwordTyped_ = false;
    const auto keyChain = KeyChain::defaultKeyChain();
    // With no keyring or no name, the field is cleared at once, and a waiting auto-login is
    // settled here through fillPassword.
    if (!keyChain || name.isEmpty()) {
        fillPassword(name, QString());
        return;
    }
    passwordLookupPending_ = true;
    keyChain->genericPasswordForService(
        kKeyChainService, name, this, [this, lookup, name](const QString &password) {
            if (lookup != passwordLookup_) return;
            passwordLookupPending_ = false;
            // A name change or typing since the lookup drops the answer, and with it any
            // auto-login that was waiting for it.
            if (!loginNameCombo_ || loginNameCombo_->currentText() != name || passwordTyped_) {
                autoLoginAfterFill_ = false;
                return;
            }
            fillPassword(name, password);
        });
}

void LoginWindowController::fillPassword(const QString &name, const QString &password) {
    passwordLookupPending_ = false;
    passwordField_->setText(password);
    // The save box follows whether a saved password was found, so an unchanged login leaves the
    // keyring holding the same password.
    if (savePasswordCheckbox_) savePasswordCheckbox_->setChecked(!password.isEmpty());
    if (!name.isEmpty()) passwordField_->setFocus();
    // exchange clears the flag before autoLoginProc runs, so a deferred auto-login fires at most
    // once per request.
    if (std::exchange(autoLoginAfterFill_, false)) autoLoginProc();
}

void LoginWindowController::autoLoginProc() {
    if (!loginNameCombo_ || !passwordField_) return;
    // The saved password is still on its way: log in once it is there.
    if (isPasswordFillPending()) {
        autoLoginAfterFill_ = true;
        return;
    }
    if (!loginNameCombo_->currentText().isEmpty() && !passwordField_->text().isEmpty()) login();
}

void LoginWindowController::login() {
    if (!loginNameCombo_ || !passwordField_) return;
    // A manual login also rules out a later automatic one.
    s_autoLoginAttempted = true;
    autoLoginTimer_.stop();
    autoLoginAfterFill_ = false;
    const QString name = loginNameCombo_->currentText();
    const QString password = passwordField_->text();
    if (name.size() < kMinNameLength || name.size() > kMaxNameLength) {
        AlertPresenter::openSheet(
            window_.get(), tr("Invalid login name"),
            tr("The login name you have entered is out of range.  It must be between 4 and 16 characters."));
        return;
    }
    if (password.isEmpty()) {
        AlertPresenter::openSheet(window_.get(), tr("Invalid password"),
                                  tr("You must enter a password to login."));
        return;
    }
    // A saved password still on its way must not land in the field of a login under way.
    ++passwordLookup_;
    passwordLookupPending_ = false;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // Settings are written before authentication, so a name that then fails still becomes the last
    // and most recent one, and its password is already saved or removed.
    defaults.setString(name, loginkeys::lastLoginID);
    rememberRecentLogin(name);
    storePassword(name, password);
    defaults.setBool(autoLoginCheckbox_ && autoLoginCheckbox_->isChecked(), loginkeys::autoLogin);

    if (statusLoginName_) statusLoginName_->setText(name);
    // The progress view starts at the first step, with the other two markers hidden and their
    // texts grey; progressStep_ counts incrementStatus calls from here.
    setMarkerShown(statusImages_[0], true);
    setMarkerShown(statusImages_[1], false);
    setMarkerShown(statusImages_[2], false);
    setStepTextShown(statusTexts_[0], true);
    setStepTextShown(statusTexts_[1], false);
    setStepTextShown(statusTexts_[2], false);
    if (tabView_) tabView_->setCurrentIndex(tabView_->count() - 1);
    progressStep_ = 0;

    if (LoginSession *session = LoginSession::sharedInstance()) {
        // Reset first so that nothing from an earlier attempt stays with the new name.
        session->reset();
        session->setUserName(name);
    }
    ASPScriptsController::sharedInstance()->authenticateUser(name, password);
}

void LoginWindowController::rememberRecentLogin(const QString &name) {
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QVariantList recent = defaults.arrayForKey(loginkeys::recentLogins);
    sortNewestFirst(recent);
    // Matching ignores case, and after the sort the newest match is removed. Example: with [alice,
    // Bob], a login as "BOB" gives [BOB, alice], keeping the new spelling.
    const auto same = std::find_if(recent.begin(), recent.end(), [&name](const QVariant &entry) {
        return entry.toMap().value(loginkeys::name).toString().compare(name, Qt::CaseInsensitive) == 0;
    });
    if (same != recent.end()) recent.erase(same);
    recent.prepend(
        QVariantMap{{loginkeys::name, name}, {loginkeys::lastAccessed, QDateTime::currentDateTimeUtc()}});
    while (recent.size() > kMaxRecentLogins)
        recent.removeLast();
    defaults.setObject(recent, loginkeys::recentLogins);
}

// Without a keyring the password is neither kept nor removed; the login goes on all the same, and
// never waits for the keyring.
void LoginWindowController::storePassword(const QString &name, const QString &password) {
    auto keyChain = KeyChain::defaultKeyChain();
    if (!keyChain) return;
    // An unticked box removes any password already kept for this name, rather than merely skipping
    // the save.
    if (savePasswordCheckbox_ && savePasswordCheckbox_->isChecked())
        keyChain->setGenericPassword(password, kKeyChainService, name);
    else
        keyChain->removeGenericPasswordForService(kKeyChainService, name);
}

void LoginWindowController::newAccount() {
    // Closing the only window would end the program, so the window stays without an assistant.
    if (!assistant_) return;
    // The assistant's window is shown before this one closes, so a window stays open throughout.
    assistant_->showWindow();
    if (window_) window_->close();
}

void LoginWindowController::cancel() {
    if (tabView_) tabView_->setCurrentIndex(0);
    if (LoginSession *session = LoginSession::sharedInstance()) session->reset();
}

// Exactly one step is marked for 0 to 2; any other number hides every marker and greys every text.
void LoginWindowController::setStep(int shownMarker) {
    for (int i = 0; i < 3; ++i) {
        setMarkerShown(statusImages_[i], i == shownMarker);
        setStepTextShown(statusTexts_[i], i == shownMarker);
    }
}

// The text is not shown. The first call marks step 1 and the second step 2; later calls only raise
// progressStep_, so the view stays on the last step.
void LoginWindowController::incrementStatus(const QString &) {
    if (progressStep_ == 0)
        setStep(1);
    else if (progressStep_ == 1)
        setStep(2);
    ++progressStep_;
}
