#pragma once

#include "platform/windows/ActionResponder.h"
#include "protocols/LoginProgress.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class CreateAccountAssistant;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class HyperlinkButton;
class LoginNameFormatter;
namespace Ui {
class LoginWindow;
}

// The login window: recent login names, the password kept in the keyring, the checks of name and
// password, and the start of the login through the web-service client, followed on a three-step
// progress page. "New Account..." is the window's "newAccount:" action, enabled while the new-account
// assistant is there. One at a time, made on first use; the login sequence disposes of it once the
// session has begun. Main thread only.
class LoginWindowController : public QObject, public LoginProgress, public ActionResponder {
    Q_OBJECT
public:
    static constexpr int kMinNameLength = 4;
    static constexpr int kMaxNameLength = 16;
    static constexpr int kMaxRecentLogins = 10;
    static const QString kKeyChainService;

    static LoginWindowController *sharedInstance();
    static void dispose();
    // The progress of whichever login window is open, for the web-service client, which outlasts the
    // windows: with none open, nothing is shown and a cancelled login only resets the session.
    static LoginProgress &progress();
    ~LoginWindowController() override;

    QWidget *window() const override { return window_.get(); }
    void showWindow();
    void login();
    void newAccount();
    void changeAccount();
    void cancel() override;
    void incrementStatus(const QString &text) override;
    void disposeWindow() override { dispose(); }
    // The new-account assistant, when the program has one (null: none).
    void setCreateAccountAssistant(CreateAccountAssistant *assistant);

    void setupPasswordForAccount();
    void setupPasswordProc();
    void autoLoginProc();
    void setupVersion();

    // The window's delegate: "newAccount:".
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateMenuItem(QAction &item) override;

    // Whether an automatic login has been attempted in this run (tests start a new "run").
    static bool autoLoginAttempted() { return s_autoLoginAttempted; }
    static void setAutoLoginAttempted(bool attempted) { s_autoLoginAttempted = attempted; }

    // Outlets, for the window's tests.
    QTabWidget *tabView() const { return tabView_; }
    QComboBox *loginNameCombo() const { return loginNameCombo_; }
    QLineEdit *passwordField() const { return passwordField_; }
    QCheckBox *savePasswordCheckbox() const { return savePasswordCheckbox_; }
    QCheckBox *autoLoginCheckbox() const { return autoLoginCheckbox_; }
    QPushButton *loginButton() const { return loginButton_; }
    QPushButton *newAccountButton() const { return newAccountButton_; }
    QLabel *statusText(int step) const { return statusTexts_[step - 1]; }
    QLabel *statusImage(int step) const { return statusImages_[step - 1]; }
    int progressStep() const { return progressStep_; }
    // The fill waits on its timer or on the keyring's answer.
    bool isPasswordFillPending() const { return passwordFillTimer_.isActive() || passwordLookupPending_; }
    bool isAutoLoginPending() const { return autoLoginTimer_.isActive(); }
    const LoginNameFormatter *formatter() const { return formatter_; }

private:
    LoginWindowController();
    void awakeFromNib(const Ui::LoginWindow &form);
    void validateNewAccount();
    void rememberRecentLogin(const QString &name);
    void storePassword(const QString &name, const QString &password);
    void fillPassword(const QString &name, const QString &password);
    void setStep(int shownMarker);

    static LoginWindowController *s_instance;
    static bool s_autoLoginAttempted;

    CreateAccountAssistant *assistant_ = nullptr;
    std::unique_ptr<QWidget> window_;
    QTabWidget *tabView_ = nullptr;
    QLabel *versionText_ = nullptr;
    QComboBox *loginNameCombo_ = nullptr;
    QLineEdit *passwordField_ = nullptr;
    QCheckBox *savePasswordCheckbox_ = nullptr;
    QCheckBox *autoLoginCheckbox_ = nullptr;
    QPushButton *loginButton_ = nullptr;
    QPushButton *newAccountButton_ = nullptr;
    QAction *newAccountItem_ = nullptr; // the button's action, validated through the router
    HyperlinkButton *forgotPasswordButton_ = nullptr;
    QLabel *statusLoginName_ = nullptr;
    QLabel *statusTexts_[3] = {};
    QLabel *statusImages_[3] = {};
    QTimer passwordFillTimer_;
    QTimer autoLoginTimer_;
    int progressStep_ = 0;
    quint64 passwordLookup_ = 0; // the latest lookup; earlier answers are dropped
    bool passwordLookupPending_ = false;
    bool passwordTyped_ = false;
    bool autoLoginAfterFill_ = false;
    LoginNameFormatter *formatter_ = nullptr;
};
