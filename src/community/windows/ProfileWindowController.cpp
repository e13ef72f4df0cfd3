/*
 * Shows one member's profile in its own window and keeps every open controller in a static list.
 * open builds the widgets, brings the window forward and calls requestProfile, which shows cached
 * data at once and asks the host's retrieve for the expired or missing parts. Later profile
 * notifications refill from the cache. Filling runs through setupProfile, setupProfileRatings and
 * setupProfileImage, each ignoring records of another user. Once a profile arrives, two timers
 * tick the member's local time and poll presence. Closing the window unlists and deletes the
 * controller later, and dispose tears down all that remain.
 */
#include "community/windows/ProfileWindowController.h"

#include "application/AlertPresenter.h"
#include "application/AppController.h"
#include "application/CoreORVO.h"
#include "community/windows/InterestLinks.h"
#include "community/windows/InterestsView.h"
#include "community/windows/ProfileUtilities.h"
#include "foundation/ColorExtensions.h"
#include "foundation/DateExtensions.h"
#include "foundation/ProposedFileName.h"
#include "platform/NotificationCenter.h"
#include "platform/OpenDocumentWriter.h"
#include "platform/PictureReader.h"
#include "platform/windows/ActionRouter.h"
#include "platform/windows/WindowActivation.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/DTSController.h"
#include "protocols/DTSNotifications.h"
#include "protocols/ProfileNotifications.h"
#include "protocols/ServiceAddresses.h"
#include "session/LoginSession.h"
#include "session/OnlineState.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "session/SessionFacade.h"
#include "ui/DocumentPrinter.h"
#include "ui/ElidingLabel.h"
#include "ui/Emoticons.h"
#include "ui/FrameAutosave.h"
#include "ui/HyperlinkButton.h"
#include "ui/PlainLabel.h"
#include "ui/ReadableColors.h"
#include "ui/SaveSheet.h"
#include "ui/SystemFonts.h"
#include "ui/URLTextView.h"
#include "ui/URLTextViewAdditions.h"
#include "ui/WrappingTextView.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

namespace keys = profilekeys;

// %1 is the logged-in user's name, so each account keeps its own saved frame for profile windows.
const QString kFrameAutosaveName = QStringLiteral("ProfileWindow %1");
// Fixed size of the picture box: the blank picture fills it, and decoded pictures are scaled to
// fit it.
const QSize kPictureSize(160, 120);
// The title colour of the printed profile.
const QColor kTitleColor = QColor::fromRgbF(0.15f, 0.30f, 0.70f);

// A function-local static, created on first use. It holds raw pointers, whose controllers are
// deleted only through windowWillClose's deleteLater or through dispose.
std::vector<ProfileWindowController *> &openWindows() {
    static std::vector<ProfileWindowController *> list;
    return list;
}

QString homePageAddress() {
    return QStringLiteral("http://%1/").arg(ServiceAddresses::webHost());
}

// Hyperlinks that point at a member's page on the service's own profile server show the home page
// instead: the web-profile link already goes there.
QString webProfilePrefix() {
    return QStringLiteral("http://%1/profiles/").arg(ServiceAddresses::webHost());
}

// Mouse selection only, so the value can be selected but not edited.
QLabel *valueField(QWidget *parent, const char *name) {
    auto *label = new PlainLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setObjectName(QLatin1String(name));
    label->setFont(systemfonts::smallSystemFont());
    return label;
}

// The member's location: it wraps rather than widening the window, and is cut only where a long one needs
// more than its lines.
WrappingTextView *locationField(QWidget *parent) {
    auto *view = new WrappingTextView(parent);
    view->setObjectName(QStringLiteral("locationTextField"));
    view->setFont(systemfonts::smallSystemFont());
    return view;
}

QLabel *titleField(QWidget *parent, const QString &title) {
    auto *label = new PlainLabel(title, parent);
    label->setFont(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));
    return label;
}

QPushButton *button(QWidget *parent, const char *name, const QString &title) {
    auto *b = new QPushButton(title, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

HyperlinkButton *linkButton(QWidget *parent, const char *name) {
    auto *b = new HyperlinkButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setLinkFont(systemfonts::smallSystemFont());
    return b;
}

// The blank picture shown until a real one is decoded.
QPixmap whitePicture() {
    QPixmap white(kPictureSize);
    white.fill(Qt::white);
    return white;
}

// A missing key or a null value reads as false.
bool flag(const QVariantMap &record, const QString &key) {
    return record.value(key).toBool();
}

// Grouped by the current locale, for example 12345 as "12,345" in English. A non-numeric value
// reads as 0.
QString countText(const QVariant &value) {
    return QLocale().toString(value.toLongLong());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The class-level list

ProfileWindowController *ProfileWindowController::open(const Host &host, const Member &member) {
    auto *controller = new ProfileWindowController(host, member);
    // The controller is listed before loading, so windows() includes it while it builds.
    openWindows().push_back(controller);
    controller->loadWindow();
    windowactivation::bringForward(controller->window_);
    // The request comes after loadWindow, because cached data is written straight into the
    // widgets.
    controller->requestProfile();
    return controller;
}

void ProfileWindowController::dispose() {
    // Swapping the list out first leaves windowWillClose, run by close() below, nothing to erase.
    // closing_ makes it return even earlier, so each controller is deleted exactly once here.
    std::vector<ProfileWindowController *> list;
    list.swap(openWindows());
    for (ProfileWindowController *controller : list) {
        controller->closing_ = true;
        controller->shutdownTimers();
        if (controller->window_) controller->window_->close();
        delete controller;
    }
}

const std::vector<ProfileWindowController *> &ProfileWindowController::windows() {
    return openWindows();
}

// ---------------------------------------------------------------------------------------------
// Making

ProfileWindowController::ProfileWindowController(const Host &host, const Member &member)
    : host_(host)
    , member_(member) {
    // showInterest is required. retrieve defaults to the shared web scripts controller and does
    // nothing when there is none, and now defaults to the current UTC time.
    if (!host_.showInterest) qFatal("ProfileWindowController needs its host's interest search");
    if (!host_.retrieve)
        host_.retrieve = [](qint32 userID, bool largePic, bool textData, const QString &largeID,
                            const QString &textID) {
            if (auto *web = ASPScriptsController::sharedInstance())
                web->retrieveProfileData(userID, largePic, false, textData, largeID, QString(), textID);
        };
    if (!host_.now) host_.now = [] { return QDateTime::currentDateTimeUtc(); };
    clockTimer_.setInterval(kClockIntervalMs);
    // The timers are only configured here. setupProfile starts them once a profile arrives.
    connect(&clockTimer_, &QTimer::timeout, this, [this] { timer(); });
    onlineStateTimer_.setInterval(kPresenceIntervalMs);
    connect(&onlineStateTimer_, &QTimer::timeout, this, [this] { onlineStateTimer(); });
}

ProfileWindowController::~ProfileWindowController() {
    // Observers are removed first, so no notification reaches a controller being destroyed. The
    // window is deleted by hand because WA_DeleteOnClose is off.
    NotificationCenter::defaultCenter().removeObserver(this);
    shutdownTimers();
    if (window_) {
        ActionRouter::setWindowDelegate(window_, nullptr);
        window_->removeEventFilter(this);
        delete window_.data();
    }
}

void ProfileWindowController::loadWindow() {
    auto *window = new QWidget(nullptr, Qt::Window);
    window_ = window;
    window->setObjectName(kWindowName);
    // Closing only hides the window, and its deletion belongs to the controller's destructor.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(tr("Profile - %1").arg(member_.displayName));
    window->installEventFilter(this);

    auto *columns = new QHBoxLayout(window);
    // Left: picture, message link, state and the buttons.
    auto *left = new QVBoxLayout;
    imageView_ = new PlainLabel(window);
    imageView_->setObjectName(QStringLiteral("imageView"));
    imageView_->setFixedSize(kPictureSize);
    imageView_->setPixmap(whitePicture());
    left->addWidget(imageView_);
    messageLinkButton_ = button(window, "messageLinkButton", QString());
    messageLinkButton_->setFlat(true);
    messageLinkButton_->setFont(systemfonts::smallSystemFont());
    messageLinkButton_->setCursor(Qt::PointingHandCursor);
    connect(messageLinkButton_, &QPushButton::clicked, this, [this] {
        if (!messageLinkURL_.isEmpty()) CoreORVO::showUrl(QUrl(messageLinkURL_));
    });
    left->addWidget(messageLinkButton_);
    progressIndicator_ = new QProgressBar(window);
    progressIndicator_->setObjectName(QStringLiteral("progressIndicator"));
    // A 0–0 range makes the bar busy until stopProgress gives it a real range.
    progressIndicator_->setRange(0, 0);
    progressIndicator_->setMaximumHeight(12);
    progressIndicator_->setTextVisible(false);
    left->addWidget(progressIndicator_);
    auto *state = new QHBoxLayout;
    onlineStateImageView_ = new PlainLabel(window);
    onlineStateImageView_->setObjectName(QStringLiteral("onlineStateImageView"));
    state->addWidget(onlineStateImageView_);
    localTimeLabel_ = titleField(window, tr("Local Time:"));
    localTimeLabel_->setObjectName(QStringLiteral("localTimeLabel"));
    localTimeTextField_ = valueField(window, "localTimeTextField");
    state->addWidget(localTimeLabel_);
    state->addWidget(localTimeTextField_, 1);
    left->addLayout(state);
    // Each button calls its member function through the pointer. The two buttons whose visibility
    // changes later are kept by matching that pointer.
    const struct {
        const char *name;
        QString title;
        void (ProfileWindowController::*action)();
    } actions[] = {
        {"sendMessageButton", tr("Send Message"), &ProfileWindowController::sendQuickMessage},
        {"inviteButton", tr("Invite to VideoChat"), &ProfileWindowController::sendVideoChatInvitation},
        {"gotoMyPlaceButton", tr("Go to MyPlace"), &ProfileWindowController::gotoMyPlace},
        {"accountInfoButton", tr("Account Info"), &ProfileWindowController::viewAccountInfo},
    };
    for (const auto &item : actions) {
        QPushButton *b = button(window, item.name, item.title);
        connect(b, &QPushButton::clicked, this, [this, action = item.action] { (this->*action)(); });
        left->addWidget(b);
        if (item.action == &ProfileWindowController::gotoMyPlace) gotoMyPlaceButton_ = b;
        if (item.action == &ProfileWindowController::viewAccountInfo) accountInfoButton_ = b;
    }
    left->addStretch(1);
    columns->addLayout(left);

    // Right: name, ratings, values, comment, interests and links.
    auto *right = new QVBoxLayout;
    nameTextField_ = new ElidingLabel(member_.displayName, window);
    nameTextField_->setObjectName(QStringLiteral("nameTextField"));
    nameTextField_->setFont(systemfonts::boldSystemFont(18));
    right->addWidget(nameTextField_);
    auto *ratings = new QHBoxLayout;
    ratings->setSpacing(3);
    ratings->addStretch(1);
    positiveRatingImageView_ = new PlainLabel(window);
    positiveRatingImageView_->setObjectName(QStringLiteral("positiveRatingImageView"));
    positiveRatingImageView_->setPixmap(QPixmap(QStringLiteral(":/images/RatePositive.png")));
    positiveRatingTextField_ = valueField(window, "positiveRatingTextField");
    ratingImageView_ = new PlainLabel(window);
    ratingImageView_->setObjectName(QStringLiteral("ratingImageView"));
    overallRatingTextField_ = valueField(window, "overallRatingTextField");
    ratings->addWidget(positiveRatingImageView_);
    ratings->addWidget(positiveRatingTextField_);
    // Makes the gap between the positive count and the rating picture 12: the layout already adds
    // its 3 of spacing, so 9 more is inserted.
    ratings->addSpacing(12 - ratings->spacing());
    ratings->addWidget(ratingImageView_);
    ratings->addWidget(overallRatingTextField_);
    right->addLayout(ratings);
    memberSinceTextField_ = valueField(window, "memberSinceTextField");
    memberSinceTextField_->setFont(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));
    readablecolors::setWindowText(*memberSinceTextField_, colorextensions::aquaGreenTextColor().toQColor());
    right->addWidget(memberSinceTextField_);

    auto *values = new QGridLayout;
    locationTextField_ = locationField(window);
    ageTextField_ = valueField(window, "ageTextField");
    genderTextField_ = valueField(window, "genderTextField");
    ethnicityTextField_ = valueField(window, "ethnicityTextField");
    statusTextField_ = valueField(window, "statusTextField");
    connectionTypeTextField_ = valueField(window, "connectionTypeTextField");
    const std::pair<QString, QWidget *> rows[] = {
        {tr("Location:"), locationTextField_}, {tr("Age:"), ageTextField_},
        {tr("Gender:"), genderTextField_},     {tr("Ethnicity:"), ethnicityTextField_},
        {tr("Status:"), statusTextField_},     {tr("Connection:"), connectionTypeTextField_},
    };
    int row = 0;
    for (const auto &[titleText, field] : rows) {
        QLabel *title = titleField(window, titleText);
        // Each title is named after its field plus "Label", for example "ageTextFieldLabel".
        title->setObjectName(field->objectName() + QStringLiteral("Label"));
        values->addWidget(title, row, 0, Qt::AlignRight | Qt::AlignTop);
        values->addWidget(field, row, 1);
        ++row;
    }
    values->setColumnStretch(1, 1);
    right->addLayout(values);

    right->addWidget(titleField(window, tr("Comment:")));
    commentTextView_ = new URLTextView(window);
    commentTextView_->setObjectName(QStringLiteral("commentTextView"));
    commentTextView_->setReadOnly(true);
    commentTextView_->setFont(systemfonts::smallSystemFont());
    commentTextView_->setMinimumHeight(80);
    right->addWidget(commentTextView_, 1);

    interestsView_ = new InterestsView(window);
    interestsView_->setObjectName(QStringLiteral("interestsView"));
    interestsView_->setMaximumHeight(60);
    interestsView_->setInterestHandler([this](const QString &interest) { host_.showInterest(interest); });
    // Starts with the heading alone, and setupProfile reloads it with the member's interests.
    interestsView_->loadDocument(interestlinks::document(tr("Interests: ").toHtmlEscaped()));
    right->addWidget(interestsView_);

    homepageLinkButton_ = linkButton(window, "homepageLinkButton");
    webProfileLinkButton_ = linkButton(window, "webProfileLinkButton");
    right->addWidget(homepageLinkButton_, 0, Qt::AlignLeft);
    right->addWidget(webProfileLinkButton_, 0, Qt::AlignLeft);
    columns->addLayout(right, 1);

    // Hidden until data arrives, when setupProfile, setupProfileRatings, setStateIcon and
    // showMessageLink show them. The MyPlace button shows only when the host can enter one.
    for (QWidget *hidden : std::initializer_list<QWidget *>{
             onlineStateImageView_, positiveRatingImageView_, webProfileLinkButton_, homepageLinkButton_,
             localTimeLabel_, localTimeTextField_, messageLinkButton_, gotoMyPlaceButton_})
        hidden->hide();
    // Checked once, at build time. A later change of access level does not update it.
    accountInfoButton_->setVisible(SessionFacade::userAccessLevel() > 0);

    if (const AppController *app = AppController::sharedInstance()) app->installMenuBar(window);
    // Escape closes it as Window > Close Window (Ctrl+W) does.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), window), &QShortcut::activated, window,
            &QWidget::close);
    // Registered as the window's action delegate, and the destructor unregisters it before
    // deleting the window.
    ActionRouter::setWindowDelegate(window, this);
    const LoginSession *session = LoginSession::sharedInstance();
    frameautosave::setFrameAutosaveName(window,
                                        kFrameAutosaveName.arg(session ? session->userName() : QString()));
    windowDidLoad(window);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Observers accept any sender (nullptr), and each handler filters by member through isForMe.
    center.addObserver(this, QString::fromLatin1(kProfileNotification), nullptr,
                       [this](const Notification &) { handleProfile(); });
    center.addObserver(this, QString::fromLatin1(kRatingsHaveChangedNotification), nullptr,
                       [this](const Notification &n) { setupProfileRatings(n.userInfo); });
    center.addObserver(this, QString::fromLatin1(kCheckUserNotification), nullptr,
                       [this](const Notification &n) { setupUserOnlineStatus(n.userInfo); });
}

// ---------------------------------------------------------------------------------------------
// The cache and the request

void ProfileWindowController::requestProfile() {
    // Without a cache, nothing is cached and every part counts as expired.
    const ProfileCache *cache = ProfileCache::sharedInstance();
    QString textID;
    QString pictureID;
    const std::optional<QVariantMap> text =
        cache ? cache->getProfileForUser(member_.userID, &textID) : std::nullopt;
    const std::optional<QVariantMap> picture =
        cache ? cache->getLargeImageForUser(member_.userID, &pictureID) : std::nullopt;
    const bool pictureExpired = !cache || cache->isExpired(picture);
    const bool textExpired = !cache || cache->isExpired(text);
    // The picture is requested when expired or when no picture ID was known. An ID is sent only
    // for a part that has no cached record.
    host_.retrieve(member_.userID, pictureExpired || pictureID.isNull(), textExpired,
                   picture ? QString() : pictureID, text ? QString() : textID);
    // Cached data shows at once, even when expired, and fresh data replaces it through
    // handleProfile.
    if (text) setupProfile(*text);
    if (picture) setupProfileImage(*picture);
}

// Runs on every profile notification, whoever it was for. The lookup by this member's ID and the
// isForMe checks keep other members' data out.
void ProfileWindowController::handleProfile() {
    const ProfileCache *cache = ProfileCache::sharedInstance();
    if (!cache) return;
    if (const auto text = cache->getProfileForUser(member_.userID)) setupProfile(*text);
    if (const auto picture = cache->getLargeImageForUser(member_.userID)) setupProfileImage(*picture);
}

bool ProfileWindowController::isForMe(const QVariantMap &record) const {
    // User ID 0 never matches, and a record without a user ID is refused.
    return member_.userID != 0 && record.contains(keys::userID) &&
           record.value(keys::userID).toLongLong() == member_.userID;
}

bool ProfileWindowController::isOwnProfile() const {
    const LoginSession *session = LoginSession::sharedInstance();
    return session && session->userID() == member_.userID;
}

// ---------------------------------------------------------------------------------------------
// Filling

void ProfileWindowController::setupProfile(const QVariantMap &profile) {
    // Ratings apply even to a disabled profile. The disabled case then shows the link and stops
    // the busy bar, while the other fields keep their text and the timers stay stopped.
    if (!isForMe(profile)) return;
    setupProfileRatings(profile);
    if (profile.contains(keys::enabled) && !flag(profile, keys::enabled)) {
        showMessageLink(tr("Profile Not Enabled.\nClick Here for\nMore Info"),
                        QStringLiteral("ProfileDisabled"));
        stopProgress();
        return;
    }
    // A missing or invalid creation date leaves only "Member since".
    const QDateTime created = profile.value(keys::dateUserCreated).toDateTime();
    const QString since = tr("Member since");
    memberSinceTextField_->setText(
        created.isValid() ? QStringLiteral("%1 %2").arg(since, dateextensions::dateStringWithoutDay(created))
                          : since);
    if (profile.contains(keys::userTimeUTCBias)) {
        localTimeLabel_->show();
        localTimeTextField_->show();
        // The bias is in minutes, as localTimeString uses it. Clearing the last string forces the
        // next tick to write the field.
        utcBias_ = profile.value(keys::userTimeUTCBias).toInt();
        lastTimeString_.clear();
        // Shows the time at once rather than after the first interval.
        timer();
        clockTimer_.start();
    }
    if (profile.contains(keys::displayName)) {
        member_.displayName = profile.value(keys::displayName).toString();
        nameTextField_->setText(member_.displayName);
    }
    // The location is always written, as empty text when the key is missing.
    locationTextField_->setText(profile.value(keys::location).toString());

    QTextDocument *comment = commentTextView_->document();
    comment->setDefaultFont(systemfonts::smallSystemFont());
    // shownComment cuts the comment first. Then links are found, their colour is made readable and
    // emoticons are replaced, each on the document the previous step left.
    commentTextView_->setPlainText(shownComment(profile.value(keys::profileComment).toString()));
    urltextviewadditions::detectURLs(comment, QColor(Qt::blue), urltextviewadditions::LinkScope::BrowserOnly);
    // The links' blue made readable on the view's background, whatever the look.
    readablecolors::makeReadable(comment, commentTextView_->palette().color(QPalette::Base));
    emoticons::parseEmoticons(comment);

    // homepageAddress turns an empty link into the service's home page, so this button is always
    // shown.
    const QString homepage = homepageAddress(profile.value(keys::hyperlink).toString());
    homepageLinkButton_->setTitleAsLink(homepage);
    homepageLinkButton_->setUrl(QUrl(homepage));
    homepageLinkButton_->configAsURLLink();
    homepageLinkButton_->show();
    // The configured WebProfile address with "&UserID=" and the member's ID appended.
    const QString webProfile = QStringLiteral("%1&UserID=%2")
                                   .arg(CoreORVO::getURL(QStringLiteral("WebProfile")))
                                   .arg(member_.userID);
    webProfileLinkButton_->setTitleAsLink(tr("Web Profile"));
    webProfileLinkButton_->setUrl(QUrl(webProfile));
    webProfileLinkButton_->configAsURLLink();
    webProfileLinkButton_->show();

    // Fields whose key is absent keep their previous text, so a partial record does not blank
    // them.
    if (profile.contains(keys::age))
        ageTextField_->setText(ProfileUtilities::ageAsString(profile.value(keys::age)));
    if (profile.contains(keys::connectionType))
        connectionTypeTextField_->setText(
            ProfileUtilities::connectionTypeAsString(profile.value(keys::connectionType)));
    if (profile.contains(keys::ethnicity))
        ethnicityTextField_->setText(ProfileUtilities::ethnicityAsString(profile.value(keys::ethnicity)));
    if (profile.contains(keys::gender))
        genderTextField_->setText(ProfileUtilities::genderAsString(profile.value(keys::gender), false));
    if (profile.contains(keys::status))
        statusTextField_->setText(ProfileUtilities::statusAsString(profile.value(keys::status)));

    // MyPlace is offered only on another member's profile, and the button shows only when the host
    // can enter one.
    if (profile.contains(keys::myPlaceID) && !isOwnProfile()) {
        myPlaceID_ = profile.value(keys::myPlaceID).toLongLong();
        gotoMyPlaceButton_->setVisible(bool(host_.enterMyPlace));
    }
    if (profile.contains(keys::userState)) setStateIcon(profile.value(keys::userState).toInt());

    const LoginSession *session = LoginSession::sharedInstance();
    interestsView_->loadDocument(
        interestlinks::document(tr("Interests: ").toHtmlEscaped() +
                                interestlinks::anchors(profile.value(keys::interests).toStringList(), true,
                                                       [session](const QString &interest) {
                                                           // No session marks no interest as the user's own.
                                                           return session && session->isMyInterest(interest);
                                                       })));
    // Presence polling starts with the first profile. A later profile restarts the interval.
    onlineStateTimer_.start();
}

void ProfileWindowController::setupProfileRatings(const QVariantMap &profile) {
    if (!isForMe(profile)) return;
    // The count shows green when there are positive ratings and black at 0.
    if (profile.contains(keys::positiveRating)) {
        const qint64 positive = profile.value(keys::positiveRating).toLongLong();
        positiveRatingImageView_->show();
        positiveRatingTextField_->setText(countText(positive));
        readablecolors::setWindowText(*positiveRatingTextField_,
                                      positive != 0 ? colorextensions::aquaGreenTextColor().toQColor()
                                                    : QColor(Qt::black));
    }
    if (profile.contains(keys::overallRating))
        overallRatingTextField_->setText(countText(profile.value(keys::overallRating)));
    if (profile.contains(keys::ratingLevel)) {
        // Also kept in ratingPicture_, for printing and saving.
        ratingPicture_ = ProfileUtilities::ratingImage(profile.value(keys::ratingLevel));
        ratingImageView_->setPixmap(ratingPicture_);
    }
}

void ProfileWindowController::setupProfileImage(const QVariantMap &picture) {
    if (!isForMe(picture)) return;
    // A picture record that is not enabled, or has no enabled key, changes nothing but still stops
    // the busy bar. Another member's picture must be reviewed, then approved. The own profile
    // skips both checks.
    if (picture.contains(keys::enabled) && flag(picture, keys::enabled)) {
        const bool own = isOwnProfile();
        if (!own && !flag(picture, keys::reviewed)) {
            showMessageLink(tr("Picture Not Reviewed.\nClick Here for\nMore Info"),
                            QStringLiteral("ProfileNotReviewed"));
        } else if (!own && !flag(picture, keys::approved)) {
            showMessageLink(tr("Picture Not Approved.\nClick Here for\nMore Info"),
                            QStringLiteral("ProfileNotApproved"));
        } else {
            // Decoded as a still for the picture size, then scaled to fit keeping its aspect
            // ratio. For example, 640×400 becomes 160×100.
            const QImage image = PictureReader::decode(picture.value(keys::largeImage).toByteArray(),
                                                       PictureReader::still(kPictureSize, false));
            if (!image.isNull()) {
                picture_ = image.scaled(kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                imageView_->setPixmap(QPixmap::fromImage(picture_));
                // A real picture replaces any message link shown before.
                messageLinkButton_->hide();
            } else {
                showMessageLink(tr("No Picture Available.\nClick Here for\nMore Info"),
                                QStringLiteral("ProfileNoPicture"));
            }
        }
    }
    // The busy bar stops after any picture answer for this member, whatever its outcome.
    stopProgress();
}

void ProfileWindowController::setupUserOnlineStatus(const QVariantMap &presence) {
    // A presence record needs a "state" key as well as a matching user ID.
    if (!isForMe(presence) || !presence.contains(QStringLiteral("state"))) return;
    setStateIcon(presence.value(QStringLiteral("state")).toInt());
}

void ProfileWindowController::showMessageLink(const QString &text, const QString &pageKey) {
    messageLinkButton_->setText(text);
    messageLinkURL_ = CoreORVO::getURL(pageKey);
    messageLinkButton_->show();
}

void ProfileWindowController::stopProgress() {
    // A 0–1 range ends the busy animation before the bar is hidden.
    progressIndicator_->setRange(0, 1);
    progressIndicator_->hide();
}

void ProfileWindowController::setStateIcon(int code) {
    onlineStateImageView_->setPixmap(QPixmap(QStringLiteral(":/images/%1.png").arg(stateImageName(code))));
    // The image name doubles as the accessible name, for example "Pal-Offline".
    onlineStateImageView_->setAccessibleName(stateImageName(code));
    onlineStateImageView_->show();
}

// Only the letters a, c, d, e, f, g, h and i count. The range check keeps char(code) from wrapping
// a large code onto a letter: 353 would wrap to 'a' (97) but is shown offline.
QString ProfileWindowController::stateImageName(int code) {
    // The state letters the service sends; any other code is a member not online.
    if (code < 0 || code > 127 || !QByteArrayView("acdefghi").contains(char(code)))
        return QStringLiteral("Pal-Offline");
    return QString::fromLatin1(onlinestate::imageNameForState(onlinestate::stateForLetter(code)));
}

QString ProfileWindowController::homepageAddress(const QString &hyperlink) {
    const QString text = hyperlink.trimmed();
    if (text.isEmpty() || text.startsWith(webProfilePrefix(), Qt::CaseInsensitive)) return homePageAddress();
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return text;
    return QStringLiteral("http://") + text;
}

QString ProfileWindowController::shownComment(const QString &comment) {
    // Longer comments are cut to kMaxCommentCharacters UTF-16 units, one fewer when the cut would
    // split a surrogate pair, so no lone high surrogate remains.
    if (comment.size() <= kMaxCommentCharacters) return comment;
    qsizetype keep = kMaxCommentCharacters;
    if (comment.at(keep - 1).isHighSurrogate()) --keep;
    return comment.left(keep);
}

QString ProfileWindowController::localTimeString(const QDateTime &nowUTC, int utcBias) {
    // utcBias is in minutes and is subtracted from UTC, so bias 300 at 17:00 UTC shows "12:00 PM"
    // with the weekday. The C locale keeps AM/PM and the weekday in English.
    const QDateTime local = nowUTC.toUTC().addSecs(-qint64(utcBias) * 60);
    return QLocale::c().toString(local, QStringLiteral("hh:mm AP ddd"));
}

// ---------------------------------------------------------------------------------------------
// Timers

void ProfileWindowController::timer() {
    // The field changes only when the minute-level text changes, so most ticks write nothing.
    const QString text = localTimeString(host_.now(), utcBias_);
    if (text == lastTimeString_) return;
    lastTimeString_ = text;
    localTimeTextField_->setText(text);
}

void ProfileWindowController::onlineStateTimer() {
    // Asks the presence service about the member. Answers that come as the check-user notification
    // are handled by setupUserOnlineStatus.
    if (auto *presence = DTSController::sharedInstance()) presence->sendCheckUser(member_.userID);
}

void ProfileWindowController::shutdownTimers() {
    clockTimer_.stop();
    onlineStateTimer_.stop();
}

// ---------------------------------------------------------------------------------------------
// Actions

void ProfileWindowController::sendQuickMessage() {
    CoreORVO::sendMessageToUser(member_.userID, member_.displayName, member_.ipAddress, member_.basePort,
                                member_.localIPAddress, member_.isBehindFirewall, std::nullopt, QString());
}

void ProfileWindowController::sendVideoChatInvitation() {
    CoreORVO::inviteUserToVideoChat(member_.userID, member_.displayName, member_.ipAddress, member_.basePort,
                                    member_.localIPAddress, member_.isBehindFirewall, member_.isRendezvous);
}

void ProfileWindowController::gotoMyPlace() {
    // Does nothing until a profile has given a MyPlace ID, or when the host cannot enter one.
    if (myPlaceID_ && host_.enterMyPlace) host_.enterMyPlace(*myPlaceID_);
}

void ProfileWindowController::viewAccountInfo() {
    CoreORVO::showUrl(QUrl(
        QStringLiteral("%1&UserID=%2").arg(CoreORVO::getURL(QStringLiteral("Account"))).arg(member_.userID)));
}

// Builds a rich-text copy from what the widgets show now: picture, name, web profile address, the
// six value rows, rating and comment. Only data that has already arrived appears.
std::unique_ptr<QTextDocument> ProfileWindowController::convertToAttributedString() const {
    auto document = std::make_unique<QTextDocument>();
    QFont body = systemfonts::systemFont();
    document->setDefaultFont(body);
    QTextCharFormat bodyFormat;
    bodyFormat.setFont(body);
    QTextCharFormat titleFormat;
    titleFormat.setFont(systemfonts::boldSystemFont());
    titleFormat.setForeground(kTitleColor);
    QTextCharFormat nameFormat;
    nameFormat.setFont(systemfonts::systemFont(24));

    QTextCursor cursor(document.get());
    if (!picture_.isNull()) {
        // Each picture is added as a document resource under a fixed name, and an image format
        // then refers to that name.
        document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("image.tiff")), picture_);
        QTextImageFormat image;
        image.setName(QStringLiteral("image.tiff"));
        cursor.insertImage(image);
        cursor.insertText(QStringLiteral("\n\n"), bodyFormat);
    }
    cursor.insertText(nameTextField_->text() + QLatin1Char('\n'), nameFormat);
    cursor.insertText(webProfileLinkButton_->url().toString() + QLatin1Char('\n'), bodyFormat);
    const std::pair<QString, QString> values[] = {
        {tr("Location:"), locationTextField_->text()}, {tr("Age:"), ageTextField_->text()},
        {tr("Gender:"), genderTextField_->text()},     {tr("Ethnicity:"), ethnicityTextField_->text()},
        {tr("Status:"), statusTextField_->text()},     {tr("Connection:"), connectionTypeTextField_->text()},
    };
    for (const auto &[title, value] : values) {
        cursor.insertText(title + QLatin1Char(' '), titleFormat);
        cursor.insertText(value + QLatin1Char('\n'), bodyFormat);
    }
    cursor.insertText(tr("Rating: "), titleFormat);
    if (!ratingPicture_.isNull()) {
        document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("rating.tiff")),
                              ratingPicture_.toImage());
        QTextImageFormat image;
        image.setName(QStringLiteral("rating.tiff"));
        cursor.insertImage(image);
    }
    // For example " 1,234 (+56)", using the locale-grouped texts of the two rating fields.
    cursor.insertText(QStringLiteral(" %1 (+%2)\n\n")
                          .arg(overallRatingTextField_->text(), positiveRatingTextField_->text()),
                      bodyFormat);
    cursor.insertText(commentTextView_->toPlainText() + QStringLiteral("\n\n"), bodyFormat);
    // In the copy, links take the title colour rather than the window's blue.
    urltextviewadditions::detectURLs(document.get(), kTitleColor,
                                     urltextviewadditions::LinkScope::BrowserOnly);
    emoticons::parseEmoticons(document.get());
    return document;
}

void ProfileWindowController::customPrint() {
    const std::unique_ptr<QTextDocument> document = convertToAttributedString();
    // The callback opens the printer-error sheet on this window. The document lives only for this
    // call.
    DocumentPrinter::runPrintPanel(window_, *document, [this] {
        AlertPresenter::openSheet(window_, tr("The profile was not printed"),
                                  tr("The printer reported an error."));
    });
}

void ProfileWindowController::saveDocumentAs() {
    SaveSheet::open(window_, proposedfilename::from(member_.displayName, tr("Profile")), this,
                    [this](const QString &path) { saveProfileTo(path); })
        ->setObjectName(QStringLiteral("saveProfileDialog"));
}

bool ProfileWindowController::saveProfileTo(const QString &path) {
    QString error;
    const std::unique_ptr<QTextDocument> document = convertToAttributedString();
    // Success shows nothing. A failure puts the native path and the writer's error text into a
    // sheet and returns false.
    if (OpenDocumentWriter::write(*document, path, &error)) return true;
    AlertPresenter::openSheet(
        window_, tr("The profile was not saved"),
        tr("It could not be written to %1: %2.").arg(QDir::toNativeSeparators(path), error));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Menus

namespace {
const QString kSaveDocumentAs = QStringLiteral("saveDocumentAs:");
const QString kCustomPrint = QStringLiteral("customPrint:");
const QStringList kOwnActions{QStringLiteral("sendQuickMessage:"),
                              QStringLiteral("sendVideoChatInvitation:"),
                              QStringLiteral("gotoMyPlace:"),
                              QStringLiteral("viewAccountInfo:"),
                              kCustomPrint,
                              kSaveDocumentAs};
} // namespace

bool ProfileWindowController::respondsToAction(const QString &action) const {
    return kOwnActions.contains(action);
}

void ProfileWindowController::performAction(const QString &action, QObject *) {
    if (action == kSaveDocumentAs)
        saveDocumentAs();
    else if (action == kCustomPrint)
        customPrint();
}

// Enables a menu item only for save and print, matched by the item's object name.
bool ProfileWindowController::validateMenuItem(QAction &item) {
    const QString action = item.objectName();
    return action == kSaveDocumentAs || action == kCustomPrint;
}

// ---------------------------------------------------------------------------------------------
// Closing

bool ProfileWindowController::eventFilter(QObject *watched, QEvent *event) {
    // A close of the window runs windowWillClose first, then the event goes on to the base filter.
    if (event->type() == QEvent::Close && watched == window_.data()) windowWillClose();
    return StaggerWindowController::eventFilter(watched, event);
}

void ProfileWindowController::windowWillClose() {
    // closing_ makes this run once, and not at all for controllers dispose is closing.
    if (closing_) return;
    closing_ = true;
    shutdownTimers();
    NotificationCenter::defaultCenter().removeObserver(this);
    auto &list = openWindows();
    const auto found = std::find(list.begin(), list.end(), this);
    if (found == list.end()) return; // dispose owns it
    list.erase(found);
    // Deleted later because this runs inside the window's close event. The destructor then deletes
    // the window.
    deleteLater();
}
