#pragma once

#include "protocols/CreateAccountAssistant.h"
#include "ui/StatusSheet.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class BulletStepsView;
class LoginSession;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QWizard;
class StillVideoController;
class StillVideoView;
class TokenField;
class UserDefaults;
class VideoDigitizer;

// The new-account assistant: a row of panels (login name and password, home directory, member listing,
// profile details, interests, photo, finish) that checks each panel before moving on, asks the service
// whether the login name is free, builds the member's profile and creates the account; an account of the
// earlier version left on the machine can be carried over from an extra first panel. Closing its window,
// by Finish or otherwise, shows the login window. Main thread only.
class CreateAccountWindowController : public QObject, public CreateAccountAssistant {
    Q_OBJECT
public:
    struct NewUser {
        QString loginName;
        QString password;
        QString emailAddress;
        QString displayName;
        QString directoryComment;
        bool receiveMailingList = true;
        bool listInDirectory = true;
        std::optional<qint32> existingUserID;
        QString homeDirectoryAddress;
        int homeDirectoryPortNumber = 0;
        QString cameraName; // the capture device's name; empty without one
    };
    struct Collaborators {
        UserDefaults &defaults;
        std::function<void(QWidget *window)> installMenuBar;
        std::function<LoginSession *()> session;
        std::function<void(const QString &loginName)> checkLoginNameExists;
        std::function<void(const NewUser &user)> createUser;
        std::function<void()> showLoginWindow;
        std::function<void(const QString &pageKey)> showWebPage;
        QString previousVersionPath; // the earlier version's preferences
        // Starts the camera the photo panel takes pictures with, when the panel first shows; the assistant
        // lets go of it when the window closes. The program's running camera, or one of the assistant's own
        // that closes then. None, or null: no pictures are taken.
        std::function<std::shared_ptr<VideoDigitizer>()> startCamera;
        QString firstDirectoryHost;
        QString secondDirectoryHost;
    };
    enum Panel {
        UpgradePanel = 0,
        LoginPanel,
        HomeDirectoryPanel,
        ListingPanel,
        ProfilePanel,
        InterestsPanel,
        PhotoPanel,
        FinishPanel
    };
    static constexpr int kPanelCount = 8;

    static Collaborators liveCollaborators(UserDefaults &defaults,
                                           std::function<void(QWidget *)> installMenuBar);

    explicit CreateAccountWindowController(Collaborators collaborators);
    ~CreateAccountWindowController() override;

    // CreateAccountAssistant
    void showWindow() override;
    QWidget *window() const override;
    void incrementStatus(const QString &text) override;
    void completeTask(bool success) override;
    QVariantList upgradePals() const override { return upgradePals_; }
    QVariantList upgradeRefuseList() const override { return upgradeRefuseList_; }

    QWizard *wizard(); // made on first use
    int currentPanel() const;
    QDialog *statusPanel() const { return statusPanel_; }
    std::optional<qint32> upgradeUserID() const { return upgradeUserID_; }

    void next();
    void previous();
    void cancel(); // the status sheet's Cancel: abandons a pending server step
    void help();

    bool isUpgradeAvailable() const;
    // The profile as saveProfile builds it from the panels.
    QVariantMap profileRecord() const;

private:
    void load();
    void reset();
    bool validatePanelData();
    void setupForSelectedPanel();
    void advance();
    void verifyLoginName();
    void saveProfile();
    void createUser();
    void finish();
    void setupForUpgrade();
    QString locationText() const;
    void openStatusSheet(const QString &text);
    void closeStatusSheet();
    void windowWillClose();
    void startCamera();
    void releaseCamera();

    Collaborators c_;
    std::unique_ptr<QWizard> window_;
    BulletStepsView *bulletStepsView_ = nullptr;
    QButtonGroup *upgradeOption_ = nullptr;
    QButtonGroup *homeDirectoryOption_ = nullptr;
    QLineEdit *loginNameTextField_ = nullptr;
    QLineEdit *passwordTextField_ = nullptr;
    QLineEdit *confirmPasswordTextField_ = nullptr;
    QLineEdit *emailAddressTextField_ = nullptr;
    QCheckBox *receiveMailingListButton_ = nullptr;
    QLineEdit *displayNameTextField_ = nullptr;
    QComboBox *countryPopUpButton_ = nullptr;
    QLineEdit *stateTextField_ = nullptr;
    QLineEdit *directoryCommentField_ = nullptr;
    QCheckBox *showInDirectoryButton_ = nullptr;
    QComboBox *agePopUpButton_ = nullptr;
    QComboBox *genderPopUpButton_ = nullptr;
    QComboBox *statusPopUpButton_ = nullptr;
    QComboBox *ethnicityPopUpButton_ = nullptr;
    QComboBox *connectionPopUpButton_ = nullptr;
    QLineEdit *hyperlinkTextField_ = nullptr;
    QTextEdit *profileCommentTextView_ = nullptr;
    TokenField *interestsTokenField_ = nullptr;
    StillVideoView *profileImageView_ = nullptr;
    std::unique_ptr<StillVideoController> snapshots_;
    QPushButton *snapButton_ = nullptr;
    std::shared_ptr<VideoDigitizer> camera_; // while the window is open
    QLabel *loginNameTextField2_ = nullptr;
    QPointer<StatusSheet> statusPanel_;
    QLabel *statusField_ = nullptr;
    std::optional<qint32> upgradeUserID_;
    QVariantList upgradePals_;
    QVariantList upgradeRefuseList_;
    bool advancing_ = false;
};
