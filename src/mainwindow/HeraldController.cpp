/*
 * Turns pal presence and message events into desktop notifications. Each event method picks one
 * fixed notification name and builds a title and text, and palNotice or messageNotice hands them
 * to the DesktopNotifier with the matching click handler; message notices also carry an icon
 * converted from the message picture. The constructor registers every name with the notifier and,
 * where none is set yet, makes the new object the shared instance and the shared message event
 * reporter. The destructor clears the shared pointer only when it points at itself.
 */
#include "mainwindow/HeraldController.h"

#include "mainwindow/MainWindowController.h"
#include "messages/QuickMessage.h"
#include "platform/DesktopNotifier.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace {
// The notification names stay untranslated, as they are registered; only the texts shown go
// through tr.
const QString kPalCameOnline = QStringLiteral("Pal came online");
const QString kPalBecameAvailable = QStringLiteral("Pal became available");
const QString kPalWentAway = QStringLiteral("Pal went away");
const QString kPalIsDND = QStringLiteral("Pal is DND");
const QString kPalWentOffline = QStringLiteral("Pal went offline");
const QString kQuickMessageReceived = QStringLiteral("Quick Message received");
const QString kSystemMessageReceived = QStringLiteral("System Message received");

// The class is no QObject, so texts are looked up under the context "HeraldController" directly.
QString tr(const char *text) {
    return QCoreApplication::translate("HeraldController", text);
}

// A message picture shows at its own size in the notice.
constexpr int kIconWidth = quickmessage::kPictureSize.width();
constexpr int kIconHeight = quickmessage::kPictureSize.height();
} // namespace

HeraldController *HeraldController::s_instance = nullptr;

const QStringList &HeraldController::notificationNames() {
    static const QStringList names = {
        kPalCameOnline,  kPalBecameAvailable,   kPalWentAway,          kPalIsDND,
        kPalWentOffline, kQuickMessageReceived, kSystemMessageReceived};
    return names;
}

HeraldController *HeraldController::sharedInstance() {
    // Made with the shared notifier on first call; the constructor sets s_instance as well, so
    // this assignment stores the same pointer.
    if (!s_instance) s_instance = new HeraldController(DesktopNotifier::sharedNotifier());
    return s_instance;
}

void HeraldController::dispose() {
    // The destructor resets s_instance, so a later sharedInstance makes a new controller.
    delete s_instance;
}

// The default click handlers look up the main window's shared instance only when a notice is
// clicked; the message handler shows the window before switching to quick messages.
HeraldController::HeraldController(DesktopNotifier &notifier)
    : notifier_(notifier)
    , palClick_([] { MainWindowController::sharedInstance()->showWindow(); })
    , messageClick_([] {
        MainWindowController::sharedInstance()->showWindow();
        MainWindowController::sharedInstance()->showQuickMessages();
    }) {
    // The names come from registrationDictionary, so the registered list and that answer cannot
    // differ.
    notifier_.registerNotifications(
        registrationDictionary().value(QStringLiteral("AllNotifications")).toStringList());
    if (!s_instance) s_instance = this;
    // A second controller takes neither role while the first holds them.
    if (!MessageEventReporter::isFilled()) MessageEventReporter::setSharedInstance(this);
}

HeraldController::~HeraldController() {
    if (s_instance == this) s_instance = nullptr;
}

QVariantMap HeraldController::registrationDictionary() const {
    return {{QStringLiteral("AllNotifications"), notificationNames()}};
}

void HeraldController::setClickHandlers(std::function<void()> palClick, std::function<void()> messageClick) {
    palClick_ = std::move(palClick);
    messageClick_ = std::move(messageClick);
}

void HeraldController::palCameOnline(const QString &name) {
    palNotice(kPalCameOnline, name, tr("came online"));
}

void HeraldController::palBecameAvailable(const QString &name) {
    palNotice(kPalBecameAvailable, name, tr("is available"));
}

void HeraldController::palWentAway(const QString &name) {
    palNotice(kPalWentAway, name, tr("went away"));
}

void HeraldController::palIsDND(const QString &name) {
    palNotice(kPalIsDND, name, tr("shall not be disturbed"));
}

void HeraldController::palWentOffline(const QString &name) {
    palNotice(kPalWentOffline, name, tr("went offline"));
}

void HeraldController::quickMessageReceived(const QString &text, const QString &name,
                                            const QByteArray &image) {
    messageNotice(kQuickMessageReceived, name, text, image);
}

void HeraldController::systemMessageReceived(const QString &text, const QByteArray &image) {
    // System messages carry the translated title "System Message" in place of a sender name.
    messageNotice(kSystemMessageReceived, tr("System Message"), text, image);
}

QImage HeraldController::iconForPicture(const QByteArray &picture) {
    // No picture gives a null image, and the notice goes without an icon.
    if (picture.isEmpty()) return {};
    // Decoded as the Quick Messages pane shows it: flipped back, within the bounds of a message picture.
    const QImage converted = quickmessage::pictureFromJPEG(picture);
    if (converted.isNull()) return {};
    // Scaled to exactly kPictureSize, ignoring the aspect ratio.
    return converted.scaled(kIconWidth, kIconHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void HeraldController::palNotice(const QString &notificationName, const QString &title,
                                 const QString &description) {
    // Pal notices carry no icon.
    notifier_.notify({title, description, notificationName, QImage(), 0, false, palClick_});
}

void HeraldController::messageNotice(const QString &notificationName, const QString &title,
                                     const QString &text, const QByteArray &picture) {
    notifier_.notify({title, text, notificationName, iconForPicture(picture), 0, false, messageClick_});
}
