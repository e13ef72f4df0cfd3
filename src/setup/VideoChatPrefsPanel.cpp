/*
 * Loads the video-chat call settings into the pane's controls and writes them back. Three flags,
 * the welcome text and the chat font size go to the per-user defaults; the pals-only flag goes to
 * the session. When not live every control is disabled and save does nothing.
 */
#include "setup/VideoChatPrefsPanel.h"

#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "ui_VideoChatPrefsPanel.h"

#include <QDoubleValidator>

VideoChatPrefsPanel::VideoChatPrefsPanel(PaneServices services)
    : PreferencePane({QStringLiteral("VideoChatPrefsPanel"), tr("VideoChat"), tr("Change VideoChat settings"),
                      QStringLiteral("PreferencesVideoChat")},
                     std::move(services))
    , ui_(std::make_unique<Ui::VideoChatPrefsPanel>()) {}

VideoChatPrefsPanel::~VideoChatPrefsPanel() = default;

void VideoChatPrefsPanel::loadView(QWidget &view) {
    ui_->setupUi(&view);
    // The size field accepts numbers from 1 to 288 with one decimal place; the validator is
    // parented to the combo box, so it is deleted with it.
    ui_->fontSizeComboBox->setValidator(new QDoubleValidator(1, 288, 1, ui_->fontSizeComboBox));
}

void VideoChatPrefsPanel::paneIsBecomingActive() {
    // Each time the pane comes forward, typing goes straight into the welcome line.
    ui_->welcomeMessageField->setFocus(Qt::OtherFocusReason);
}

void VideoChatPrefsPanel::setup(bool live) {
    if (!live) {
        for (QWidget *control : std::initializer_list<QWidget *>{
                 ui_->autoAcceptCheckbox, ui_->palsOnlyCheckbox, ui_->sendWelcomeCheckbox,
                 ui_->welcomeMessageField, ui_->fontSizeComboBox})
            control->setEnabled(false);
        return;
    }
    ui_->autoAcceptCheckbox->setChecked(defaults().boolForKey(userKey(kAutoAcceptCalls)));
    ui_->sendWelcomeCheckbox->setChecked(defaults().boolForKey(userKey(userkeys::sendWelcomeMessageOnCall)));
    ui_->palsOnlyCheckbox->setChecked(session().onlyVCFromPals());
    // The field is filled only when a welcome has been stored, so an unset key leaves the form's
    // own text.
    if (defaults().objectForKey(userKey(userkeys::callWelcomeMessage)).isValid())
        ui_->welcomeMessageField->setText(defaults().stringForKey(userKey(userkeys::callWelcomeMessage)));
    // QString::number drops a trailing zero: 12.0 shows as "12".
    ui_->fontSizeComboBox->setCurrentText(
        QString::number(defaults().doubleForKey(userKey(userkeys::chatFontSize))));
}

void VideoChatPrefsPanel::save(bool live) {
    if (!live) return;
    defaults().setBool(ui_->autoAcceptCheckbox->isChecked(), userKey(kAutoAcceptCalls));
    session().setOnlyVCFromPals(ui_->palsOnlyCheckbox->isChecked());
    defaults().setBool(ui_->sendWelcomeCheckbox->isChecked(), userKey(userkeys::sendWelcomeMessageOnCall));
    // An empty line is kept as empty, not as the registered welcome.
    defaults().setString(ui_->welcomeMessageField->text(), userKey(userkeys::callWelcomeMessage));
    defaults().setDouble(ui_->fontSizeComboBox->currentText().toDouble(), userKey(userkeys::chatFontSize));
}
