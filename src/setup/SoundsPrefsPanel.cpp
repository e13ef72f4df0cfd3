/*
 * Lists the playable sounds found under a set of folders in one combo box per alert event. A sound
 * plays when it is picked or previewed, and each event's on/off flag and sound name are loaded
 * from and stored in the per-user defaults. loadView fills events_, which ties each event's
 * checkbox, menu and preview button to its two defaults keys and its fallback sound name. setup
 * rebuilds every menu through soundMenu and then selects the stored values, so sounds added since
 * the last setup are listed. save writes the values back.
 */
#include "setup/SoundsPrefsPanel.h"

#include "media/SystemSoundController.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "ui_SoundsPrefsPanel.h"

#include <QDirIterator>
#include <QFileInfo>

namespace {

// The sounds under a folder, sub-folders included, titled by their path below it without the type.
QStringList soundsIn(const QString &folder) {
    QStringList titles;
    const QDir root(folder);
    // Only readable regular files, walked through every sub-folder.
    QDirIterator it(folder, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        // The types the alert-sound player finds by name.
        if (!SystemSoundController::soundTypes().contains(file.suffix())) continue;
        const QString relative = root.relativeFilePath(file.filePath());
        // The title is the relative path with the dot and suffix cut off: "Alerts/Ring.aiff"
        // becomes "Alerts/Ring", the extra 1 removing the dot.
        titles << relative.left(relative.size() - file.suffix().size() - 1);
    }
    // Sorted case-insensitively within one folder only; soundMenu keeps the folders in their given
    // order.
    titles.sort(Qt::CaseInsensitive);
    return titles;
}

} // namespace

SoundsPrefsPanel::SoundsPrefsPanel(Collaborators collaborators)
    : PreferencePane({QStringLiteral("SoundsPrefsPanel"), tr("Sounds"), tr("Change sound settings"),
                      QStringLiteral("PreferencesSounds")},
                     collaborators.services)
    , c_(std::move(collaborators))
    , ui_(std::make_unique<Ui::SoundsPrefsPanel>()) {}

SoundsPrefsPanel::~SoundsPrefsPanel() = default;

QStringList SoundsPrefsPanel::soundMenu(const QStringList &folders) {
    QStringList menu;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QStringList titles = soundsIn(folders[i]);
        // Each folder after the program's own is set off by a separator, when it has any sound.
        if (i > 0 && !titles.isEmpty()) menu << QString();
        menu << titles;
    }
    return menu;
}

void SoundsPrefsPanel::loadView(QWidget &view) {
    ui_->setupUi(&view);
    // The count of entries here must equal kEvents, the array's size.
    events_ = {{
        {ui_->invitationCheckbox, ui_->invitationPopUp, ui_->invitationPreviewButton,
         userkeys::invitationSoundEnabled, userkeys::invitationSoundName, QStringLiteral("Ring")},
        {ui_->enterVideoChatCheckbox, ui_->enterVideoChatPopUp, ui_->enterVideoChatPreviewButton,
         userkeys::enterVideoChat2SoundEnabled, userkeys::enterVideoChat2SoundName,
         QStringLiteral("JoinChat")},
        {ui_->leaveVideoChatCheckbox, ui_->leaveVideoChatPopUp, ui_->leaveVideoChatPreviewButton,
         userkeys::leaveVideoChatSoundEnabled, userkeys::leaveVideoChatSoundName,
         QStringLiteral("Disconnect")},
        {ui_->receiveMessageCheckbox, ui_->receiveMessagePopUp, ui_->receiveMessagePreviewButton,
         userkeys::receiveMessageSoundEnabled, userkeys::receiveMessageSoundName,
         QStringLiteral("InMessage")},
        {ui_->positiveRatingCheckbox, ui_->positiveRatingPopUp, ui_->positiveRatingPreviewButton,
         userkeys::positiveRatingSoundEnabled, userkeys::positiveRatingSoundName,
         QStringLiteral("PositiveRating")},
    }};
    for (const Event &event : events_) {
        // Capturing &event holds because it refers into events_, a member array that lives as long
        // as the pane. QComboBox::activated fires only on the member's own choice, so the
        // setCurrentIndex calls in setup play nothing.
        connect(event.sound, &QComboBox::activated, this, [this, &event] { play(event); });
        connect(event.preview, &QPushButton::clicked, this, [this, &event] { play(event); });
    }
}

void SoundsPrefsPanel::play(const Event &event) const {
    // Nothing plays without a player or when the menu is empty.
    if (c_.playSoundNamed && !event.sound->currentText().isEmpty())
        c_.playSoundNamed(event.sound->currentText());
}

void SoundsPrefsPanel::buildMenus() {
    const QStringList menu = soundMenu(c_.soundFolders);
    for (const Event &event : events_) {
        // Cleared first so that a repeated setup does not list every sound twice.
        event.sound->clear();
        for (const QString &title : menu) {
            if (title.isEmpty())
                event.sound->insertSeparator(event.sound->count());
            else
                event.sound->addItem(title);
        }
    }
}

void SoundsPrefsPanel::setup(bool live) {
    buildMenus();
    // When not live the menus are still built, but every event's controls are disabled and no
    // defaults are read.
    if (!live) {
        for (const Event &event : events_)
            for (QWidget *control :
                 std::initializer_list<QWidget *>{event.enabled, event.sound, event.preview})
                control->setEnabled(false);
        return;
    }
    for (const Event &event : events_) {
        event.enabled->setChecked(defaults().boolForKey(userKey(event.enabledKey)));
        int item = event.sound->findText(defaults().stringForKey(userKey(event.nameKey)), Qt::MatchExactly);
        // A sound no longer on the machine: the event's own sound.
        if (item < 0) item = event.sound->findText(event.registeredName, Qt::MatchExactly);
        // If neither the stored name nor the fallback is listed, the combo keeps whatever index
        // the rebuild left it.
        if (item >= 0) event.sound->setCurrentIndex(item);
    }
}

void SoundsPrefsPanel::save(bool live) {
    if (!live) return;
    for (const Event &event : events_) {
        defaults().setBool(event.enabled->isChecked(), userKey(event.enabledKey));
        // An empty menu leaves the stored name as it was instead of blanking it.
        if (!event.sound->currentText().isEmpty())
            defaults().setString(event.sound->currentText(), userKey(event.nameKey));
    }
    // The administrator's messages sound with the quick messages.
    defaults().setBool(ui_->receiveMessageCheckbox->isChecked(), userKey(userkeys::adminMessageSoundEnabled));
}
