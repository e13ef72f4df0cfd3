/*
 * Holds the logged-in account's state in one shared session object: identity, online state,
 * profile, recent places, quick-message boxes, and pals with their groups. reset returns every
 * field to an empty session. Entering the Running state registers per-user defaults whose keys put
 * the user name in place of %@, so the name must be set before that. Each pal is listed in the
 * master list and in its group's pals, and in either that group's active pals or the Offline
 * group's active pals. Changes keep the group lists in name order, and any change to the master
 * list drops the ID index, which palForID rebuilds on its next lookup.
 */
#include "session/LoginSession.h"

#include "foundation/OrvoUtils.h"
#include "messages/QMManager.h"
#include "platform/SystemInfo.h"
#include "platform/UserDefaults.h"
#include "session/CaptionHost.h"
#include "session/OnlineState.h"
#include "session/PalEventReporter.h"
#include "session/PalSort.h"
#include "session/ProfileTexts.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>
#include <algorithm>

namespace {

// Keys of the profile, recent-list and record dictionaries.
const QString kLocation = QStringLiteral("location");
const QString kLargeImage = QStringLiteral("largeImage");
const QString kSmallImage = QStringLiteral("smallImage");
const QString kInterests = QStringLiteral("interests");
const QString kIPAddress = QStringLiteral("ip_address");
const QString kPort = QStringLiteral("port");
const QString kDescription = QStringLiteral("description");
const QString kLastAccessed = QStringLiteral("lastAccessed");
const QString kID = QStringLiteral("id");
const QString kUserID = QStringLiteral("userID");
// Each recent list keeps at most this many entries, newest first.
constexpr int kMaxRecent = 10;
// palGroupsMaximumReached turns true only past this count, that is at 100 groups or more.
constexpr int kMaxPalGroups = 99;

QString localized(const char *text) {
    // Translations are looked up under the "LoginSession" context.
    return QCoreApplication::translate("LoginSession", text);
}

double smallSystemFontSize() {
    // Falls back to 11 points when the running application has no GUI, or when the platform
    // reports no positive point size.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return 11.0;
    const QFont font = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    return font.pointSizeF() > 0 ? font.pointSizeF() : 11.0;
}

template <class T> void removeIdentity(QList<std::shared_ptr<T>> &list, const std::shared_ptr<T> &item) {
    // Compares the shared pointers themselves, so only that very pal object is removed, even if
    // another entry has equal fields. Every occurrence of it goes.
    list.removeIf([&](const std::shared_ptr<T> &entry) { return entry == item; });
}

// A recent-list entry is good when each key is there with a value of the expected kind.
bool isValidEntry(const QVariant &value, const QList<QPair<QString, QMetaType::Type>> &keys) {
    // Anything other than a map fails, so a stored number or text in the list ends the valid part.
    if (value.typeId() != QMetaType::QVariantMap) return false;
    const QVariantMap entry = value.toMap();
    for (const auto &[key, type] : keys) {
        const QVariant field = entry.value(key);
        if (!field.isValid()) return false;
        const int id = field.typeId();
        switch (type) {
        case QMetaType::QString:
            if (id != QMetaType::QString) return false;
            break;
        case QMetaType::QDateTime:
            if (id != QMetaType::QDateTime) return false;
            break;
        default: // a number
            // Any numeric kind, Bool included, passes where a number is expected, so a port stored
            // as LongLong or Double is still accepted.
            if (id != QMetaType::Int && id != QMetaType::LongLong && id != QMetaType::UInt &&
                id != QMetaType::ULongLong && id != QMetaType::Double && id != QMetaType::Bool)
                return false;
        }
    }
    return true;
}

// A recent server needs its address, port, description and last-access time.
const QList<QPair<QString, QMetaType::Type>> kServerKeys = {{kIPAddress, QMetaType::QString},
                                                            {kPort, QMetaType::Int},
                                                            {kDescription, QMetaType::QString},
                                                            {kLastAccessed, QMetaType::QDateTime}};
// A recent place needs its ID, description and last-access time.
const QList<QPair<QString, QMetaType::Type>> kMyPlaceKeys = {
    {kID, QMetaType::Int}, {kDescription, QMetaType::QString}, {kLastAccessed, QMetaType::QDateTime}};

QVariantList validPrefix(const QVariantList &stored, const QList<QPair<QString, QMetaType::Type>> &keys) {
    QVariantList kept;
    for (const QVariant &entry : stored) {
        // Stops at the first bad entry and drops everything after it, good or not. For [good, bad,
        // good] only the first survives.
        if (!isValidEntry(entry, keys)) break;
        kept.append(entry);
    }
    // Newest first by lastAccessed. The sort is stable, so entries with equal times keep their
    // stored order.
    std::stable_sort(kept.begin(), kept.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(kLastAccessed).toDateTime() > b.toMap().value(kLastAccessed).toDateTime();
    });
    return kept;
}

} // namespace

LoginSession *LoginSession::s_instance = nullptr;

LoginSession *LoginSession::sharedInstance() {
    return s_instance;
}

void LoginSession::dispose() {
    // Deleting a null pointer does nothing, so this is harmless with no session. The destructor
    // clears s_instance.
    delete s_instance;
}

LoginSession::LoginSession(QObject *parent)
    : QObject(parent) {
    // A new session object replaces the previous one as the shared instance.
    s_instance = this;
}

LoginSession::~LoginSession() {
    // The boxes close first, so anyone still holding one finds it closed once the session is gone.
    closeQMDatabases();
    if (s_instance == this) s_instance = nullptr;
}

QString LoginSession::userDefaultsKey(const QString &format) const {
    QString key = format;
    // Every "%@" becomes the user name, so a format such as "%@Foo" becomes "annFoo" for user ann.
    // Before a name is set the placeholder is simply removed.
    return key.replace(QStringLiteral("%@"), userName_);
}

void LoginSession::reset() {
    userName_ = QStringLiteral("");
    userID_ = 0;
    sessionID_ = QStringLiteral("");
    password_ = QStringLiteral("");
    dtsSessionID_ = QStringLiteral("");
    loginState_ = NoSession;
    onlineState_ = onlinestate::Online;
    realIPAddress_ = QStringLiteral("");
    displayName_ = QStringLiteral("");
    emailAddress_ = QStringLiteral("");
    directoryComment_ = QStringLiteral("");
    showInDirectory_ = true;
    lockedToHomeDirectory_ = false;
    onlyQMFromPals_ = false;
    onlyVCFromPals_ = false;
    scrambleQMs_ = false;
    scrambleLevel_ = 0;
    scrambleNegativeUserLevel_ = 0;
    // Uses setPals and setDirectoryUsers rather than plain assignment, so the pal index and the
    // detailed directory index are reset too.
    setPals(std::make_shared<PalList>());
    rendezvousPals_ = std::make_shared<PalList>();
    palGroups_ = std::make_shared<PalGroupList>();
    // The network and Offline groups are rebuilt as new objects with group IDs 1 and 0, so their
    // earlier pal lists leave the session.
    rendezvousGroup_ = PalGroup::groupWithGroupID(1, localized("Network Pals"));
    offlineGroup_ = PalGroup::groupWithGroupID(0, localized("Offline"));
    refusedUsers_ = std::make_shared<RecordList>();
    setDirectoryUsers(std::make_shared<RecordList>());
    directoryServers_ = std::make_shared<RecordList>();
    homeDirectory_.reset();
    profile_.reset();
    myPlace_.reset();
    closeQMDatabases();
    quickMessageIDs_.reset();
    if (captionHost_) {
        // Null pointers tell the caption host to drop both captions.
        captionHost_->setTextCaption(nullptr);
        captionHost_->setIconCaption(nullptr);
    }
}

void LoginSession::setupUserDefaults() {
    const QString awaySubject = localized("Away Message");
    const QString awayBody = localized("I am currently away from my computer.");
    const QString welcome = localized("I like Orvo VideoChat!");
    // Read once and used for both the chat and the list-view font sizes.
    const double smallFont = smallSystemFontSize();
    const QList<QPair<QString, QVariant>> table = {
        {userkeys::awayMessageSubject, awaySubject},
        {userkeys::awayMessageBody, awayBody},
        {userkeys::sendWelcomeMessageOnCall, true},
        {userkeys::saveOutgoingMessages, true},
        {userkeys::callWelcomeMessage, welcome},
        {userkeys::invitationSoundEnabled, true},
        {userkeys::enterVideoChat2SoundEnabled, true},
        {userkeys::leaveVideoChatSoundEnabled, true},
        {userkeys::receiveMessageSoundEnabled, true},
        {userkeys::positiveRatingSoundEnabled, true},
        {userkeys::negativeRatingSoundEnabled, true},
        {userkeys::adminMessageSoundEnabled, true},
        {userkeys::invitationSoundName, QStringLiteral("Ring")},
        {userkeys::enterVideoChat2SoundName, QStringLiteral("JoinChat")},
        {userkeys::leaveVideoChatSoundName, QStringLiteral("Disconnect")},
        {userkeys::receiveMessageSoundName, QStringLiteral("InMessage")},
        {userkeys::positiveRatingSoundName, QStringLiteral("PositiveRating")},
        {userkeys::negativeRatingSoundName, QStringLiteral("NegativeRating")},
        {userkeys::adminMessageSoundName, QStringLiteral("AdminMessage")},
        {userkeys::autoAwayEnabled, false},
        {userkeys::autoAwayDelay, 30},
        {userkeys::dontScramblePals, true},
        {userkeys::showOnRendezvous, true},
        {userkeys::chatFontSize, smallFont},
        {userkeys::minimumQMFontSize, 9.0},
        {userkeys::listViewFontSize, smallFont},
        {userkeys::listViewRowHeight, 16.0},
        {userkeys::videoChatZoomEnabled, true},
    };
    QVariantMap defaults;
    for (const auto &[format, value] : table)
        defaults.insert(userDefaultsKey(format), value);
    if (captionHost_) {
        // Caption defaults exist only with a caption host. The text caption shows the welcome text
        // in opaque white on blue at 0.6 alpha.
        defaults.insert(userDefaultsKey(userkeys::textCaption),
                        captionHost_->disabledTextCaptionRecord(welcome, QColor::fromRgbF(1, 1, 1, 1),
                                                                QColor::fromRgbF(0, 0, 1, 0.6f)));
        defaults.insert(userDefaultsKey(userkeys::iconCaption), captionHost_->disabledIconCaptionRecord());
    }
    auto &userDefaults = UserDefaults::standardUserDefaults();
    userDefaults.registerDefaults(defaults);

    // Without a caption host there is nowhere to hand the captions, so reading them is skipped.
    if (!captionHost_) return;
    const QVariant text = userDefaults.objectForKey(userDefaultsKey(userkeys::textCaption));
    // Only a map is handed on. A value of any other kind leaves that caption as it was.
    if (text.typeId() == QMetaType::QVariantMap) {
        const QVariantMap record = text.toMap();
        captionHost_->setTextCaption(&record);
    }
    const QVariant icon = userDefaults.objectForKey(userDefaultsKey(userkeys::iconCaption));
    if (icon.typeId() == QMetaType::QVariantMap) {
        const QVariantMap record = icon.toMap();
        captionHost_->setIconCaption(&record);
    }
}

void LoginSession::setLoginState(int state) {
    loginState_ = state;
    // Runs on every call that sets Running, so defaults and captions are applied again if the
    // state is set twice.
    if (state == Running) setupUserDefaults();
}

int LoginSession::OrvoOnlineState() const {
    // The state is stored in its own form and turned into a letter only when read, so
    // setOrvoOnlineState followed by OrvoOnlineState round-trips through stateForLetter and
    // letterForState.
    return onlinestate::letterForState(onlineState_);
}

void LoginSession::setOrvoOnlineState(int letter) {
    onlineState_ = onlinestate::stateForLetter(letter);
}

QString LoginSession::localIPAddress() const {
    if (!localIPAddress_.isEmpty()) return localIPAddress_;
    // Nothing (not an empty text) when there is no primary interface address: callers then send none.
    const QString address = SystemInfo::primaryIPv4Address();
    return address.isEmpty() ? QString() : address;
}

bool LoginSession::dontScramblePals() const {
    const QVariant value =
        UserDefaults::standardUserDefaults().objectForKey(userDefaultsKey(userkeys::dontScramblePals));
    // A key with no value at all counts as true. Otherwise the stored value decides.
    return !value.isValid() || value.toBool();
}

QDateTime LoginSession::date() const {
    // Current local time shifted by gmtDelta_ seconds: with a delta of 3600 it reads one hour
    // ahead.
    return QDateTime::currentDateTime().addSecs(gmtDelta_);
}

bool LoginSession::isUserRefused(qint64 userID) const {
    if (!refusedUsers_) return false;
    return std::any_of(refusedUsers_->cbegin(), refusedUsers_->cend(), [&](const QVariantMap &record) {
        // A record's userID is read as a 64-bit number. A record without one reads as 0 and so
        // matches a userID of 0.
        return record.value(kUserID).toLongLong() == userID;
    });
}

void LoginSession::setDirectoryUsers(RecordListPtr v) {
    directoryUsers_ = std::move(v);
    // A new directory list always restarts the detailed-directory position at its first entry.
    detailedDirectoryIndex_ = 0;
}

QString LoginSession::location() const {
    // Gives empty text rather than a null string when there is no profile or no location in it.
    if (!profile_) return QStringLiteral("");
    const QVariant value = profile_->value(kLocation);
    return value.isValid() ? value.toString() : QStringLiteral("");
}

void LoginSession::setLocation(const QString &location) {
    // Without a profile the location is dropped.
    if (profile_) profile_->insert(kLocation, location);
}

QString LoginSession::shownUserName() const {
    // The display forms are cleaned to a single line, and only the display name uses its own
    // cleaner.
    return orvoutils::cleanUpOutsideText(userName_, orvoutils::OutsideText::OneLine);
}

QString LoginSession::shownDisplayName() const {
    return orvoutils::cleanUpDisplayName(displayName_);
}

QString LoginSession::shownLocation() const {
    return orvoutils::cleanUpOutsideText(location(), orvoutils::OutsideText::OneLine);
}

QString LoginSession::shownEmailAddress() const {
    return orvoutils::cleanUpOutsideText(emailAddress_, orvoutils::OutsideText::OneLine);
}

QVariantMap LoginSession::shownProfile() const {
    return profile_ ? profiletexts::ownToShow(*profile_) : QVariantMap();
}

QVariantMap LoginSession::shownMyPlace() const {
    return myPlace_ ? profiletexts::ownPlaceToShow(*myPlace_) : QVariantMap();
}

void LoginSession::setLargeImage(const QVariantMap &dictionary) {
    // Copies only this one key from the dictionary. A missing key stores an invalid value over the
    // old image.
    if (profile_) profile_->insert(kLargeImage, dictionary.value(kLargeImage));
}

void LoginSession::setSmallImage(const QVariantMap &dictionary) {
    if (profile_) profile_->insert(kSmallImage, dictionary.value(kSmallImage));
}

bool LoginSession::isMyInterest(const QString &interest) const {
    if (!profile_) return false;
    const QVariantList interests = profile_->value(kInterests).toList();
    return std::any_of(interests.begin(), interests.end(), [&](const QVariant &entry) {
        // Interests match regardless of case, so "Music" matches "music".
        return entry.toString().compare(interest, Qt::CaseInsensitive) == 0;
    });
}

quint16 LoginSession::basePort() const {
    // A single key shared by all accounts, not one per user. The value is cut to 16 bits, so a
    // stored 70000 becomes 4464.
    return static_cast<quint16>(
        UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("basePort")));
}

QVariantList LoginSession::recentServers() const {
    // Entries that fail validation are left out here but stay stored until the next add rewrites
    // the list.
    return validPrefix(
        UserDefaults::standardUserDefaults().arrayForKey(userDefaultsKey(userkeys::recentServers)),
        kServerKeys);
}

void LoginSession::addRecentServer(const QVariantMap &server) {
    // The stored entry is a copy of the caller's map, stamped with the time of this call.
    QVariantMap entry = server;
    entry.insert(kLastAccessed, QDateTime::currentDateTime());
    QVariantList list = recentServers();
    const QString address = server.value(kIPAddress).toString();
    const int port = server.value(kPort).toInt();
    // An earlier entry with the same address (ignoring case) and port is dropped, so adding "Host"
    // over "host" at one port leaves one entry. Only the first match is removed.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QVariantMap old = list.at(i).toMap();
        if (old.value(kIPAddress).toString().compare(address, Qt::CaseInsensitive) == 0 &&
            old.value(kPort).toInt() == port) {
            list.removeAt(i);
            break;
        }
    }
    // The newest entry goes first and the oldest beyond ten are cut. Writing back the filtered
    // list also discards any invalid stored tail.
    list.prepend(entry);
    while (list.size() > kMaxRecent)
        list.removeLast();
    UserDefaults::standardUserDefaults().setObject(list, userDefaultsKey(userkeys::recentServers));
}

QVariantList LoginSession::recentMyPlaces() const {
    return validPrefix(
        UserDefaults::standardUserDefaults().arrayForKey(userDefaultsKey(userkeys::recentMyPlaces)),
        kMyPlaceKeys);
}

void LoginSession::addRecentMyPlace(const QVariantMap &myPlace) {
    QVariantMap entry = myPlace;
    entry.insert(kLastAccessed, QDateTime::currentDateTime());
    QVariantList list = recentMyPlaces();
    const qint64 id = myPlace.value(kID).toLongLong();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Places are matched on ID alone; the description may differ.
        if (list.at(i).toMap().value(kID).toLongLong() == id) {
            list.removeAt(i);
            break;
        }
    }
    list.prepend(entry);
    while (list.size() > kMaxRecent)
        list.removeLast();
    UserDefaults::standardUserDefaults().setObject(list, userDefaultsKey(userkeys::recentMyPlaces));
}

void LoginSession::openQMDatabases() {
    // Both boxes are opened for the current user ID and name, so those must be set first.
    inbox_ = std::make_shared<QMManager>(userID_, userName_, QStringLiteral("Inbox"), this);
    outbox_ = std::make_shared<QMManager>(userID_, userName_, QStringLiteral("Outbox"), this);
}

void LoginSession::closeQMDatabases() {
    // Whoever still holds a box (the optimiser's run, a window) finds it closed, so the next session's
    // boxes are the only ones with these files open.
    for (const std::shared_ptr<QMManager> &box : {inbox_, outbox_})
        if (box) box->close();
    inbox_.reset();
    outbox_.reset();
}

QString LoginSession::fingerprintString() {
    // Starts as six zero bytes. A hardware address shorter than six bytes leaves them as they are,
    // so the result is always 12 lowercase hex digits.
    QByteArray address(6, '\0');
    const QByteArray hardware = SystemInfo::ethernetAddress();
    if (hardware.size() >= 6) address = hardware.left(6);
    return QString::fromLatin1(address.toHex());
}

// --- pal lists ---

std::array<PalList *, 2> LoginSession::fileUnder(const PalUserPtr &pal, const PalGroupPtr &inGroup) {
    // Holds up to two lists for the pal: its group's pals, and an active list. The active list is
    // the Offline group's for an invisible pal, and the group's own otherwise. A null slot is
    // skipped by callers. The call also sets the pal's group ID as a side effect.
    std::array<PalList *, 2> joined{};
    // A pal filed under a group the account does not have keeps its group ID and joins no group.
    if (inGroup) {
        pal->setGroupID(inGroup->groupID());
        joined[0] = inGroup->pals().get();
    }
    const bool visible = onlinestate::isVisible(pal->onlineState());
    if (!visible)
        joined[1] = offlineGroup_->activePals().get();
    else if (inGroup)
        joined[1] = inGroup->activePals().get();
    return joined;
}

void LoginSession::addPal(const PalUserPtr &pal, const PalGroupPtr &inGroup) {
    if (!pal || !pals_ || !offlineGroup_) return;
    // The master list takes the pal at its end and is not re-sorted here.
    pals_->append(pal);
    forgetPalIndex();
    // Where a sort after appending would put it: after the pals of an equal name.
    for (PalList *list : fileUnder(pal, inGroup))
        if (list) palsort::insert(*list, pal);
}

void LoginSession::addPals(const PalList &pals) {
    if (!palGroups_ || !pals_ || !offlineGroup_) return;
    QHash<qint64, PalGroupPtr> groups;
    // Holds the first group for each ID, matching palGroupForID, which also returns the first
    // match.
    for (const PalGroupPtr &group : *palGroups_)
        if (group && !groups.contains(group->groupID())) groups.insert(group->groupID(), group);
    PalList arrived;
    arrived.reserve(pals.size());
    // Null entries are skipped.
    for (const PalUserPtr &pal : pals)
        if (pal) arrived.append(pal);
    pals_->append(arrived);
    forgetPalIndex();
    // One stable sort of the newcomers serves every list: each takes them in that order after what it
    // held and merges the two runs, which leaves it as a stable sort after appending them would (equal
    // names in the order they came), with one sort in all instead of one per list.
    palsort::sort(arrived);
    QHash<PalList *, qsizetype> held;
    for (const PalUserPtr &pal : std::as_const(arrived))
        for (PalList *list : fileUnder(pal, groups.value(pal->groupID())))
            if (list) {
                // Holds each list's size before its first newcomer. For example, a group holding
                // [Ann, Zed] that takes the sorted [Bob, Cy] becomes [Ann, Zed, Bob, Cy] and is
                // merged from index 2 into [Ann, Bob, Cy, Zed].
                if (!held.contains(list)) held.insert(list, list->size());
                list->append(pal);
            }
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (it.value() > 0) palsort::merge(*it.key(), it.value());
}

void LoginSession::addPalGroup(const PalGroupPtr &group) {
    if (!group || !palGroups_) return;
    palGroups_->append(group);
    // The group list is re-sorted after each addition.
    palsort::sort(*palGroups_);
}

void LoginSession::deletePal(const PalUserPtr &pal) {
    if (!pal || !palGroups_) return;
    // Removes the pal from every group, from Offline's lists and from the master list. The network
    // group's lists are not touched.
    for (const PalGroupPtr &group : *palGroups_) {
        removeIdentity(*group->pals(), pal);
        removeIdentity(*group->activePals(), pal);
    }
    removeIdentity(*offlineGroup_->pals(), pal);
    removeIdentity(*offlineGroup_->activePals(), pal);
    removeIdentity(*pals_, pal);
    forgetPalIndex();
}

void LoginSession::deletePalGroup(const PalGroupPtr &group) {
    if (!group || !palGroups_) return;
    // The group's pals leave the master list and Offline's active list before the group itself
    // goes. The pal objects keep their old group ID.
    for (const PalUserPtr &pal : *group->pals()) {
        removeIdentity(*pals_, pal);
        removeIdentity(*offlineGroup_->activePals(), pal);
    }
    forgetPalIndex();
    removeIdentity(*palGroups_, group);
}

void LoginSession::renamePal(const PalUserPtr &pal, const QString &name) {
    if (!pal || !palGroups_) return;
    // A new name can move the pal in any list that holds it, so every one of them is sorted again.
    pal->setName(name);
    palsort::sort(*pals_);
    forgetPalIndex(); // the first of pals with one ID may be another one now
    palsort::sort(*palGroups_);
    for (const PalGroupPtr &group : *palGroups_) {
        palsort::sort(*group->pals());
        palsort::sort(*group->activePals());
    }
    // An offline pal is listed under Offline, which is no group of the account.
    if (offlineGroup_) palsort::sort(*offlineGroup_->activePals());
}

void LoginSession::renamePalGroup(const PalGroupPtr &group, const QString &name) {
    if (!group || !palGroups_) return;
    group->setName(name);
    palsort::sort(*palGroups_);
}

void LoginSession::movePal(const PalUserPtr &pal, const PalGroupPtr &toGroup) {
    if (!pal || !toGroup || !palGroups_) return;
    // The pal is removed from every group, not just the one its group ID names. Offline's lists
    // are not touched, and the master list is unchanged, so the index stays valid.
    for (const PalGroupPtr &group : *palGroups_) {
        removeIdentity(*group->pals(), pal);
        removeIdentity(*group->activePals(), pal);
    }
    pal->setGroupID(toGroup->groupID());
    toGroup->pals()->append(pal);
    palsort::sort(*toGroup->pals());
    // An invisible pal stays among the Offline group's active pals.
    if (onlinestate::isVisible(pal->onlineState())) {
        toGroup->activePals()->append(pal);
        palsort::sort(*toGroup->activePals());
    }
}

void LoginSession::addRendezvousPal(const PalUserPtr &pal) {
    if (!pal || !rendezvousPals_ || !rendezvousGroup_) return;
    // Network pals are told apart by login name. A second pal with a known login name is ignored,
    // even if it is a different object.
    const bool known =
        std::any_of(rendezvousPals_->begin(), rendezvousPals_->end(),
                    [&](const PalUserPtr &entry) { return entry->loginName() == pal->loginName(); });
    if (known) return;
    rendezvousPals_->append(pal);
    pal->setGroupID(rendezvousGroup_->groupID());
    // A group that was empty expands again in the pals outline.
    if (rendezvousGroup_->pals()->isEmpty()) rendezvousGroup_->setHasBeenSeen(false);
    rendezvousGroup_->pals()->append(pal);
    palsort::sort(*rendezvousGroup_->pals());
    rendezvousGroup_->activePals()->append(pal);
    palsort::sort(*rendezvousGroup_->activePals());
    // The report uses the pal's display name.
    if (palEventReporter_) palEventReporter_->palCameOnline(pal->name());
}

void LoginSession::deleteRendezvousPalByName(const QString &loginName) {
    if (!rendezvousPals_ || !rendezvousGroup_) return;
    const auto it = std::find_if(rendezvousPals_->begin(), rendezvousPals_->end(),
                                 [&](const PalUserPtr &entry) { return entry->loginName() == loginName; });
    if (it == rendezvousPals_->end()) return;
    // This local copy keeps the pal alive for the report before the last list lets go of it.
    const PalUserPtr pal = *it;
    removeIdentity(*rendezvousGroup_->pals(), pal);
    removeIdentity(*rendezvousGroup_->activePals(), pal);
    if (palEventReporter_) palEventReporter_->palWentOffline(pal->name());
    removeIdentity(*rendezvousPals_, pal);
}

void LoginSession::updatePalState(const PalUserPtr &pal, int state, bool showNotifications) {
    // Setting the same state again does nothing, not even a report.
    if (!pal || pal->onlineState() == state) return;
    const bool wasVisible = onlinestate::isVisible(pal->onlineState());
    pal->setOnlineState(state);
    const bool isVisible = onlinestate::isVisible(state);
    // With showNotifications false the lists still change, but nothing is reported.
    PalEventReporter *reporter = showNotifications ? palEventReporter_ : nullptr;

    // The lists are in name order, so each is searched by the pal's name rather than walked.
    if (!wasVisible && isVisible) {
        if (offlineGroup_) palsort::remove(*offlineGroup_->activePals(), pal);
        if (palGroups_) {
            for (const PalGroupPtr &group : *palGroups_) {
                // Only groups that list the pal get it back among their active pals.
                if (palsort::indexOf(*group->pals(), pal) < 0) continue;
                palsort::insert(*group->activePals(), pal);
            }
        }
        if (reporter) reporter->palCameOnline(pal->name());
    } else if (wasVisible && !isVisible) {
        if (palGroups_) {
            for (const PalGroupPtr &group : *palGroups_)
                palsort::remove(*group->activePals(), pal);
        }
        if (offlineGroup_) {
            palsort::insert(*offlineGroup_->activePals(), pal);
        }
        if (reporter) reporter->palWentOffline(pal->name());
    } else if (reporter) {
        // Between two visible states the lists stay as they are and only the reporter hears: 'a'
        // or 'e' as available, 'c' or 'f' as away, 'h' or 'i' as do not disturb. Any other letter
        // goes unreported.
        switch (state) {
        case 'a':
        case 'e':
            reporter->palBecameAvailable(pal->name());
            break;
        case 'c':
        case 'f':
            reporter->palWentAway(pal->name());
            break;
        case 'h':
        case 'i':
            reporter->palIsDND(pal->name());
            break;
        default:
            break;
        }
    }
}

void LoginSession::setPals(PalListPtr v) {
    // Any new master list drops the index, which is rebuilt from it on the next lookup.
    pals_ = std::move(v);
    forgetPalIndex();
}

PalUserPtr LoginSession::palForID(qint64 userID) const {
    if (!pals_) return nullptr;
    // An empty index is rebuilt on every lookup, so an empty master list is rescanned each time.
    if (palIndex_.isEmpty()) rebuildPalIndex();
    return palIndex_.value(userID);
}

// Pals the session no longer holds are not kept alive by the index.
void LoginSession::forgetPalIndex() {
    palIndex_.clear();
}

void LoginSession::rebuildPalIndex() const {
    palIndex_.clear();
    palIndex_.reserve(pals_->size());
    // The first pal in master-list order wins for each user ID. Null entries are skipped.
    for (const PalUserPtr &pal : *pals_)
        if (pal && !palIndex_.contains(pal->userID())) palIndex_.insert(pal->userID(), pal);
}

PalGroupPtr LoginSession::palGroupForID(qint64 groupID) const {
    if (!palGroups_) return nullptr;
    // Returns the first group with this ID, or null when none has it.
    for (const PalGroupPtr &group : *palGroups_)
        if (group->groupID() == groupID) return group;
    return nullptr;
}

PalGroupPtr LoginSession::palGroupForName(const QString &name) const {
    if (!palGroups_) return nullptr;
    for (const PalGroupPtr &group : *palGroups_)
        if (group->name().compare(name, Qt::CaseInsensitive) == 0) return group;
    return nullptr;
}

bool LoginSession::palGroupsMaximumReached() const {
    // False when there is no group list.
    return palGroups_ && palGroups_->size() > kMaxPalGroups;
}
