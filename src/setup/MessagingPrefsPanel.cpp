/*
 * Builds the Messaging pane's controls, fills them from per-member defaults and the login session,
 * checks their lengths, and writes them back on save. loadView must run before setup or save: it
 * creates the picture well, binds the snapshot controller to it and to the timer controls,
 * attaches spell checking to the subject and message, and subscribes to spelling-preference
 * changes. The away picture travels through the well, whose changed mark decides whether save
 * writes it to the member folder. When not live, setup shows the default picture with the controls
 * disabled and save stores nothing.
 */
#include "setup/MessagingPrefsPanel.h"

#include "application/AppController.h"
#include "media/windows/StillVideoController.h"
#include "media/windows/StillVideoView.h"
#include "media/windows/TextOverlayView.h"
#include "platform/ImageConversions.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "setup/PictureImportSheet.h"
#include "ui/LineSpellingHighlighter.h"
#include "ui/SpellingHighlighter.h"
#include "ui/SystemFonts.h"
#include "ui_MessagingPrefsPanel.h"

#include <QDir>
#include <QDoubleValidator>
#include <QImageWriter>
#include <QSaveFile>
#include <QVBoxLayout>

MessagingPrefsPanel::MessagingPrefsPanel(Collaborators collaborators)
    : PreferencePane({QStringLiteral("MessagingPrefsPanel"), tr("Messaging"), tr("Change messaging settings"),
                      QStringLiteral("PreferencesMessaging")},
                     collaborators.services)
    , c_(std::move(collaborators))
    , ui_(std::make_unique<Ui::MessagingPrefsPanel>()) {}

MessagingPrefsPanel::~MessagingPrefsPanel() {
    // The observer's closure captures this, so it must be dropped before the pane goes.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QImage MessagingPrefsPanel::defaultPicture() {
    return QImage(QStringLiteral(":/images/AwayMessage.png"));
}

int MessagingPrefsPanel::scrambleItem(int level) {
    // Levels 10 to 109 map by tens: 35 gives item 2 and 109 gives 9; anything else, such as 0 or
    // 110, selects item 4, which scrambleLevel turns back into 50.
    return level >= 10 && level <= 109 ? level / 10 - 1 : 4;
}

int MessagingPrefsPanel::ratingItem(int value) {
    // 300 and 50 have their own items; every other value shows as the middle item, which
    // ratingValue saves as 100.
    return value == 300 ? 2 : value == 50 ? 0 : 1;
}

int MessagingPrefsPanel::ratingValue(int item) {
    return item == 2 ? 300 : item == 0 ? 50 : 100;
}

QString MessagingPrefsPanel::awayPicturePath() const {
    // No member folder means no path, which writeAwayPicture takes as nothing to write.
    return c_.memberFolder.isEmpty() ? QString() : QDir(c_.memberFolder).filePath(kAwayPictureName);
}

void MessagingPrefsPanel::loadView(QWidget &view) {
    ui_->setupUi(&view);
    auto *layout = new QVBoxLayout(ui_->pictureHolder);
    layout->setContentsMargins(0, 0, 0, 0);
    well_ = new StillVideoView(c_.camera, ui_->pictureHolder);
    well_->setObjectName(QStringLiteral("pictureWell"));
    // 320 by 240 matches the size imported pictures are scaled to.
    well_->setFixedSize(320, 240);
    layout->addWidget(well_);
    // The overlay is a child covering the well's whole area, handed to the snapshot controller to
    // show its timer.
    auto *overlay = new TextOverlayView(well_);
    overlay->setGeometry(well_->rect());

    snapshots_ = std::make_unique<StillVideoController>(defaults());
    snapshots_->setImageView(well_);
    snapshots_->setInstantButton(ui_->instantButton);
    snapshots_->setDelayedButton(ui_->delayedButton);
    snapshots_->setTimerStepper(ui_->timerStepper);
    snapshots_->setTimerOverlayView(overlay);

    ui_->messageView->setFont(systemfonts::smallSystemFont());
    ui_->minimumFontSizeComboBox->setValidator(new QDoubleValidator(1, 288, 1, ui_->minimumFontSizeComboBox));
    spelling_ = new SpellingHighlighter(ui_->messageView->document(), c_.spellChecker);
    subjectSpelling_ = new LineSpellingHighlighter(ui_->subjectField, c_.spellChecker);
    connect(ui_->defaultPictureButton, &QPushButton::clicked, this, &MessagingPrefsPanel::useDefaultPicture);
    connect(ui_->importButton, &QPushButton::clicked, this, &MessagingPrefsPanel::importPicture);
    connect(ui_->scrambleImagesCheckbox, &QCheckBox::clicked, this,
            &MessagingPrefsPanel::toggleScrambleImage);
    // Keeps both highlighters in step when the spelling preference changes elsewhere; removed in
    // the destructor.
    NotificationCenter::defaultCenter().addObserver(
        this, AppController::kUpdateSpellingCheckerPreferenceNotification, nullptr,
        [this](const Notification &) { updateSpellingCheckerPreference(); });
}

void MessagingPrefsPanel::updateSpellingCheckerPreference() {
    // The preference key needs a user name, and the highlighters exist only after loadView; as
    // QPointers, a deleted one reads as null.
    if (session().userName().isEmpty() || !spelling_ || !subjectSpelling_) return;
    const bool enabled = defaults().boolForKey(AppController::spellingKey(session().userName()));
    spelling_->setContinuousSpellCheckingEnabled(enabled);
    subjectSpelling_->setContinuousSpellCheckingEnabled(enabled);
}

// Stops live video before showing the still; the changed flag is what save checks before writing
// the picture file. Does nothing before loadView.
void MessagingPrefsPanel::setPicture(const QImage &picture, bool changed) {
    StillVideoView *well = well_;
    if (!well) return;
    well->setIsLiveVideo(false);
    well->setImage(picture);
    well->setHasChanged(changed);
}

void MessagingPrefsPanel::setup(bool live) {
    // The snapshot controls first: they show a first frame of their own, which the away picture replaces.
    if (live) snapshots_->awakeFromNib(session().userName());
    // The bundled picture is shown first and unmarked, so a readable stored picture replaces it
    // and a missing one leaves it.
    setPicture(defaultPicture(), false);
    if (!live) {
        // Without a live session the pane only displays: the editable controls are disabled and
        // nothing further is read.
        for (QWidget *control : std::initializer_list<QWidget *>{
                 ui_->defaultPictureButton, ui_->importButton, ui_->subjectField, ui_->palsOnlyCheckbox,
                 ui_->saveOutgoingCheckbox, ui_->persistSubjectCheckbox, ui_->scrambleImagesCheckbox,
                 ui_->scrambleLevelPopUp, ui_->ratingPopUp, ui_->dontScramblePalsCheckbox,
                 ui_->minimumFontSizeCheckbox, ui_->minimumFontSizeComboBox, ui_->instantButton,
                 ui_->delayedButton, ui_->timerStepper})
            control->setEnabled(false);
        ui_->messageView->setReadOnly(true);
        return;
    }
    updateSpellingCheckerPreference();
    ui_->palsOnlyCheckbox->setChecked(session().onlyQMFromPals());
    // Makes sure the member folder exists before the picture is read from it and later written.
    QDir().mkpath(c_.memberFolder);
    const QImage stored(awayPicturePath());
    if (!stored.isNull()) setPicture(stored, false);

    const QString subjectKey = userKey(userkeys::awayMessageSubject);
    // A key never stored keeps the form's own text instead of an empty string.
    if (defaults().objectForKey(subjectKey).isValid())
        ui_->subjectField->setText(defaults().stringForKey(subjectKey));
    const QString bodyKey = userKey(userkeys::awayMessageBody);
    if (defaults().objectForKey(bodyKey).isValid())
        ui_->messageView->setPlainText(defaults().stringForKey(bodyKey));
    ui_->saveOutgoingCheckbox->setChecked(defaults().boolForKey(userKey(userkeys::saveOutgoingMessages)));
    ui_->persistSubjectCheckbox->setChecked(defaults().boolForKey(userKey(kPersistSubject)));
    ui_->dontScramblePalsCheckbox->setChecked(defaults().boolForKey(userKey(userkeys::dontScramblePals)));
    ui_->scrambleImagesCheckbox->setChecked(session().scrambleQMs());
    ui_->scrambleLevelPopUp->setCurrentIndex(scrambleItem(session().scrambleLevel()));
    ui_->ratingPopUp->setCurrentIndex(ratingItem(session().scrambleNegativeUserLevel()));
    // setChecked does not emit clicked, so the dependent controls are synced here by hand.
    toggleScrambleImage();
    ui_->minimumFontSizeCheckbox->setChecked(defaults().integerForKey(userKey(kEnableMinimumFontSize)) != 0);
    // Shown in the shortest decimal form, so 9.5 appears as 9.5 and 10.0 as 10.
    ui_->minimumFontSizeComboBox->setCurrentText(
        QString::number(defaults().doubleForKey(userKey(userkeys::minimumQMFontSize))));
}

void MessagingPrefsPanel::toggleScrambleImage() {
    const bool scrambles = ui_->scrambleImagesCheckbox->isChecked();
    ui_->ratingPopUp->setEnabled(scrambles);
    ui_->dontScramblePalsCheckbox->setEnabled(scrambles);
}

void MessagingPrefsPanel::useDefaultPicture() {
    setPicture(defaultPicture(), true);
}

void MessagingPrefsPanel::importPicture() {
    // The sheet is attached to the pane's window; the chosen path goes through importPictureFile,
    // whose result is not used here.
    PictureImportSheet::open(paneView()->window(), this,
                             [this](const QString &path) { importPictureFile(path); });
}

bool MessagingPrefsPanel::importPictureFile(const QString &path) {
    // An unreadable or non-image file loads as a null image and is refused without touching the
    // well.
    const QImage picture(path);
    if (picture.isNull()) return false;
    // Brought to the well's 320 by 240 size before it is shown and marked changed.
    const QImage scaled = imageconversions::scaledImage(picture, QSize(320, 240));
    if (scaled.isNull()) return false;
    setPicture(scaled, true);
    return true;
}

bool MessagingPrefsPanel::validate() {
    // Lengths are counted in UTF-16 code units: 75 is accepted, 76 refused. The first failing
    // check returns refuse's result, so the message is checked only when the subject passes.
    if (ui_->subjectField->text().size() > kMaxSubjectLength)
        return refuse(tr("Subject too long"),
                      tr("The subject you have entered is too long.  It must be less than 76 characters."));
    if (ui_->messageView->toPlainText().size() > kMaxMessageLength)
        return refuse(tr("Message too long"),
                      tr("The message you have entered is too long.  It must be less than 32k."));
    return true;
}

void MessagingPrefsPanel::writeAwayPicture() const {
    const QString path = awayPicturePath();
    // Nothing to write without a path, a well or an image.
    if (path.isEmpty() || !well_ || well_->image().isNull()) return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous picture in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    QImageWriter writer(&file, "tiff");
    if (writer.write(well_->image())) file.commit();
}

void MessagingPrefsPanel::save(bool live) {
    if (!live) return;
    session().setOnlyQMFromPals(ui_->palsOnlyCheckbox->isChecked());
    // The picture file is rewritten only when the well reports a change since setup marked it
    // unchanged.
    if (const StillVideoView *well = well_; well && well->hasChanged()) writeAwayPicture();
    defaults().setString(ui_->subjectField->text(), userKey(userkeys::awayMessageSubject));
    defaults().setString(ui_->messageView->toPlainText(), userKey(userkeys::awayMessageBody));
    defaults().setBool(ui_->saveOutgoingCheckbox->isChecked(), userKey(userkeys::saveOutgoingMessages));
    defaults().setBool(ui_->persistSubjectCheckbox->isChecked(), userKey(kPersistSubject));
    session().setScrambleQMs(ui_->scrambleImagesCheckbox->isChecked());
    // The item index goes back to a level by tens: item 2 saves 30.
    session().setScrambleLevel(scrambleLevel(ui_->scrambleLevelPopUp->currentIndex()));
    defaults().setBool(ui_->dontScramblePalsCheckbox->isChecked(), userKey(userkeys::dontScramblePals));
    session().setScrambleNegativeUserLevel(ratingValue(ui_->ratingPopUp->currentIndex()));
    defaults().setBool(ui_->minimumFontSizeCheckbox->isChecked(), userKey(kEnableMinimumFontSize));
    // Text that does not parse as a number is saved as 0.
    defaults().setDouble(ui_->minimumFontSizeComboBox->currentText().toDouble(),
                         userKey(userkeys::minimumQMFontSize));
}
