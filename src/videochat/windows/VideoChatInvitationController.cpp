/*
 * Shows an incoming video-call invitation and sends the member's answer. setParticipant picks the
 * caller, and showWindow shows it, starts a one-second countdown and fills the fields from the
 * profile cache, asking the web service for stale parts. Profile notifications fill the fields
 * again. Accept, Decline or the end of the countdown goes through answer(), which hides the
 * window, stops the timer, drops the caller and hands the answer to answer_, by default through
 * the presence controller. While one invitation is pending, any other caller is refused at once.
 */
#include "videochat/windows/VideoChatInvitationController.h"

#include "application/AppController.h"
#include "application/CoreORVO.h"
#include "application/MainWindowOpener.h"
#include "community/windows/ProfileUtilities.h"
#include "platform/NotificationCenter.h"
#include "platform/PictureReader.h"
#include "platform/windows/InterfaceForm.h"
#include "platform/windows/WindowActivation.h"
#include "protocols/DTSController.h"
#include "protocols/ProfileNotifications.h"
#include "protocols/WebServiceServices.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "ui/SystemFonts.h"
#include "ui_VideoChatInvitation.h"
#include "videochat/windows/VideoChatInvitationWindow.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <cmath>

namespace {

// The size the caller's picture is shown at.
constexpr QSize kPictureSize(80, 60);

// A black placeholder at the picture size, shown until an approved picture arrives.
QPixmap blackPicture() {
    QPixmap picture(kPictureSize);
    picture.fill(Qt::black);
    return picture;
}

// Form fields are held as guarded pointers and may be null, so each write checks first.
void setText(QLabel *field, const QString &text) {
    if (field) field->setText(text);
}

} // namespace

VideoChatInvitationController::VideoChatInvitationController(QObject *parent)
    : QObject(parent)
    , clock_([] { return QDateTime::currentDateTimeUtc(); })
    , answer_(&VideoChatInvitationController::sendThroughPresence) {
    // Each one-second tick updates the seconds shown and checks for expiry.
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &VideoChatInvitationController::expireTimer);
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(kProfileNotification), nullptr, [this](const Notification &n) {
            const QVariant userID = n.userInfo.value(profilenotificationkeys::userID);
            // Only notifications that carry a user ID go on; handleProfile keeps only the current
            // caller's.
            if (userID.isValid()) handleProfile(userID.toInt());
        });
    CallPrompt::setSharedInstance(this);
}

VideoChatInvitationController::~VideoChatInvitationController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    // Going away answers nobody: the caller's invitation runs out at the caller's end.
    shutdownTimers();
}

void VideoChatInvitationController::sendThroughPresence(const CallParticipantPtr &participant, bool accept) {
    DTSController *dts = DTSController::sharedInstance();
    // Without a presence controller, no answer is sent.
    if (!dts) return;
    if (accept)
        dts->sendAcceptInvitation(participant);
    else
        dts->sendDeclineInvitation(participant);
}

bool VideoChatInvitationController::loadWindow() {
    // The window is built once and only hidden between invitations, so the buttons are connected
    // once.
    if (window_) return true;
    window_ = std::make_unique<VideoChatInvitationWindow>();
    VideoChatInvitationWindow *window = window_.get();
    Ui::VideoChatInvitation form;
    InterfaceForm::setUp(form, window);
    // The program's menus stay reachable while the prompt is the active window.
    if (const AppController *app = AppController::sharedInstance()) app->installMenuBar(window);
    imageView_ = form.imageView;
    overallRatingTextField_ = form.overallRatingTextField;
    ratingImageView_ = form.ratingImageView;
    nameTextField_ = form.nameTextField;
    locationTextField_ = form.locationTextField;
    statusTextField_ = form.statusTextField;
    ageTextField_ = form.ageTextField;
    genderTextField_ = form.genderTextField;
    timeRemainingTextField_ = form.timeRemainingTextField;
    acceptButton_ = form.acceptButton;
    declineButton_ = form.declineButton;
    nameTextField_->setFont(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));
    connect(acceptButton_, &QAbstractButton::clicked, this, [this] { acceptInvitation(); });
    connect(declineButton_, &QAbstractButton::clicked, this, [this] { declineInvitation(); });
    connect(form.refuseButton, &QAbstractButton::clicked, this, [this] { addToRefuseList(); });
    connect(form.profileButton, &QAbstractButton::clicked, this, [this] { showFullProfile(); });
    return true;
}

// ---- CallPrompt

void VideoChatInvitationController::setParticipant(const CallParticipantPtr &participant) {
    if (!participant) return;
    if (pending_) {
        // The member sees one caller and answers that one; another caller gets a refusal at once.
        if (participant != participant_) answer_(participant, false);
        return;
    }
    // When nothing is pending, a new caller replaces the previous one without answering it.
    participant_ = participant;
}

void VideoChatInvitationController::showWindow() {
    if (!participant_) return;
    const bool hasWindow = loadWindow();
    // Calling again while pending only places and raises the window; the countdown does not
    // restart.
    if (!pending_) {
        pending_ = true;
        if (hasWindow) fillForParticipant();
        startTime_ = clock_();
        timer_.start();
        // Fetching comes after filling, so cached profile data overwrites the blank fields.
        fetchProfile();
    }
    if (!hasWindow) return;
    window_->adjustSize();
    window_->placeAtTopRight();
    windowactivation::bringForward(window_.get());
}

void VideoChatInvitationController::dispose() {
    // The caller is dropped without any answer being sent.
    shutdownTimers();
    pending_ = false;
    participant_.reset();
    if (window_) window_->hide();
}

// ---- filling

void VideoChatInvitationController::fillForParticipant() {
    // Fields left from the previous caller are blanked; the picture goes back to black.
    setText(nameTextField_, participant_->name());
    for (QLabel *field :
         {locationTextField_.data(), statusTextField_.data(), ageTextField_.data(), genderTextField_.data(),
          overallRatingTextField_.data(), timeRemainingTextField_.data()})
        setText(field, QString());
    if (ratingImageView_) ratingImageView_->clear();
    if (imageView_) imageView_->setPixmap(blackPicture());
}

ProfileCache *VideoChatInvitationController::cache() const {
    // A cache set in cache_ comes before the shared one.
    return cache_ ? cache_ : ProfileCache::sharedInstance();
}

void VideoChatInvitationController::fetchProfile() {
    const qint32 userID = participant_->userID();
    QString textCacheID;
    QString pictureCacheID;
    const ProfileCache *profiles = cache();
    std::optional<QVariantMap> text;
    std::optional<QVariantMap> picture;
    if (profiles) {
        text = profiles->getProfileForUser(userID, &textCacheID);
        picture = profiles->getSmallImageForUser(userID, &pictureCacheID);
    }
    if (text) setupProfile(*text);
    if (picture) setupProfileImage(*picture);
    // With no cache both parts count as stale; otherwise isExpired decides for each record,
    // present or not.
    const bool textStale = !profiles || profiles->isExpired(text);
    const bool pictureStale = !profiles || profiles->isExpired(picture);
    // With both parts fresh, no request is sent.
    if (!textStale && !pictureStale) return;
    if (auto *web = WebServiceServices::sharedInstance())
        web->retrieveProfileData(userID, false, pictureStale, textStale, QString(), pictureCacheID,
                                 textCacheID);
}

void VideoChatInvitationController::handleProfile(qint32 userID) {
    // Profile notifications for anyone but the current caller are ignored.
    if (!participant_ || userID != participant_->userID()) return;
    const ProfileCache *profiles = cache();
    if (!profiles) return;
    if (const auto text = profiles->getProfileForUser(userID)) setupProfile(*text);
    if (const auto picture = profiles->getSmallImageForUser(userID)) setupProfileImage(*picture);
}

void VideoChatInvitationController::setupProfile(const QVariantMap &record) {
    using namespace profilekeys;
    // A record for another user, such as a late reply about an earlier caller, is ignored.
    if (!participant_ || record.value(userID).toInt() != participant_->userID()) return;
    if (record.contains(overallRating))
        setText(overallRatingTextField_, QString::number(record.value(overallRating).toInt()));
    if (ratingImageView_ && record.contains(ratingLevel))
        ratingImageView_->setPixmap(ProfileUtilities::ratingImage(record.value(ratingLevel)));
    // A disabled profile shows its rating and nothing more.
    if (record.contains(enabled) && !record.value(enabled).toBool()) return;
    setText(locationTextField_, record.value(location).toString());
    setText(statusTextField_, ProfileUtilities::statusAsString(record.value(status)));
    setText(ageTextField_, ProfileUtilities::ageAsString(record.value(age)));
    setText(genderTextField_, ProfileUtilities::genderAsString(record.value(gender), false));
}

void VideoChatInvitationController::setupProfileImage(const QVariantMap &record) {
    using namespace profilekeys;
    if (!participant_ || record.value(userID).toInt() != participant_->userID()) return;
    const QByteArray bytes = record.value(smallImage).toByteArray();
    // A picture is shown only when it is non-empty and both reviewed and approved.
    if (bytes.isEmpty() || !record.value(reviewed).toBool() || !record.value(approved).toBool()) return;
    const QImage image = PictureReader::decode(bytes, PictureReader::still(kPictureSize, false));
    if (image.isNull() || !imageView_) return;
    imageView_->setPixmap(QPixmap::fromImage(image));
}

// ---- countdown and answers

void VideoChatInvitationController::expireTimer() {
    if (!pending_) return;
    // Remaining time is the timeout minus the elapsed milliseconds: 17.6 seconds left shows "17".
    const double remaining = kTimeoutSeconds - double(startTime_.msecsTo(clock_())) / 1000.0;
    // At zero or below, the invitation is declined.
    if (remaining > 0) {
        setText(timeRemainingTextField_, QString::number(int(std::floor(remaining))));
        return;
    }
    // As if the member had pressed Decline.
    if (declineButton_)
        declineButton_->click();
    else
        declineInvitation();
}

void VideoChatInvitationController::acceptInvitation() {
    answer(true);
}

void VideoChatInvitationController::declineInvitation() {
    answer(false);
}

void VideoChatInvitationController::answer(bool accept) {
    // A second answer, such as a click right after the timeout, finds nothing pending and does
    // nothing.
    if (!pending_ || !participant_) return;
    if (window_) window_->hide();
    shutdownTimers();
    pending_ = false;
    // Dropped before the answer goes out: whatever the answer sets off, this invitation is over.
    const CallParticipantPtr caller = std::move(participant_);
    // participant_ is empty before answer_ runs, so nothing it sets off sees this invitation.
    participant_.reset();
    answer_(caller, accept);
}

void VideoChatInvitationController::addToRefuseList() {
    // Without a caller there is nobody to refuse.
    if (!participant_) return;
    // The invitation stays pending: the countdown goes on, and Accept and Decline still answer it.
    if (auto *main = MainWindowOpener::sharedInstance())
        main->addRefuseUser(participant_->userID(), participant_->name(), main->window());
}

void VideoChatInvitationController::showFullProfile() {
    if (!participant_) return;
    const CallParticipant &caller = *participant_;
    CoreORVO::showProfileForUser(caller.userID(), caller.name(), caller.ipAddress(), caller.basePort(),
                                 caller.localIPAddress(), caller.isBehindFirewall(), false);
}

void VideoChatInvitationController::shutdownTimers() {
    // The countdown is the only timer stopped.
    timer_.stop();
}
