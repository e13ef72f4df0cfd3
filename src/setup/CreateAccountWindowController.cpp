/*
 * Runs the new-account assistant: a wizard of up to eight panels that gathers login, directory,
 * listing, profile, interest and photo details, can prefill them from an earlier version's
 * preferences, and hands them to a web service to check the name and create the account. Every
 * outside dependency comes through the Collaborators bundle, so the live wiring in
 * liveCollaborators can be swapped. The wizard is built lazily on first use, and Continue runs
 * validatePanelData through the lambda given to AssistantWizard. The two server steps return false
 * there and open a status sheet. The panel is only left when completeTask(true) calls advance(),
 * whose advancing_ flag lets the same lambda pass. Closing the window in any way abandons a
 * pending step, drops the camera and brings the login window back.
 */
#include "setup/CreateAccountWindowController.h"

#include "application/AlertPresenter.h"
#include "application/CoreORVO.h"
#include "application/LoginNameFormatter.h"
#include "application/LoginWindowOpener.h"
#include "community/windows/ProfileLocation.h"
#include "community/windows/ProfileUtilities.h"
#include "media/VideoDigitizer.h"
#include "media/windows/StillVideoController.h"
#include "media/windows/StillVideoView.h"
#include "media/windows/TextOverlayView.h"
#include "platform/JPEGLimitEncoder.h"
#include "platform/PictureReader.h"
#include "platform/PreviousVersionPreferences.h"
#include "platform/UserDefaults.h"
#include "platform/video/CameraSource.h"
#include "platform/windows/WindowActivation.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/ServiceAddresses.h"
#include "session/LoginSession.h"
#include "session/ProfileKeys.h"
#include "setup/AssistantWizard.h"
#include "setup/CreateAccountChecks.h"
#include "ui/BulletStepsView.h"
#include "ui/EmailAddressFormatter.h"
#include "ui/PlainLabel.h"
#include "ui/ReadableColors.h"
#include "ui/StatusSheet.h"
#include "ui/TokenField.h"
#include "ui/WindowPlacement.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWizardPage>

namespace {

// Size of the photo view, of the large encoded image and of the old picture when it is decoded;
// kSmallSize is used only for the small thumbnail.
const QSize kLargeSize(160, 120);
const QSize kSmallSize(80, 60);
// Byte caps passed with the matching size to JPEGLimitEncoder; when the encoder gives back
// nothing, that image key is simply left out of the profile.
constexpr qsizetype kMaxLargeBytes = 23999;
constexpr qsizetype kMaxSmallBytes = 5999;
// Fill that reset() puts in the photo view before any picture is taken or imported.
const QColor kBlankFrame = QColor::fromRgbF(0.16f, 0.29f, 0.70f, 1.0f);
// The camera as a session sets it up: 320 by 240, filled.
constexpr int kCameraSize = 2;
constexpr int kCameraDisposition = VideoDigitizer::Fill;

namespace oldkeys {
// Keys read from the earlier version's preferences; upgraded is also written back by finish() once
// an upgraded account is done.
const QString serialNumber = QStringLiteral("serialNumber");
const QString upgraded = QStringLiteral("upgradedToVersion6");
const QString palList = QStringLiteral("palList");
const QString userFilters = QStringLiteral("userFilters");
const QString name = QStringLiteral("name");
} // namespace oldkeys

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template <typename Widget> Widget *named(Widget *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A required field's label: its text and an orange asterisk.
QWidget *requiredLabel(const QString &text) {
    // The label and asterisk sit in a zero-margin, zero-spacing row so the mark touches the text.
    auto *label = new QWidget;
    auto *row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new PlainLabel(text));
    auto *mark = named(new PlainLabel(QObject::tr(" *")), "requiredMark");
    readablecolors::setWindowText(*mark, QColor::fromRgbF(1.0f, 0.5f, 0.0f, 1.0f));
    row->addWidget(mark);
    return label;
}

// A panel with its title (bold, 18 points) above the content widget it answers.
QWidget *addPanel(QWizard *wizard, int id, const QString &title) {
    // The page is handed to the wizard under the given id; callers lay out the returned content
    // widget, which takes all spare height (stretch 1) below the title.
    auto *panel = new QWizardPage;
    auto *layout = new QVBoxLayout(panel);
    auto *titleField = named(new PlainLabel(title), "titleTextField");
    QFont font = titleField->font();
    font.setBold(true);
    font.setPointSize(18);
    titleField->setFont(font);
    layout->addWidget(titleField);
    auto *content = new QWidget;
    layout->addWidget(content, 1);
    wizard->setPage(id, panel);
    return content;
}

} // namespace

// Builds the real collaborators. The camera lambda captures defaults by reference, so the
// UserDefaults object must outlive the returned bundle.
CreateAccountWindowController::Collaborators
CreateAccountWindowController::liveCollaborators(UserDefaults &defaults,
                                                 std::function<void(QWidget *)> installMenuBar) {
    return {
        defaults,
        std::move(installMenuBar),
        [] { return LoginSession::sharedInstance(); },
        [](const QString &loginName) {
            // Each web call does nothing when there is no shared ASPScriptsController; the answer
            // then never comes and the status sheet stays up until cancelled.
            if (auto *web = ASPScriptsController::sharedInstance()) web->checkLoginNameExists(loginName);
        },
        [](const NewUser &user) {
            if (auto *web = ASPScriptsController::sharedInstance())
                web->createUser(user.loginName, user.password, user.emailAddress, user.displayName,
                                user.directoryComment, user.receiveMailingList, user.listInDirectory,
                                user.existingUserID, user.homeDirectoryAddress, user.homeDirectoryPortNumber,
                                user.cameraName);
        },
        [] {
            if (auto *login = LoginWindowOpener::sharedInstance()) login->showWindow();
        },
        [](const QString &key) { CoreORVO::showWebPage(key); },
        PreviousVersionPreferences::defaultPath(),
        [&defaults]() -> std::shared_ptr<VideoDigitizer> {
            // A session's camera runs on after it ends: the assistant borrows it.
            if (VideoDigitizer *running = VideoDigitizer::existingSharedDigitizer()) {
                // A borrowed digitizer is only reconfigured when its view rect has zero width; one
                // the session already sized is left as it is.
                if (running->viewRect().width() == 0)
                    running->configWithSize(kCameraSize, kCameraDisposition);
                // The no-op deleter means releasing camera_ later drops only this pointer and
                // never destroys the shared digitizer.
                return {running, [](VideoDigitizer *) {}};
            }
            std::shared_ptr<VideoDigitizer> own =
                VideoDigitizer::create([] { return CameraSource::openDefault(); }, defaults);
            // A null result from create is passed on; startCamera then keeps the snap button
            // disabled.
            if (own) own->configWithSize(kCameraSize, kCameraDisposition);
            return own;
        },
        ServiceAddresses::firstDirectoryHost(),
        ServiceAddresses::secondDirectoryHost(),
    };
}

// The session, name-check, create and login-window collaborators are required and a missing one
// stops the program; installMenuBar, showWebPage and startCamera may be empty and are tested
// before each use.
CreateAccountWindowController::CreateAccountWindowController(Collaborators collaborators)
    : c_(std::move(collaborators)) {
    if (!c_.session || !c_.checkLoginNameExists || !c_.createUser || !c_.showLoginWindow)
        qFatal("CreateAccountWindowController needs the session, the web service and the login window");
}

CreateAccountWindowController::~CreateAccountWindowController() {
    // window_ is a member, so it is destroyed after this body while the QObject base is still
    // connected; disconnecting first keeps its signals from reaching a half-destroyed controller.
    if (window_) disconnect(window_.get(), nullptr, this, nullptr);
}

// Builds the whole wizard on the first call; later calls return the same one.
QWizard *CreateAccountWindowController::wizard() {
    if (!window_) load();
    return window_.get();
}

QWidget *CreateAccountWindowController::window() const {
    return window_.get();
}

int CreateAccountWindowController::currentPanel() const {
    // Gives -1 before the wizard exists, which matches no panel in setupForSelectedPanel or
    // validatePanelData.
    return window_ ? window_->currentId() : -1;
}

// ---- the panels

void CreateAccountWindowController::load() {
    // The wizard asks this lambda whether the current panel may be left; while advance() runs it
    // answers yes without checking again.
    window_ = std::make_unique<AssistantWizard>([this] {
        if (advancing_) return true;
        return validatePanelData();
    });
    QWizard *w = window_.get();
    w->setObjectName(QStringLiteral("CreateAccountWindow"));
    w->setWindowTitle(tr("New Account"));
    w->setWizardStyle(QWizard::ClassicStyle);
    // Help shows the help page through help(); the start panel gets no Back button.
    w->setOptions(QWizard::NoBackButtonOnStartPage | QWizard::HaveHelpButton);
    w->setButtonText(QWizard::NextButton, tr("Continue"));
    w->setButtonText(QWizard::CommitButton, tr("Continue"));
    w->setButtonText(QWizard::FinishButton, tr("Finish"));
    w->setButtonText(QWizard::BackButton, tr("Go Back"));
    w->button(QWizard::NextButton)->setObjectName(QStringLiteral("nextButton"));
    w->button(QWizard::CommitButton)->setObjectName(QStringLiteral("commitButton"));
    w->button(QWizard::FinishButton)->setObjectName(QStringLiteral("finishButton"));
    w->button(QWizard::BackButton)->setObjectName(QStringLiteral("previousButton"));
    w->button(QWizard::CancelButton)->setObjectName(QStringLiteral("cancelButton"));
    w->button(QWizard::HelpButton)->setObjectName(QStringLiteral("helpButton"));

    bulletStepsView_ = named(new BulletStepsView, "bulletStepsView");
    // Seven steps for the seven panels after the upgrade panel; setupForSelectedPanel maps panel
    // ids to these indexes.
    bulletStepsView_->setItems({tr("Login Information"), tr("Home Directory"), tr("Member Listing"),
                                tr("Profile Details"), tr("Interests"), tr("Profile Photo"), tr("Finish")});
    bulletStepsView_->setMinimumWidth(170);
    auto *steps = named(new QFrame, "stepsBox");
    steps->setStyleSheet(
        QStringLiteral("#stepsBox { background-color: %1; }").arg(BulletStepsView::kBoxColor.name()));
    auto *stepsLayout = new QVBoxLayout(steps);
    stepsLayout->addWidget(bulletStepsView_, 1);
    w->setSideWidget(steps);

    // 0: carrying over the earlier version's account
    QWidget *upgrade = addPanel(w, UpgradePanel, tr("Upgrade old account?"));
    auto *upgradeLayout = new QVBoxLayout(upgrade);
    upgradeLayout->addWidget(
        new PlainLabel(tr("An account of an earlier version of Orvo VideoChat was found on this computer.")));
    // Button ids equal their list positions: 0 upgrades and 1 creates a new account, as
    // validatePanelData expects.
    upgradeOption_ = new QButtonGroup(upgrade);
    const QStringList upgradeChoices{tr("Upgrade my old account, with its pals and refuse list"),
                                     tr("Create a new account")};
    for (int tag = 0; tag < upgradeChoices.size(); ++tag) {
        auto *choice = new QRadioButton(upgradeChoices[tag]);
        choice->setObjectName(QStringLiteral("upgradeOption%1").arg(tag));
        upgradeOption_->addButton(choice, tag);
        upgradeLayout->addWidget(choice);
    }
    upgradeLayout->addStretch();
    // A commit page can't be returned to once left, so the upgrade choice, and any prefill it
    // caused, is made only once per run.
    w->page(UpgradePanel)->setCommitPage(true);

    // 1: login information
    QWidget *login = addPanel(w, LoginPanel, tr("Login Information"));
    auto *loginForm = new QFormLayout(login);
    loginNameTextField_ = named(new QLineEdit, "loginNameTextField");
    // Both validators filter typing as it happens; the full checks still run in
    // CreateAccountChecks on Continue.
    loginNameTextField_->setValidator(new LoginNameFormatter(loginNameTextField_));
    passwordTextField_ = named(new QLineEdit, "passwordTextField");
    passwordTextField_->setEchoMode(QLineEdit::Password);
    confirmPasswordTextField_ = named(new QLineEdit, "confirmPasswordTextField");
    confirmPasswordTextField_->setEchoMode(QLineEdit::Password);
    emailAddressTextField_ = named(new QLineEdit, "emailAddressTextField");
    emailAddressTextField_->setValidator(new EmailAddressFormatter(emailAddressTextField_));
    receiveMailingListButton_ =
        named(new QCheckBox(tr("Send me news about Orvo VideoChat")), "receiveMailingListButton");
    auto *loginNameLabel = named(new PlainLabel(tr("4 to 16 letters and digits")), "loginNameLabel");
    readablecolors::setWindowText(*loginNameLabel, QColor(204, 0, 0));
    loginForm->addRow(requiredLabel(tr("Login name:")), loginNameTextField_);
    loginForm->addRow(QString(), loginNameLabel);
    loginForm->addRow(requiredLabel(tr("Password:")), passwordTextField_);
    loginForm->addRow(requiredLabel(tr("Confirm password:")), confirmPasswordTextField_);
    loginForm->addRow(requiredLabel(tr("E-mail address:")), emailAddressTextField_);
    loginForm->addRow(QString(), receiveMailingListButton_);

    // 2: home directory
    QWidget *home = addPanel(w, HomeDirectoryPanel, tr("Home Directory"));
    auto *homeLayout = new QVBoxLayout(home);
    homeLayout->addWidget(new PlainLabel(tr("Choose the directory where other members find you:")));
    // Ids 0 to 5 follow the list order and are what CreateAccountChecks::homeDirectory turns into
    // a host and port; object names count from 1.
    homeDirectoryOption_ = new QButtonGroup(home);
    const QStringList homes{tr("General"),   tr("Friends and Family"), tr("Business"),
                            tr("Education"), tr("International"),      tr("Music and Entertainment")};
    for (int tag = 0; tag < homes.size(); ++tag) {
        auto *choice = new QRadioButton(homes[tag]);
        choice->setObjectName(QStringLiteral("homeDirectoryButton%1").arg(tag + 1));
        QFont bold = choice->font();
        bold.setBold(true);
        choice->setFont(bold);
        homeDirectoryOption_->addButton(choice, tag);
        homeLayout->addWidget(choice);
    }
    homeLayout->addStretch();

    // 3: member listing
    QWidget *listing = addPanel(w, ListingPanel, tr("Member Listing"));
    auto *listingForm = new QFormLayout(listing);
    displayNameTextField_ = named(new QLineEdit, "displayNameTextField");
    countryPopUpButton_ = named(new QComboBox, "countryPopUpButton");
    // The country pop-up's index and text later feed ProfileLocation and the upgrade's country
    // mapping.
    ProfileUtilities::setupCountryPopUp(countryPopUpButton_);
    stateTextField_ = named(new QLineEdit, "stateTextField");
    directoryCommentField_ = named(new QLineEdit, "directoryCommentField");
    showInDirectoryButton_ =
        named(new QCheckBox(tr("List me in the member directory")), "showInDirectoryButton");
    listingForm->addRow(requiredLabel(tr("Display name:")), displayNameTextField_);
    listingForm->addRow(tr("Country:"), countryPopUpButton_);
    listingForm->addRow(tr("State or region:"), stateTextField_);
    listingForm->addRow(tr("Directory comment:"), directoryCommentField_);
    listingForm->addRow(QString(), showInDirectoryButton_);

    // 4: profile details
    QWidget *details = addPanel(w, ProfilePanel, tr("Profile Details"));
    auto *detailsForm = new QFormLayout(details);
    agePopUpButton_ = named(new QComboBox, "agePopUpButton");
    genderPopUpButton_ = named(new QComboBox, "genderPopUpButton");
    statusPopUpButton_ = named(new QComboBox, "statusPopUpButton");
    ethnicityPopUpButton_ = named(new QComboBox, "ethnicityPopUpButton");
    connectionPopUpButton_ = named(new QComboBox, "connectionPopUpButton");
    ProfileUtilities::setupAgePopUp(agePopUpButton_);
    ProfileUtilities::setupGenderPopUp(genderPopUpButton_);
    ProfileUtilities::setupStatusPopUp(statusPopUpButton_);
    ProfileUtilities::setupEthnicityPopUp(ethnicityPopUpButton_);
    ProfileUtilities::setupConnectionTypePopUp(connectionPopUpButton_);
    hyperlinkTextField_ = named(new QLineEdit, "hyperlinkTextField");
    profileCommentTextView_ = named(new QTextEdit, "profileCommentTextView");
    profileCommentTextView_->setAcceptRichText(false);
    profileCommentTextView_->setTabChangesFocus(true); // Tab goes on to the next field
    detailsForm->addRow(tr("Age:"), agePopUpButton_);
    detailsForm->addRow(tr("Gender:"), genderPopUpButton_);
    detailsForm->addRow(tr("Status:"), statusPopUpButton_);
    detailsForm->addRow(tr("Ethnicity:"), ethnicityPopUpButton_);
    detailsForm->addRow(tr("Connection:"), connectionPopUpButton_);
    detailsForm->addRow(tr("Hyperlink:"), hyperlinkTextField_);
    detailsForm->addRow(tr("Comment:"), profileCommentTextView_);
    // Return breaks the comment's line; Tab leaves it for the hyperlink.
    QWidget::setTabOrder(profileCommentTextView_, hyperlinkTextField_);

    // 5: interests
    QWidget *interests = addPanel(w, InterestsPanel, tr("Interests"));
    auto *interestsLayout = new QVBoxLayout(interests);
    interestsLayout->addWidget(new PlainLabel(tr("Your interests, separated by commas:")));
    interestsTokenField_ = named(new TokenField, "interestsTokenField");
    interestsLayout->addWidget(interestsTokenField_, 1);

    // 6: profile photo
    QWidget *photo = addPanel(w, PhotoPanel, tr("Profile Photo"));
    auto *photoLayout = new QVBoxLayout(photo);
    // The view starts with no camera; startCamera attaches one only when the photo panel is shown.
    profileImageView_ = named(new StillVideoView(nullptr, photo), "profileImageView"); // camera: on show
    profileImageView_->setFixedSize(kLargeSize);
    photoLayout->addWidget(profileImageView_, 0, Qt::AlignHCenter);
    auto *snap = named(new QPushButton(tr("Take Picture")), "snapButton");
    snap->setEnabled(false);
    snapButton_ = snap;
    photoLayout->addWidget(snap, 0, Qt::AlignHCenter);
    auto *photoWarning =
        named(new PlainLabel(tr("Your photo is shown to other members once the service has reviewed it. "
                                "You can leave it out and add one later in the preferences.")),
              "photoWarningLabel");
    photoWarning->setWordWrap(true);
    QFont small = photoWarning->font();
    small.setBold(true);
    small.setPointSizeF(small.pointSizeF() * 0.85);
    photoWarning->setFont(small);
    photoLayout->addWidget(photoWarning);
    photoLayout->addStretch();
    // The controller works on the view and the snap button that are handed to it here.
    snapshots_ = std::make_unique<StillVideoController>(c_.defaults);
    snapshots_->setImageView(profileImageView_);
    snapshots_->setInstantButton(snap);
    // After the photo panel the account exists, so going back to edit it is blocked.
    w->page(PhotoPanel)->setCommitPage(true);

    // 7: finish
    QWidget *done = addPanel(w, FinishPanel, tr("Finish"));
    auto *doneLayout = new QVBoxLayout(done);
    auto *congratulations =
        named(new PlainLabel(
                  tr("Congratulations! Your Orvo VideoChat account has been created. Your login name is:")),
              "congratulationsLabel");
    congratulations->setWordWrap(true);
    congratulations->setFont(small);
    doneLayout->addWidget(congratulations);
    // Filled from the login field each time the finish panel is shown.
    loginNameTextField2_ = named(new PlainLabel, "loginNameTextField2");
    QFont big = loginNameTextField2_->font();
    big.setBold(true);
    big.setPointSize(18);
    loginNameTextField2_->setFont(big);
    doneLayout->addWidget(loginNameTextField2_);
    doneLayout->addWidget(new PlainLabel(tr("Click Finish to log in with it.")));
    doneLayout->addStretch();

    // Every panel change refocuses, moves the step bullet and, on the photo panel, starts the
    // camera.
    connect(w, &QWizard::currentIdChanged, this, [this](int) { setupForSelectedPanel(); });
    connect(w, &QWizard::helpRequested, this, &CreateAccountWindowController::help);
    // finished comes on accept, reject and close alike, so windowWillClose runs on every way out.
    connect(w, &QDialog::finished, this, [this](int) { windowWillClose(); });
    if (c_.installMenuBar) c_.installMenuBar(w);
}

void CreateAccountWindowController::showWindow() {
    QWizard *w = wizard();
    // A window already on screen keeps its entries; only a hidden one is cleared and centred
    // again.
    if (!w->isVisible()) {
        reset();
        WindowPlacement::centreWhenShown(w);
    }
    windowactivation::bringForward(w);
}

void CreateAccountWindowController::reset() {
    // Upgrade data from an earlier run is dropped, so a plain new account never carries an old
    // user id or lists.
    upgradeUserID_.reset();
    upgradePals_.clear();
    upgradeRefuseList_.clear();
    upgradeOption_->button(0)->setChecked(true);
    homeDirectoryOption_->button(0)->setChecked(true);
    for (QLineEdit *field :
         {loginNameTextField_, passwordTextField_, confirmPasswordTextField_, emailAddressTextField_,
          displayNameTextField_, stateTextField_, directoryCommentField_, hyperlinkTextField_})
        field->clear();
    receiveMailingListButton_->setChecked(true);
    showInDirectoryButton_->setChecked(true);
    for (QComboBox *popUp : {countryPopUpButton_, agePopUpButton_, genderPopUpButton_, statusPopUpButton_,
                             ethnicityPopUpButton_, connectionPopUpButton_})
        popUp->setCurrentIndex(0);
    profileCommentTextView_->clear();
    interestsTokenField_->setTokens({});
    // The blank frame and hasChanged false make profileRecord leave out images unless a picture is
    // taken or imported.
    profileImageView_->setupBlankFrame(kBlankFrame);
    profileImageView_->setHasChanged(false);
    bulletStepsView_->setSelectedIndex(0);
    // The start id has to be set before restart() so the wizard opens on the upgrade panel only
    // when an old, not yet upgraded account exists.
    window_->setStartId(isUpgradeAvailable() ? UpgradePanel : LoginPanel);
    window_->restart();
    // Called directly so the side box, bullet and focus fit the start panel straight after the
    // reset.
    setupForSelectedPanel();
}

void CreateAccountWindowController::setupForSelectedPanel() {
    const int panel = currentPanel();
    // The steps box is hidden on the upgrade panel, which is not one of the listed steps.
    if (QWidget *steps = window_->sideWidget()) steps->setVisible(panel != UpgradePanel);
    // Panels from the login panel on map to bullet indexes from 0: with the finish panel as 7 and
    // the login panel as 1, the index is 6, the last step.
    if (panel >= LoginPanel) bulletStepsView_->setSelectedIndex(quint32(panel - LoginPanel));
    switch (panel) {
    case LoginPanel:
        loginNameTextField_->setFocus();
        break;
    case ListingPanel:
        displayNameTextField_->setFocus();
        break;
    case ProfilePanel:
        hyperlinkTextField_->setFocus();
        break;
    case InterestsPanel:
        interestsTokenField_->setFocus();
        break;
    case PhotoPanel:
        // Only the photo panel starts the camera; it stays on until the window closes.
        startCamera(); // the camera comes on when the member is to be seen
        break;
    case FinishPanel:
        loginNameTextField2_->setText(loginNameTextField_->text());
        break;
    default:
        break;
    }
}

// Continue: whether the panel may be left now. The login name check and the account creation leave
// their panels later, when the service has answered (completeTask).
bool CreateAccountWindowController::validatePanelData() {
    const int panel = currentPanel();
    std::optional<CreateAccountChecks::Problem> problem;
    // Only these three panels have field checks; the first problem found is shown as a sheet and
    // the panel stays.
    if (panel == LoginPanel)
        problem = CreateAccountChecks::checkLogin({loginNameTextField_->text(), passwordTextField_->text(),
                                                   confirmPasswordTextField_->text(),
                                                   emailAddressTextField_->text()});
    else if (panel == ListingPanel)
        problem = CreateAccountChecks::checkListing(
            {displayNameTextField_->text(), locationText(), directoryCommentField_->text()});
    else if (panel == ProfilePanel)
        problem = CreateAccountChecks::checkProfile(hyperlinkTextField_->text(),
                                                    profileCommentTextView_->toPlainText());
    if (problem) {
        AlertPresenter::openSheet(window_.get(), problem->title, problem->message);
        return false;
    }
    switch (panel) {
    case UpgradePanel:
        // Prefills only when the first choice, upgrade, is checked; a new account goes on with the
        // fields that reset() cleared.
        if (upgradeOption_->checkedId() == 0) setupForUpgrade();
        return true;
    case LoginPanel:
        // Returning false keeps the login panel; completeTask moves on once the service says the
        // name is free.
        verifyLoginName();
        return false;
    case PhotoPanel:
        // The profile is stored in the session before the account request is sent; the panel is
        // left only through completeTask.
        saveProfile();
        createUser();
        return false;
    case FinishPanel:
        // The finish panel's Continue saves the login defaults and lets the wizard close.
        finish();
        return true;
    default:
        // A comment or interests edit in progress is committed before the panel goes.
        if (QWidget *focus = window_->focusWidget()) focus->clearFocus();
        return true;
    }
}

void CreateAccountWindowController::next() {
    // The finish panel has no next page, so Continue there accepts the dialog.
    if (currentPanel() == FinishPanel)
        window_->accept();
    else
        window_->next();
}

void CreateAccountWindowController::previous() {
    // Focus is cleared first so a field edit in progress is committed before going back.
    if (QWidget *focus = window_->focusWidget()) focus->clearFocus();
    window_->back();
}

void CreateAccountWindowController::advance() {
    // The flag is only set during this one next() call, so the validating lambda lets the move
    // through without starting the server step again.
    advancing_ = true;
    window_->next();
    advancing_ = false;
}

void CreateAccountWindowController::help() {
    if (c_.showWebPage) c_.showWebPage(QStringLiteral("CreateAccount"));
}

// ---- the server steps

void CreateAccountWindowController::openStatusSheet(const QString &text) {
    // The sheet is built once and reused; statusPanel_ goes null if the sheet is deleted, and it
    // is then built again.
    if (!statusPanel_) {
        auto *sheet = new StatusSheet(window_.get());
        sheet->setObjectName(QStringLiteral("statusPanel"));
        sheet->setWindowTitle(tr("New Account"));
        auto *layout = new QVBoxLayout(sheet);
        statusField_ = named(new PlainLabel, "statusField");
        statusField_->setMinimumWidth(260);
        layout->addWidget(statusField_);
        auto *spinner = named(new QProgressBar, "progressIndicator");
        // A range of 0 to 0 makes the bar a busy indicator with no progress amount.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        layout->addWidget(spinner);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
        buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("statusCancelButton"));
        // Cancel and a rejected sheet both go through completeTask(false), which leaves the panel
        // where it is.
        connect(buttons, &QDialogButtonBox::rejected, this, &CreateAccountWindowController::cancel);
        layout->addWidget(buttons);
        // Escape or the close box abandon the step like Cancel does.
        connect(sheet, &QDialog::rejected, this, &CreateAccountWindowController::cancel);
        statusPanel_ = sheet;
    }
    statusField_->setText(text);
    statusPanel_->show();
}

void CreateAccountWindowController::closeStatusSheet() {
    if (StatusSheet *sheet = statusPanel_.data()) sheet->dismiss();
}

void CreateAccountWindowController::incrementStatus(const QString &text) {
    // Does nothing until the status sheet has been built.
    if (statusField_) statusField_->setText(text);
}

void CreateAccountWindowController::completeTask(bool success) {
    LoginSession *session = c_.session();
    // Acts only while the session reports a name check or an account creation in progress; after
    // the state is reset to NoSession, a late answer, a repeat or a cancel is ignored.
    if (!session) return;
    const int state = session->loginState();
    if (state != LoginSession::CheckingName && state != LoginSession::CreatingAccount) return;
    session->setLoginState(LoginSession::NoSession);
    closeStatusSheet();
    // On failure the wizard stays on the same panel so the member can edit and try again.
    if (success) advance();
}

void CreateAccountWindowController::cancel() {
    completeTask(false);
}

void CreateAccountWindowController::verifyLoginName() {
    openStatusSheet(tr("Verifying login name..."));
    c_.checkLoginNameExists(loginNameTextField_->text());
}

void CreateAccountWindowController::createUser() {
    openStatusSheet(tr("Creating account..."));
    const CreateAccountChecks::HomeDirectory home = CreateAccountChecks::homeDirectory(
        homeDirectoryOption_->checkedId(), c_.firstDirectoryHost, c_.secondDirectoryHost);
    c_.createUser({loginNameTextField_->text(), passwordTextField_->text(), emailAddressTextField_->text(),
                   displayNameTextField_->text(), directoryCommentField_->text(),
                   receiveMailingListButton_->isChecked(), showInDirectoryButton_->isChecked(),
                   upgradeUserID_, home.host, home.port, camera_ ? camera_->componentName() : QString()});
}

QString CreateAccountWindowController::locationText() const {
    // With an empty fallback, unlike profileRecord, which passes "No Entry".
    return ProfileLocation::text(countryPopUpButton_->currentIndex(), countryPopUpButton_->currentText(),
                                 stateTextField_->text(), QString());
}

QVariantMap CreateAccountWindowController::profileRecord() const {
    namespace keys = profilekeys;
    // Pop-ups are stored by index, not by text; a new profile starts out not reviewed and not
    // approved.
    QVariantMap profile{
        {keys::enabled, true},
        {QStringLiteral("showRating"), true},
        {keys::age, agePopUpButton_->currentIndex()},
        {keys::gender, genderPopUpButton_->currentIndex()},
        {keys::status, statusPopUpButton_->currentIndex()},
        {keys::ethnicity, ethnicityPopUpButton_->currentIndex()},
        {keys::connectionType, connectionPopUpButton_->currentIndex()},
        {keys::hyperlink, hyperlinkTextField_->text()},
        {keys::profileComment, profileCommentTextView_->toPlainText()},
        {keys::location,
         ProfileLocation::text(countryPopUpButton_->currentIndex(), countryPopUpButton_->currentText(),
                               stateTextField_->text(), tr("No Entry"))},
        {keys::interests, interestsTokenField_->tokens()},
        {keys::reviewed, false},
        {keys::approved, false},
    };
    // Images are only encoded when the view holds a taken or imported picture.
    if (profileImageView_->hasChanged()) {
        const QImage picture = profileImageView_->image();
        if (const auto large = JPEGLimitEncoder::encode(picture, kLargeSize, kMaxLargeBytes))
            profile.insert(keys::largeImage, large->bytes);
        if (const auto small = JPEGLimitEncoder::encode(picture, kSmallSize, kMaxSmallBytes))
            profile.insert(keys::smallImage, small->bytes);
    }
    return profile;
}

void CreateAccountWindowController::saveProfile() {
    // With no session, nothing is saved.
    if (LoginSession *session = c_.session())
        session->setProfile(std::make_shared<QVariantMap>(profileRecord()));
}

void CreateAccountWindowController::finish() {
    // Marks the old account as upgraded, so isUpgradeAvailable is false the next time.
    if (upgradeUserID_) PreviousVersionPreferences(c_.previousVersionPath).setBool(true, oldkeys::upgraded);
    const QString loginName = loginNameTextField_->text();
    c_.defaults.setString(loginName, QStringLiteral("lastLoginID"));
    QStringList recent;
    // Entries are read as strings, so non-string values become empty strings before the list is
    // updated.
    for (const QVariant &name : c_.defaults.arrayForKey(QStringLiteral("recentLoginIDs")))
        recent << name.toString();
    c_.defaults.setObject(CreateAccountChecks::recentLoginIDs(recent, loginName),
                          QStringLiteral("recentLoginIDs"));
    // Written to disk now, before the login window reads the new login name.
    c_.defaults.synchronize();
}

void CreateAccountWindowController::windowWillClose() {
    // However the window closes, a pending server step is abandoned, the camera is let go and the login
    // window comes back.
    completeTask(false);
    releaseCamera();
    c_.showLoginWindow();
}

void CreateAccountWindowController::startCamera() {
    // The factory is asked only once; later visits to the photo panel reuse camera_, and a null
    // result leaves the snap button disabled.
    if (!camera_ && c_.startCamera) camera_ = c_.startCamera();
    profileImageView_->setCamera(camera_.get());
    snapButton_->setEnabled(camera_ != nullptr);
}

void CreateAccountWindowController::releaseCamera() {
    // Safe to reach before load(), when the view and button don't exist yet; for a borrowed camera
    // the reset only drops this pointer.
    if (profileImageView_) profileImageView_->setCamera(nullptr);
    if (snapButton_) snapButton_->setEnabled(false);
    camera_.reset();
}

// ---- carrying over an earlier account

bool CreateAccountWindowController::isUpgradeAvailable() const {
    const PreviousVersionPreferences old(c_.previousVersionPath);
    // An upgrade is offered when the old preferences have a serial number and no mark that it was
    // already upgraded.
    return old.value(oldkeys::serialNumber).isValid() && !old.value(oldkeys::upgraded).toBool();
}

void CreateAccountWindowController::setupForUpgrade() {
    const PreviousVersionPreferences old(c_.previousVersionPath);
    const qint64 serial = old.value(oldkeys::serialNumber).toLongLong();
    // Only serials from 1 to the qint32 maximum become the user id; 0, negative or larger values
    // leave no id, pals or refuse list, though the field prefill below still runs.
    if (serial >= 1 && serial <= std::numeric_limits<qint32>::max()) {
        upgradeUserID_ = static_cast<qint32>(serial);
        const auto imported = [](const QVariantList &entries) {
            QVariantList kept;
            for (const QVariant &entry : entries) {
                const QVariantMap record = entry.toMap();
                // Keeps an old pal or filter entry only with a serial of at least 1 and a
                // non-empty name; for example, {serial 0, name "x"} is dropped.
                if (record.value(oldkeys::serialNumber).toLongLong() >= 1 &&
                    !record.value(oldkeys::name).toString().isEmpty())
                    kept << QVariantMap{{upgradekeys::serialNumber, record.value(oldkeys::serialNumber)},
                                        {upgradekeys::name, record.value(oldkeys::name)}};
            }
            return kept;
        };
        upgradePals_ = imported(old.value(oldkeys::palList).toList());
        upgradeRefuseList_ = imported(old.value(oldkeys::userFilters).toList());
    }
    const QVariantMap values = old.values();
    const auto text = [&](const char *key, QLineEdit *field) {
        // Only keys present in the old values overwrite a field; missing keys keep the cleared
        // value.
        if (values.contains(QLatin1String(key))) field->setText(values.value(QLatin1String(key)).toString());
    };
    text("userEmailAddress", emailAddressTextField_);
    text("userName", displayNameTextField_);
    text("userState", stateTextField_);
    text("userComment", directoryCommentField_);
    const auto flag = [&](const char *key, QCheckBox *box) {
        if (values.contains(QLatin1String(key))) box->setChecked(values.value(QLatin1String(key)).toBool());
    };
    flag("addToMailingList", receiveMailingListButton_);
    flag("publishOnDirectory", showInDirectoryButton_);
    if (values.contains(QStringLiteral("profileComment")))
        profileCommentTextView_->setPlainText(values.value(QStringLiteral("profileComment")).toString());
    const auto item = [&](QComboBox *popUp, std::optional<qint64> index) {
        // Out-of-range indexes are ignored: with 10 items, an old value of 3 selects item 3 and 12
        // leaves the pop-up unchanged.
        if (index && *index >= 0 && *index < popUp->count()) popUp->setCurrentIndex(static_cast<int>(*index));
    };
    const auto number = [&](const char *key) -> std::optional<qint64> {
        if (!values.contains(QLatin1String(key))) return std::nullopt;
        return values.value(QLatin1String(key)).toLongLong();
    };
    item(agePopUpButton_, number("profileAge"));
    item(ethnicityPopUpButton_, number("profileEthnicity"));
    item(statusPopUpButton_, number("profileMaritalStatus"));
    item(connectionPopUpButton_, number("profileSpeed"));
    // Old gender and country codes are mapped through CreateAccountChecks; a gender with no
    // mapping leaves the pop-up as it is.
    if (const auto sex = number("profileSex"))
        if (const auto index = CreateAccountChecks::upgradedGenderIndex(*sex))
            item(genderPopUpButton_, *index);
    if (const auto country = number("userCountry"))
        item(countryPopUpButton_, CreateAccountChecks::upgradedCountryIndex(*country));
    const QByteArray picture = values.value(QStringLiteral("profileImageLarge")).toByteArray();
    if (!picture.isEmpty()) {
        // The old large picture is decoded and scaled to kLargeSize; marking it changed makes
        // profileRecord encode and send it.
        const QImage image = PictureReader::decode(picture, PictureReader::still(kLargeSize, false));
        if (!image.isNull()) {
            profileImageView_->setImage(image.scaled(kLargeSize));
            profileImageView_->setHasChanged(true);
        }
    }
}
