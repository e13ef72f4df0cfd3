/*
 * Runs the mini profile card: builds its widget once, fills it from the profile cache or the own
 * session, and fetches missing records after a delay. setupForUser and setupForSelf set the shown
 * member and reset the card. setupProfile, setupProfileRatings and setupProfileImage each fill
 * their part only from a record of that member, so records of other members change nothing.
 * Profile and rating notifications read the cache or the own profile again, and the three buttons
 * hand the member's connection details to CoreORVO.
 */
#include "community/windows/MiniProfileController.h"

#include "application/CoreORVO.h"
#include "community/windows/InterestLinks.h"
#include "community/windows/InterestsView.h"
#include "community/windows/ProfileUtilities.h"
#include "platform/NotificationCenter.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/ProfileNotifications.h"
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "ui/ButtonSizing.h"
#include "ui/ElidingLabel.h"
#include "ui/PlainLabel.h"
#include "ui/SystemFonts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr char kRatingsHaveChangedNotification[] = "ratingsHaveChanged";

// Names a label and gives it the small font, returning it so that creating and setting up a field
// fit in one statement.
template <class Field> Field *field(Field *label, const char *name) {
    label->setObjectName(QLatin1String(name));
    label->setFont(systemfonts::smallSystemFont());
    return label;
}

// The widest advance among the texts; 0 for an empty list.
int widest(const QFontMetrics &metrics, const QStringList &texts) {
    int width = 0;
    for (const QString &text : texts)
        width = std::max(width, metrics.horizontalAdvance(text));
    return width;
}

// A missing key reads as false.
bool flag(const QVariantMap &record, const QString &key) {
    return record.value(key).toBool();
}
} // namespace

MiniProfileController::MiniProfileController(Host host, QObject *parent)
    : QObject(parent)
    , host_(std::move(host)) {
    // Both hooks are needed: the fetch timer is made right here, and interest clicks go through
    // showInterest.
    if (!host_.showInterest || !host_.timers) qFatal("MiniProfileController needs its host's hooks");
    // One timer for the card; when it fires it fetches for whichever member is shown at that time.
    delayTimer_ = host_.timers(std::chrono::milliseconds(kFetchDelayMs), [this] { retrieveProfile(); });
    buildView();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // No object filter, so every profile notification, whatever member it is about, makes the card
    // read its own member's records again.
    center.addObserver(this, QLatin1String(kProfileNotification), nullptr,
                       [this](const Notification &) { handleProfile(); });
    center.addObserver(this, QLatin1String(kRatingsHaveChangedNotification), nullptr,
                       [this](const Notification &notification) {
                           // The ratings shown are the own profile's, and setupProfileRatings
                           // drops them unless the card shows the own member.
                           if (const auto *own = LoginSession::sharedInstance(); own && own->profile())
                               setupProfileRatings(*own->profile());
                           (void)notification;
                       });
    // Runs after the view exists and before any member is set, so the card starts blank with an
    // empty name.
    reset();
}

MiniProfileController::~MiniProfileController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    // The view is deleted only while it has no parent; once it is placed in a window, that parent
    // owns it.
    if (QWidget *view = view_.data(); view != nullptr && view->parentWidget() == nullptr) delete view;
}

void MiniProfileController::buildView() {
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("miniProfileView"));
    auto *column = new QVBoxLayout(view_);
    column->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    imageView_ = new PlainLabel(view_);
    imageView_->setObjectName(QStringLiteral("miniProfileImageView"));
    // The same 80x60 as the blank picture that reset paints.
    imageView_->setFixedSize(80, 60);
    top->addWidget(imageView_);
    auto *texts = new QVBoxLayout;
    // A long name elides rather than widen the pane.
    nameTextField_ = field(new ElidingLabel(view_), "miniProfileNameTextField");
    nameTextField_->setFont(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));
    // The location on its one line: a long one is cut, whole in its tool tip.
    locationTextField_ = field(new ElidingLabel(view_), "miniProfileLocationTextField");
    genderAgeTextField_ = field(new PlainLabel(view_), "miniProfileGenderAgeTextField");
    auto *rating = new QHBoxLayout;
    ratingImageView_ = new PlainLabel(view_);
    ratingImageView_->setObjectName(QStringLiteral("miniProfileRatingImageView"));
    overallRatingTextField_ = field(new PlainLabel(view_), "miniProfileOverallRatingTextField");
    rating->addWidget(ratingImageView_);
    rating->addWidget(overallRatingTextField_, 1);
    for (QLabel *label : {nameTextField_, locationTextField_, genderAgeTextField_})
        texts->addWidget(label);
    texts->addLayout(rating);
    top->addLayout(texts, 1);
    column->addLayout(top);
    messageLinkButton_ = new QPushButton(view_);
    messageLinkButton_->setObjectName(QStringLiteral("miniProfileMessageLinkButton"));
    messageLinkButton_->setFlat(true);
    messageLinkButton_->setFont(systemfonts::smallSystemFont());
    messageLinkButton_->setCursor(Qt::PointingHandCursor);
    connect(messageLinkButton_, &QPushButton::clicked, this, [this] {
        // Opens the notice's page; with no URL a click does nothing.
        if (!messageLinkURL_.isEmpty()) CoreORVO::showUrl(QUrl(messageLinkURL_));
    });
    column->addWidget(messageLinkButton_);
    interestsWebView_ = new InterestsView(view_);
    interestsWebView_->setObjectName(QStringLiteral("miniProfileInterestsView"));
    interestsWebView_->setInterestHandler([this](const QString &interest) { host_.showInterest(interest); });
    column->addWidget(interestsWebView_, 1);
    auto *buttons = new QHBoxLayout;
    const struct {
        const char *name;
        QString title;
        void (MiniProfileController::*action)();
    } items[] = {
        {"miniProfileFullProfileButton", tr("Profile"), &MiniProfileController::showFullProfile},
        {"miniProfileMessageButton", tr("Message"), &MiniProfileController::sendQuickMessage},
        {"miniProfileInviteButton", tr("Invite"), &MiniProfileController::sendVideoChatInvitation},
    };
    for (const auto &item : items) {
        auto *b = new QPushButton(item.title, view_);
        b->setObjectName(QLatin1String(item.name));
        b->setFont(systemfonts::smallSystemFont());
        buttonsizing::allowShrinkingToTitle(*b);
        // Each button calls its own member function through the pointer in the table.
        connect(b, &QPushButton::clicked, this, [this, action = item.action] { (this->*action)(); });
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // The card is as wide as its age line and its buttons need in their font, whatever member it shows: a
    // long name or place is cut rather than widening it.
    for (QLabel *label : {nameTextField_, locationTextField_})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // No narrower than the widest age-and-gender text, so the width taken next fits any member's
    // line.
    genderAgeTextField_->setMinimumWidth(
        widest(genderAgeTextField_->fontMetrics(), ProfileUtilities::agesAndGenders()));
    // The card's width is the layout's minimum, which no longer counts the name and location
    // widths.
    view_->setFixedWidth(column->minimumSize().width());
}

bool MiniProfileController::isFetchPending() const {
    // True while a fetch is waiting out the delay.
    return delayTimer_->isActive();
}

void MiniProfileController::setupForUser(qint32 userID, const QString &displayName, const QString &ipAddress,
                                         quint16 basePort, const QString &localIPAddress,
                                         bool isBehindFirewall, bool isRendezvous) {
    // The member shown already stays as it is, whatever else changed.
    if (userID_ && *userID_ == userID) return;
    userID_ = userID;
    displayName_ = displayName;
    ipAddress_ = ipAddress;
    basePort_ = basePort;
    localIPAddress_ = localIPAddress;
    isBehindFirewall_ = isBehindFirewall;
    isRendezvous_ = isRendezvous;
    const LoginSession *session = LoginSession::sharedInstance();
    // Without a session the member is never taken as the own one.
    isSelf_ = session && session->userID() == userID;
    // Clears the previous member's fields and shows the new name before the cached records fill
    // the card.
    reset();
    const ProfileCache *cache = ProfileCache::sharedInstance();
    const std::optional<QVariantMap> text = cache ? cache->getProfileForUser(userID) : std::nullopt;
    const std::optional<QVariantMap> small = cache ? cache->getSmallImageForUser(userID) : std::nullopt;
    if (text) setupProfile(*text);
    if (small) setupProfileImage(*small);
    // Both records are cached, so nothing is fetched.
    if (text && small) return;
    delayTimer_->start(); // a member passed over within the delay costs no request
}

void MiniProfileController::retrieveProfile() {
    const ProfileCache *cache = ProfileCache::sharedInstance();
    // The timer may fire when there is no member or no cache; then nothing is requested.
    if (!userID_ || !cache) return;
    QString smallID;
    const std::optional<QVariantMap> text = cache->getProfileForUser(*userID_);
    const std::optional<QVariantMap> small = cache->getSmallImageForUser(*userID_, &smallID);
    // The picture's cache ID goes with the request whenever the cache holds a picture record, however old:
    // the service then leaves out a picture that has not changed.
    ASPScriptsController::sharedInstance()->retrieveProfileData(
        *userID_, false, cache->isExpired(small), cache->isExpired(text), QString(), smallID, QString());
}

void MiniProfileController::setupForSelf() {
    const LoginSession *session = LoginSession::sharedInstance();
    if (!session) return;
    // The own records come from the session, so a pending fetch is dropped.
    delayTimer_->stop();
    userID_ = session->userID();
    displayName_ = session->shownDisplayName();
    ipAddress_ = session->localIPAddress();
    // The own local address stands in both address fields.
    localIPAddress_ = ipAddress_;
    basePort_ = session->basePort();
    isBehindFirewall_ = false;
    isRendezvous_ = false;
    isSelf_ = true;
    reset();
    // Without an own profile the card stays as reset left it.
    if (const RecordPtr &profile = session->profile()) {
        // The texts come from the shown profile, while the picture is taken from the profile
        // record itself.
        setupProfile(session->shownProfile());
        setupProfileImage(*profile);
    }
}

void MiniProfileController::reset() {
    nameTextField_->setText(displayName_);
    locationTextField_->clear();
    genderAgeTextField_->clear();
    overallRatingTextField_->clear();
    interestsWebView_->loadDocument(interestlinks::document(QString()));
    // A white 80x60 stands for a picture not yet known, and a transparent 16x16 keeps the rating
    // slot's size while it is empty.
    QPixmap white(80, 60);
    white.fill(Qt::white);
    imageView_->setPixmap(white);
    QPixmap clear(16, 16);
    clear.fill(Qt::transparent);
    ratingImageView_->setPixmap(clear);
    // The notice button shows only once a notice is set.
    messageLinkButton_->hide();
}

bool MiniProfileController::isShown(const QVariantMap &record) const {
    // A record without a user ID never matches, nor does any record before a member is set.
    return userID_ && record.contains(profilekeys::userID) &&
           record.value(profilekeys::userID).toLongLong() == *userID_;
}

void MiniProfileController::setupProfile(const QVariantMap &profile) {
    if (!isShown(profile)) return;
    // Only an explicit false disables the profile; a record without the key is shown.
    if (profile.contains(profilekeys::enabled) && !flag(profile, profilekeys::enabled)) {
        // The notice replaces the rest of this record; the fields keep what they held before.
        showNotice(tr("Profile\nNot Enabled"), QStringLiteral("ProfileDisabled"));
        return;
    }
    if (profile.contains(profilekeys::displayName))
        nameTextField_->setText(profile.value(profilekeys::displayName).toString());
    const QString location = profile.value(profilekeys::location).toString();
    // An empty location leaves the field as it was.
    if (!location.isEmpty()) locationTextField_->setText(location);
    // The age line is set only when both the age and the gender are present.
    if (profile.contains(profilekeys::age) && profile.contains(profilekeys::gender))
        genderAgeTextField_->setText(ProfileUtilities::stringForAge(profile.value(profilekeys::age),
                                                                    profile.value(profilekeys::gender)));
    setupProfileRatings(profile);
    if (profile.contains(profilekeys::interests)) {
        const LoginSession *session = LoginSession::sharedInstance();
        // Interests that begin with "-" are left out, and those the own member shares are set in
        // bold.
        interestsWebView_->loadDocument(interestlinks::document(interestlinks::anchors(
            profile.value(profilekeys::interests).toStringList(), true,
            [session](const QString &interest) { return session && session->isMyInterest(interest); })));
    }
}

void MiniProfileController::setupProfileRatings(const QVariantMap &profile) {
    if (!isShown(profile)) return;
    if (profile.contains(profilekeys::overallRating))
        overallRatingTextField_->setText(
            QLocale().toString(profile.value(profilekeys::overallRating).toLongLong()));
    if (profile.contains(profilekeys::ratingLevel)) {
        const QPixmap rating = ProfileUtilities::ratingImage(profile.value(profilekeys::ratingLevel));
        // A level with no picture keeps the picture shown before.
        if (!rating.isNull()) ratingImageView_->setPixmap(rating);
    }
}

void MiniProfileController::setupProfileImage(const QVariantMap &picture) {
    // Unlike profile records, a picture record needs an explicit true for enabled: one without the
    // key changes nothing.
    if (!isShown(picture) || !picture.contains(profilekeys::enabled) || !flag(picture, profilekeys::enabled))
        return;
    // The own picture is shown whether reviewed and approved or not.
    if (!isSelf_ && !flag(picture, profilekeys::reviewed)) {
        showNotice(tr("Picture Not\nReviewed"), QStringLiteral("ProfileNotReviewed"));
        return;
    }
    if (!isSelf_ && !flag(picture, profilekeys::approved)) {
        showNotice(tr("Picture Not\nApproved"), QStringLiteral("ProfileNotApproved"));
        return;
    }
    // smallImage_ keeps the bytes it decoded, so reading the same cached record again decodes
    // nothing.
    const QImage image = picture.contains(profilekeys::smallImage)
                             ? smallImage_.picture(picture.value(profilekeys::smallImage).toByteArray())
                             : QImage();
    if (!image.isNull()) {
        imageView_->setPixmap(QPixmap::fromImage(image));
        // A picture shown takes the place of any notice.
        messageLinkButton_->hide();
        return;
    }
    // A record with no picture, or one that does not decode, gets this notice; the picture shown
    // before stays in the view.
    showNotice(tr("No Picture\nAvailable"), QStringLiteral("ProfileNoPicture"));
}

void MiniProfileController::showNotice(const QString &title, const QString &pageKey) {
    messageLinkButton_->setText(title);
    // The button opens the page the key names.
    messageLinkURL_ = CoreORVO::getURL(pageKey);
    messageLinkButton_->show();
}

// Whichever member arrived, the card reads the shown member's records again: the own card too, whose
// pictures and later edits reach the program through the cache.
void MiniProfileController::handleProfile() {
    const ProfileCache *cache = ProfileCache::sharedInstance();
    if (!userID_ || !cache) return;
    // The texts first, then the picture, the same order as in setupForUser.
    if (const auto text = cache->getProfileForUser(*userID_)) setupProfile(*text);
    if (const auto small = cache->getSmallImageForUser(*userID_)) setupProfileImage(*small);
}

void MiniProfileController::showFullProfile() {
    // Nothing happens while no member is set; the same holds for the other two buttons.
    if (userID_)
        CoreORVO::showProfileForUser(*userID_, displayName_, ipAddress_, basePort_, localIPAddress_,
                                     isBehindFirewall_, isRendezvous_);
}

void MiniProfileController::sendQuickMessage() {
    if (userID_)
        CoreORVO::sendMessageToUser(*userID_, displayName_, ipAddress_, basePort_, localIPAddress_,
                                    isBehindFirewall_, std::nullopt, QString());
}

void MiniProfileController::sendVideoChatInvitation() {
    if (userID_)
        CoreORVO::inviteUserToVideoChat(*userID_, displayName_, ipAddress_, basePort_, localIPAddress_,
                                        isBehindFirewall_, isRendezvous_);
}
