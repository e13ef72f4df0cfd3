#include "setup/ProfilePrefsPanel.h"

#include "application/AppController.h"
#include "application/CoreORVO.h"
#include "community/windows/ProfileLocation.h"
#include "community/windows/ProfileUtilities.h"
#include "media/windows/StillVideoController.h"
#include "media/windows/StillVideoView.h"
#include "media/windows/TextOverlayView.h"
#include "platform/ImageConversions.h"
#include "platform/JPEGLimitEncoder.h"
#include "platform/NotificationCenter.h"
#include "platform/PictureReader.h"
#include "platform/UserDefaults.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/ProfileNotifications.h"
#include "session/LoginSession.h"
#include "session/ProfileKeys.h"
#include "setup/PictureImportSheet.h"
#include "ui/PlainLabel.h"
#include "ui/SpellingHighlighter.h"
#include "ui/StringLengthFormatter.h"
#include "ui/SystemFonts.h"
#include "ui/TokenField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

namespace keys = profilekeys;

const QSize kLargeSize(160, 120);
const QSize kSmallSize(80, 60);
const QColor kPlaceholderColor = QColor::fromRgbF(0.16f, 0.29f, 0.70f, 1.0f);

template <class Widget> Widget *named(Widget *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QPixmap markImage(bool on) {
    return QPixmap(on ? QStringLiteral(":/images/Checkmark.png") : QStringLiteral(":/images/Xmark.png"));
}

QStringList itemTitles(const QComboBox *popUp) {
    QStringList titles;
    for (int i = 0; i < popUp->count(); ++i)
        titles << popUp->itemText(i);
    return titles;
}

} // namespace

ProfilePrefsPanel *ProfilePrefsPanel::s_instance = nullptr;

ProfilePrefsPanel::ProfilePrefsPanel(Collaborators collaborators)
    : PreferencePane({QStringLiteral("ProfilePrefsPanel"), tr("Profile"),
                      tr("Change user profile and picture"), QStringLiteral("PreferencesProfile")},
                     collaborators.services)
    , c_(std::move(collaborators)) {
    if (!c_.upload)
        c_.upload = [](bool withImage) {
            if (auto *web = ASPScriptsController::sharedInstance()) web->updateProfileWithImage(withImage);
        };
    if (!c_.showWebPage) c_.showWebPage = [](const QString &key) { CoreORVO::showWebPage(key); };
    s_instance = this;
}

ProfilePrefsPanel::~ProfilePrefsPanel() {
    NotificationCenter::defaultCenter().removeObserver(this);
    if (s_instance == this) s_instance = nullptr;
}

ProfilePrefsPanel *ProfilePrefsPanel::sharedInstance() {
    return s_instance;
}

// ---------------------------------------------------------------------------------------------
// The view

void ProfilePrefsPanel::loadView(QWidget &view) {
    auto *layout = new QVBoxLayout(&view);
    tabView_ = named(new QTabWidget(&view), "profileTabView");
    tabView_->addTab(buildProfileTab(tabView_), tr("Profile"));
    tabView_->addTab(buildInterestsTab(tabView_), tr("Interests"));
    layout->addWidget(tabView_);

    ProfileUtilities::setupAgePopUp(agePopUp_);
    ProfileUtilities::setupGenderPopUp(genderPopUp_);
    ProfileUtilities::setupEthnicityPopUp(ethnicityPopUp_);
    ProfileUtilities::setupStatusPopUp(statusPopUp_);
    ProfileUtilities::setupConnectionTypePopUp(connectionTypePopUp_);
    ProfileUtilities::setupCountryPopUp(countryPopUp_);
    commentView_->setAcceptRichText(false);
    homepageField_->setValidator(new StringLengthFormatter(kMaxHyperlinkLength, homepageField_));
    spelling_ = new SpellingHighlighter(commentView_->document(), c_.spellChecker);

    snapshots_ = std::make_unique<StillVideoController>(defaults());
    snapshots_->setImageView(well_);
    snapshots_->setInstantButton(instantButton_);
    snapshots_->setDelayedButton(delayedButton_);
    snapshots_->setTimerStepper(timerStepper_);
    auto *overlay = new TextOverlayView(well_);
    overlay->setGeometry(well_->rect());
    snapshots_->setTimerOverlayView(overlay);

    connect(importButton_, &QPushButton::clicked, this, &ProfilePrefsPanel::importPicture);
    connect(photoAlbumButton_, &QPushButton::clicked, this, &ProfilePrefsPanel::showPhotoAlbum);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(
        this, QString::fromLatin1(kProfileNotification), nullptr,
        [this](const Notification &n) { handleProfile(n.userInfo.value(profilenotificationkeys::userID)); });
    center.addObserver(this, AppController::kUpdateSpellingCheckerPreferenceNotification, nullptr,
                       [this](const Notification &) { updateSpellingCheckerPreference(); });
}

QWidget *ProfilePrefsPanel::buildProfileTab(QWidget *parent) {
    auto *tab = new QWidget(parent);
    auto *columns = new QHBoxLayout(tab);

    auto *pictureColumn = new QVBoxLayout;
    well_ = named(new StillVideoView(c_.camera, tab), "pictureWell");
    well_->setFixedSize(kLargeSize);
    pictureColumn->addWidget(well_);
    auto *snapRow = new QHBoxLayout;
    instantButton_ = named(new QPushButton(tr("Snap"), tab), "instantButton");
    delayedButton_ = named(new QPushButton(tr("Timer"), tab), "delayedButton");
    timerStepper_ = named(new QSpinBox(tab), "timerStepper");
    snapRow->addWidget(instantButton_);
    snapRow->addWidget(delayedButton_);
    snapRow->addWidget(timerStepper_);
    pictureColumn->addLayout(snapRow);
    importButton_ = named(new QPushButton(tr("Import…"), tab), "importButton");
    photoAlbumButton_ = named(new QPushButton(tr("Photo Album"), tab), "photoAlbumButton");
    pictureColumn->addWidget(importButton_);
    pictureColumn->addWidget(photoAlbumButton_);
    auto *marks = new QFormLayout;
    reviewedMark_ = named(new PlainLabel(tab), "reviewedMark");
    approvedMark_ = named(new PlainLabel(tab), "approvedMark");
    marks->addRow(tr("Reviewed:"), reviewedMark_);
    marks->addRow(tr("Approved:"), approvedMark_);
    pictureColumn->addLayout(marks);
    pictureColumn->addStretch(1);
    columns->addLayout(pictureColumn);

    auto *form = new QFormLayout;
    enabledCheckbox_ = named(new QCheckBox(tr("Show my profile"), tab), "profileEnabledCheckbox");
    showRatingCheckbox_ = named(new QCheckBox(tr("Show my rating points"), tab), "showRatingCheckbox");
    form->addRow(enabledCheckbox_);
    form->addRow(showRatingCheckbox_);
    agePopUp_ = named(new QComboBox(tab), "agePopUp");
    genderPopUp_ = named(new QComboBox(tab), "genderPopUp");
    statusPopUp_ = named(new QComboBox(tab), "statusPopUp");
    ethnicityPopUp_ = named(new QComboBox(tab), "ethnicityPopUp");
    connectionTypePopUp_ = named(new QComboBox(tab), "connectionTypePopUp");
    countryPopUp_ = named(new QComboBox(tab), "countryPopUp");
    stateField_ = named(new QLineEdit(tab), "stateField");
    homepageField_ = named(new QLineEdit(tab), "homepageField");
    commentView_ = named(new QTextEdit(tab), "commentView");
    form->addRow(tr("Age:"), agePopUp_);
    form->addRow(tr("Gender:"), genderPopUp_);
    form->addRow(tr("Status:"), statusPopUp_);
    form->addRow(tr("Ethnicity:"), ethnicityPopUp_);
    form->addRow(tr("Connection:"), connectionTypePopUp_);
    form->addRow(tr("Country:"), countryPopUp_);
    form->addRow(tr("State:"), stateField_);
    form->addRow(tr("Homepage:"), homepageField_);
    form->addRow(tr("Comment:"), commentView_);
    columns->addLayout(form, 1);
    return tab;
}

QWidget *ProfilePrefsPanel::buildInterestsTab(QWidget *parent) {
    auto *tab = new QWidget(parent);
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(new PlainLabel(tr("Your interests, separated by commas:"), tab));
    interestsField_ = named(new TokenField(tab), "interestsField");
    layout->addWidget(interestsField_, 1);
    return tab;
}

void ProfilePrefsPanel::selectPanel(int index) {
    paneView();
    if (tabView_) tabView_->setCurrentIndex(index);
}

void ProfilePrefsPanel::updateSpellingCheckerPreference() {
    if (session().userName().isEmpty() || !spelling_) return;
    spelling_->setContinuousSpellCheckingEnabled(
        defaults().boolForKey(AppController::spellingKey(session().userName())));
}

// ---------------------------------------------------------------------------------------------
// Filling

void ProfilePrefsPanel::setPlaceholderPicture() {
    QImage placeholder(kLargeSize, QImage::Format_RGB32);
    placeholder.fill(kPlaceholderColor);
    well_->setIsLiveVideo(false);
    well_->setImage(placeholder);
    well_->setHasChanged(false);
}

void ProfilePrefsPanel::showPicture(const QVariantMap &profile) {
    const QImage picture = PictureReader::decode(profile.value(keys::largeImage).toByteArray(),
                                                 PictureReader::still(kLargeSize, false));
    if (picture.isNull()) return;
    const bool changed = well_->hasChanged();
    well_->setIsLiveVideo(false);
    well_->setImage(picture);
    well_->setHasChanged(changed);
}

void ProfilePrefsPanel::setMarks(const QVariantMap &profile, bool absentIsFalse) {
    const std::pair<const QString &, QLabel *> marks[] = {{keys::reviewed, reviewedMark_},
                                                          {keys::approved, approvedMark_}};
    for (const auto &[key, mark] : marks) {
        if (!profile.contains(key) && !absentIsFalse) continue;
        const bool on = profile.value(key).toBool();
        mark->setPixmap(markImage(on));
        mark->setAccessibleName(on ? QStringLiteral("Checkmark") : QStringLiteral("Xmark"));
    }
}

void ProfilePrefsPanel::setup(bool live) {
    if (live) snapshots_->awakeFromNib(session().userName());
    setPlaceholderPicture();
    const RecordPtr &profile = session().profile();
    if (!live || !profile) {
        for (QWidget *control : std::initializer_list<QWidget *>{
                 enabledCheckbox_, showRatingCheckbox_, agePopUp_, genderPopUp_, statusPopUp_,
                 ethnicityPopUp_, connectionTypePopUp_, countryPopUp_, stateField_, homepageField_,
                 photoAlbumButton_, importButton_})
            control->setEnabled(false);
        commentView_->setReadOnly(true);
        interestsField_->setReadOnly(true);
        snapshots_->disableControls();
        return;
    }
    updateSpellingCheckerPreference();
    const QVariantMap &p = *profile;
    if (p.contains(keys::enabled)) enabledCheckbox_->setChecked(p.value(keys::enabled).toBool());
    if (p.contains(QStringLiteral("showRating")))
        showRatingCheckbox_->setChecked(p.value(QStringLiteral("showRating")).toBool());
    const std::pair<const QString &, QComboBox *> popUps[] = {{keys::age, agePopUp_},
                                                              {keys::gender, genderPopUp_},
                                                              {keys::status, statusPopUp_},
                                                              {keys::ethnicity, ethnicityPopUp_},
                                                              {keys::connectionType, connectionTypePopUp_}};
    for (const auto &[key, popUp] : popUps)
        if (p.contains(key)) popUp->setCurrentIndex(p.value(key).toInt());
    if (p.contains(keys::hyperlink)) homepageField_->setText(p.value(keys::hyperlink).toString());
    if (p.contains(keys::location)) {
        const ProfileLocation::Parts parts =
            ProfileLocation::split(p.value(keys::location).toString(), itemTitles(countryPopUp_));
        countryPopUp_->setCurrentIndex(parts.countryIndex);
        stateField_->setText(parts.state);
    }
    commentView_->setFont(systemfonts::smallSystemFont());
    commentView_->setCurrentFont(systemfonts::smallSystemFont());
    if (p.contains(keys::profileComment))
        commentView_->setPlainText(p.value(keys::profileComment).toString());
    showPicture(p);
    setMarks(p, false);
    if (p.contains(keys::interests)) interestsField_->setTokens(p.value(keys::interests).toStringList());
}

void ProfilePrefsPanel::handleProfile(const QVariant &userID) {
    const RecordPtr &profile = session().profile();
    if (!profile || !well_ || userID.toLongLong() != profile->value(keys::userID).toLongLong()) return;
    showPicture(*profile);
    setMarks(*profile, true);
}

// ---------------------------------------------------------------------------------------------
// Checking and saving

QString ProfilePrefsPanel::locationText(const QString &noEntry) const {
    return ProfileLocation::text(countryPopUp_->currentIndex(), countryPopUp_->currentText(),
                                 stateField_->text(), noEntry);
}

bool ProfilePrefsPanel::validate() {
    if (homepageField_->text().size() > kMaxHyperlinkLength)
        return refuse(tr("Invalid hyperlink"),
                      tr("The hyperlink you have entered in your profile is too long.  "
                         "It must 1,024 characters or less."));
    if (commentView_->toPlainText().size() > kMaxCommentLength)
        return refuse(tr("Invalid profile comment"),
                      tr("The profile comment you have entered is too long.  It "
                         "must be 2,000 characters or less."));
    if (locationText(QString()).size() > kMaxLocationLength)
        return refuse(tr("Invalid location"), tr("The profile location you have chosen is too long.  Try "
                                                 "making the state field a bit shorter."));
    return true;
}

bool ProfilePrefsPanel::textPartChanged(const QVariantMap &p, const QString &location,
                                        const QStringList &interests) const {
    if (p.value(keys::interests).toStringList() != interests) return true;
    if (p.value(keys::enabled).toBool() != enabledCheckbox_->isChecked() ||
        p.value(QStringLiteral("showRating")).toBool() != showRatingCheckbox_->isChecked())
        return true;
    const std::pair<const QString &, const QComboBox *> popUps[] = {
        {keys::age, agePopUp_},
        {keys::gender, genderPopUp_},
        {keys::status, statusPopUp_},
        {keys::ethnicity, ethnicityPopUp_},
        {keys::connectionType, connectionTypePopUp_}};
    for (const auto &[key, popUp] : popUps)
        if (p.value(key).toInt() != popUp->currentIndex()) return true;
    return p.value(keys::hyperlink).toString() != homepageField_->text() ||
           p.value(keys::profileComment).toString() != commentView_->toPlainText() ||
           p.value(keys::location).toString() != location;
}

void ProfilePrefsPanel::save(bool live) {
    const RecordPtr &profile = session().profile();
    if (!live || !profile) return;
    const QString location = locationText(tr("No Entry"));
    const QStringList interests = interestsField_->tokens();
    const bool textChanged = textPartChanged(*profile, location, interests);

    QVariantMap &p = *profile;
    p.insert(keys::enabled, enabledCheckbox_->isChecked());
    p.insert(QStringLiteral("showRating"), showRatingCheckbox_->isChecked());
    p.insert(keys::age, agePopUp_->currentIndex());
    p.insert(keys::gender, genderPopUp_->currentIndex());
    p.insert(keys::status, statusPopUp_->currentIndex());
    p.insert(keys::ethnicity, ethnicityPopUp_->currentIndex());
    p.insert(keys::connectionType, connectionTypePopUp_->currentIndex());
    p.insert(keys::hyperlink, homepageField_->text());
    p.insert(keys::profileComment, commentView_->toPlainText());
    p.insert(keys::location, location);
    p.insert(keys::interests, interests);

    const bool pictureChanged = well_ && well_->hasChanged();
    if (pictureChanged) {
        const QImage picture = well_->image();
        // A picture that fits at no quality keeps the one stored before.
        if (const auto large = JPEGLimitEncoder::encode(picture, kLargeSize, kMaxLargeBytes))
            p.insert(keys::largeImage, large->bytes);
        if (const auto small = JPEGLimitEncoder::encode(picture, kSmallSize, kMaxSmallBytes))
            p.insert(keys::smallImage, small->bytes);
        p.insert(keys::reviewed, false);
        p.insert(keys::approved, false);
    }
    if (textChanged || pictureChanged) c_.upload(pictureChanged);
}

// ---------------------------------------------------------------------------------------------
// The picture

void ProfilePrefsPanel::importPicture() {
    PictureImportSheet::open(paneView()->window(), this,
                             [this](const QString &path) { importPictureFile(path); });
}

bool ProfilePrefsPanel::importPictureFile(const QString &path) {
    QImageReader reader(path);
    // A picture the member picked, still held to a size a picture may have.
    if (!reader.canRead() || reader.size().width() > PictureReader::kMaxSide ||
        reader.size().height() > PictureReader::kMaxSide)
        return false;
    const QImage picture = reader.read();
    if (picture.isNull()) return false;
    const QImage scaled = imageconversions::scaledImage(picture, kLargeSize);
    if (scaled.isNull() || !well_) return false;
    well_->setIsLiveVideo(false);
    well_->setImage(scaled);
    well_->setHasChanged(true);
    return true;
}

void ProfilePrefsPanel::showPhotoAlbum() {
    c_.showWebPage(QStringLiteral("PhotoAlbum"));
}
