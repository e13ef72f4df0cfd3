// Every text that reaches Alice's program from another member or from the service, at its worst: a pal's
// location, homepage, interests (twenty thousand of them) and MyPlace, set through the service's own
// scripts as any member sets them; her pal group (through hers); her home directory's name, its welcome
// and its messages, the presence server's note when it logs her off, quick messages and their desktop
// notices and the font sizes their senders name, her away reply come back, the lines, errors and kicks of
// the chat server (from the service's side) and a line another chat program coloured, a line of a call
// from the program of a member who calls her, and her own names, profile and MyPlace as her login brings
// them back. Each is long, or opens a direction override, embedding or isolate it never closes, or closes a
// mebibyte of overrides, or holds control characters or a stack of combining marks. Wherever one shows, on
// a 1024×768 screen at the desktop's font and at 13 points, no window grows past the screen with it, every
// line of a message box shows whole, no label, text view, tool tip or desktop notice holds what it brought,
// the program's memory stays near what it was, and no step keeps its interface thread working for long.
#include "foundation/OrvoUtils.h"
#include "support/BarePal.h"
#include "support/CallPeer.h"
#include "support/DriverChecks.h"
#include "support/HostileTexts.h"
#include "support/MemberSession.h"
#include "support/NotifyCallMonitor.h"
#include "support/RealInput.h"
#include "support/Sanitizers.h"
#include "support/StandInProcess.h"
#include "support/TestPorts.h"
#include "support/WebScripts.h"
#include "support/WindowManagerDisplay.h"
#include "support/WindowWalk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

using orvoutils::OutsideText;

const E2EMember &kAlice = e2emembers::alice;
const E2EMember kHosty{QStringLiteral("hosty"), QStringLiteral("hosty-secret"), 1020, QStringLiteral("Hosty"),
                       QString()};
const QString kMain = kAlice.mainWindow();
const QString kProfileWindow = QStringLiteral("ProfileWindow");
const QString kMyPlaceWindow = QStringLiteral("MyPlaceWindow");
const QString kTranscript = QStringLiteral("directoryChatTranscript");
// The smallest screen the program is laid out for.
const QSize kScreen(1024, 768);
// What one step may cost the interface thread, and what the texts may add to what the program holds. A
// text that stalls a layout holds the thread for seconds; a loaded machine can make a step of 100 ms take
// three times as long. What a step costs at its best is OutsideTextsBench's, whose goal is 200 ms.
constexpr double kSlowestStepMs = 1000;
constexpr qint64 kMostMoreBytes = 64 * 1024 * 1024;
constexpr int kLength = 200000;
const QString kHostile = QString::fromUtf16(u"\u202E\u0007");
// More interests than any profile has.
constexpr int kInterests = 20000;
// Overrides, then as many isolate closers: each closer once looked through every override before it.
// So many of each that both, in UTF-8, fill a mebibyte less a kibibyte for the message around them, as
// long as a message of the directory server or a call's link may be.
constexpr int kClosedRun = (1024 * 1024 - 1024) / 6;
const QString kOverride(1, QChar(0x202E));
const QString kIsolateCloser(1, QChar(0x2069));
const QString kIsolate(1, QChar(0x2067));
// Embeddings nested sixty deep twice over, then closed: as many of them as fill a mebibyte in UTF-8.
const QString kNestedTwice = QString::fromUtf16(u"\u202B\u202A").repeated(60) + QString(120, QChar(0x202C));
constexpr int kNestedRuns = (1024 * 1024 - 1024) / (240 * 3);
// Words joined by no-break spaces, as invalid UTF-8 read through the fall-back code page shows them.
const QString kJoined = QStringLiteral("word\u00A0");

// Every direction override, embedding and isolate, each opened and none closed; the control characters
// a terminal or a notice daemon acts on; and a stack of combining marks on one letter.
const QString kOpeners = QString::fromUtf16(u"\u202A\u202B\u202D\u202E\u2066\u2067\u2068");
QString controls() {
    return QString(QChar(0x07)) + QChar(0x1B) + QStringLiteral("[2J") + QChar(0x7F);
}
QString nul() {
    return QString(QChar(0));
}
QString marks(int count) {
    return QString(count, QChar(0x0301));
}
QJsonObject repeated(const QString &unit, int times) {
    return {{"text", unit}, {"times", times}};
}

struct Look {
    const char *name;
    int fontPoints; // ORVO_TEST_FONT_POINTS; 0: the desktop's
};

// One text from outside: each fills its length with a letter of its own, so that a shown text holding more
// of it than its kind keeps gives it away.
struct Outside {
    const char *what;
    QString text;
    OutsideText kind;
    QChar fill;

    // The text as the program shows it.
    QString shown() const { return orvoutils::cleanUpOutsideText(text, kind); }
    // The text made of a unit repeated, as the stand-in's control input makes it.
    QJsonObject repeated() const { return ::repeated(QString(fill) + kHostile, kLength); }
    // A text of outside(): its head, then its letter, as the stand-in's control input makes it.
    QJsonArray written() const { return {text.chopped(kLength), ::repeated(QString(fill), kLength)}; }
    // A text of the member's own: as the program keeps and sends it, and as it shows it.
    QString kept() const { return orvoutils::cleanUpOwnText(text, kind); }
    QString keptShown() const { return orvoutils::cleanUpOutsideText(kept(), kind); }
};

Outside outside(const char *what, const QString &head, OutsideText kind, char fill) {
    return {what, head + kHostile + QString(kLength, QLatin1Char(fill)), kind, QLatin1Char(fill)};
}
// A text the stand-in makes from its unit: the fill and the hostile characters, over and over.
Outside repeatedOutside(const char *what, OutsideText kind, char fill) {
    return {what, (QString(QLatin1Char(fill)) + kHostile).repeated(kLength), kind, QLatin1Char(fill)};
}

const Outside kLocation = outside("a location", QStringLiteral("Loc"), OutsideText::OneLine, 'l');
const Outside kHomepage =
    outside("a homepage", QStringLiteral("http://home.invalid/"), OutsideText::Address, 'h');
const Outside kInterest = outside("an interest", QStringLiteral("Int"), OutsideText::OneLine, 'i');
const Outside kPlaceName = outside("a MyPlace name", QStringLiteral("Cove"), OutsideText::OneLine, 'c');
const Outside kPlaceWelcome =
    outside("a MyPlace welcome", QStringLiteral("Hi"), OutsideText::SeveralLines, 'w');
const Outside kGroup = outside("a pal group", QStringLiteral("Grp"), OutsideText::OneLine, 'g');
const Outside kHomeRoom = repeatedOutside("a home directory's name", OutsideText::OneLine, 'r');
const Outside kWelcome = {"a directory welcome",
                          QStringLiteral("W") + marks(5000) +
                              (QStringLiteral("e") + kHostile).repeated(kLength),
                          OutsideText::SeveralLines, QLatin1Char('e')};
const Outside kMessage = repeatedOutside("a server message", OutsideText::SeveralLines, 'm');
const Outside kChangeNote = repeatedOutside("a note of changed details", OutsideText::SeveralLines, 'u');
const Outside kMoveNote = repeatedOutside("a note of a move", OutsideText::SeveralLines, 'd');
// Alice's own texts as another program of hers left them on the service: each with a run of sixty marks and
// an escape before the override and the bell.
Outside own(const char *what, const QString &head, OutsideText kind, char fill) {
    return outside(what, head + marks(60) + QChar(0x1B), kind, fill);
}
const Outside kOwnName = own("her display name", QStringLiteral("Al"), OutsideText::DisplayName, 'N');
const Outside kOwnEmail = own("her e-mail address", QStringLiteral("al@"), OutsideText::OneLine, 'E');
const Outside kOwnNote = own("her directory comment", QStringLiteral("Hi"), OutsideText::OneLine, 'D');
const Outside kOwnLocation = own("her location", QStringLiteral("Quay"), OutsideText::OneLine, 'L');
const Outside kOwnHomepage =
    own("her homepage", QStringLiteral("http://own.invalid/"), OutsideText::Address, 'H');
const Outside kOwnAbout =
    own("her profile comment", QStringLiteral("About\r\nme"), OutsideText::SeveralLines, 'C');
const Outside kOwnInterest = own("an interest of hers", QStringLiteral("Kites"), OutsideText::OneLine, 'I');
const Outside kOwnPlace = own("her MyPlace's name", QStringLiteral("Den"), OutsideText::OneLine, 'P');
const Outside kOwnWelcome =
    own("her MyPlace's welcome", QStringLiteral("Come\r\nin"), OutsideText::SeveralLines, 'Y');
const Outside kOwnPlaceLink =
    own("her MyPlace's link", QStringLiteral("http://den.invalid/"), OutsideText::Address, 'K');
// The fields of the login reply that bring them.
const std::pair<const char *, const Outside *> kOwnFields[] = {{"strDisplayName", &kOwnName},
                                                               {"strEmail", &kOwnEmail},
                                                               {"strDirectoryComment", &kOwnNote},
                                                               {"strLocation", &kOwnLocation},
                                                               {"strProfileHyperlink", &kOwnHomepage},
                                                               {"strProfileComment", &kOwnAbout},
                                                               {"strInterest1", &kOwnInterest},
                                                               {"strMyPlaceName", &kOwnPlace},
                                                               {"strMyPlaceWelcomeMessage", &kOwnWelcome},
                                                               {"strMyPlaceHyperlink", &kOwnPlaceLink}};

const Outside *const kAll[] = {
    &kLocation,    &kHomepage,    &kInterest,   &kPlaceName,   &kPlaceWelcome, &kGroup,      &kHomeRoom,
    &kWelcome,     &kMessage,     &kChangeNote, &kMoveNote,    &kOwnName,      &kOwnEmail,   &kOwnNote,
    &kOwnLocation, &kOwnHomepage, &kOwnAbout,   &kOwnInterest, &kOwnPlace,     &kOwnWelcome, &kOwnPlaceLink};

// What no shown text may hold: what no outside text may bring (hostiletexts), or more of a text than its
// kind keeps.
QStringList hostileIn(const QString &text) {
    QStringList found = hostiletexts::faultsIn(text);
    for (const Outside *o : kAll)
        if (text.contains(QString(orvoutils::maxOutsideTextLength(o->kind) + 1, o->fill)))
            found << QStringLiteral("more of %1 than it keeps").arg(QLatin1String(o->what));
    return found;
}

// The most embeddings and isolates one line of the text opens.
qsizetype mostOpenersOnALine(const QString &text) {
    qsizetype most = 0;
    qsizetype openers = 0;
    for (const QChar c : text) {
        if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) openers = 0;
        const char16_t u = c.unicode();
        if (u == 0x202A || u == 0x202B || (u >= 0x2066 && u <= 0x2068)) most = std::max(most, ++openers);
    }
    return most;
}

bool holdsControl(const QString &text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// A member's web session, for calling the service's scripts as the member's program would.
QList<QPair<QString, QString>> sessionOf(const StandInProcess &standIn, const E2EMember &member) {
    return webscripts::sessionOf(standIn.webHost(), member.login, member.password, member.userID);
}

bool calls(const StandInProcess &standIn, const QList<QPair<QString, QString>> &session,
           const QString &script, const QList<QPair<QString, QString>> &fields) {
    return webscripts::succeeds(standIn.webHost(), session, script, fields);
}

// Alice and Hosty, each the other's pal, on the stand-in; Alice's program on a screen of its own with a
// window manager, at the look's font.
class OutsideTexts : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override {
        ASSERT_TRUE(display_.start()) << display_.diagnostics().toStdString();
        standIn_ = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({kHosty.login}), kHosty.onService({kAlice.login})});
        ASSERT_TRUE(standIn_->start()) << standIn_->diagnostics().toStdString();
    }

    // Starts Alice's program with these defaults of hers and logs her in; the walk begins once the
    // directory server has her.
    void logAliceIn(const QVariantMap &defaults = {}) {
        ProgramDriver::Options options = MemberSession::optionsFor(kAlice, *standIn_);
        RealInput::placeOn(display_, options);
        options.environment.insert(QStringLiteral("ORVO_TEST_FONT_POINTS"),
                                   QString::number(GetParam().fontPoints));
        options.defaults.insert(defaults);
        session_ = std::make_unique<MemberSession>(kAlice, options);
        ASSERT_TRUE(session_->start());
        ASSERT_TRUE(
            session_->logInUntilTheServiceHasIt(*standIn_, QStringLiteral("directoryLogin"), "directory"));
    }

    ProgramDriver &alice() { return session_->program(); }

    // Joins the directory's chat room from the Community tab shown.
    void joinDirectoryChat() {
        ProgramDriver &program = alice();
        ASSERT_TRUE(program.waitFor(
            [&] { return program.read(kMain, QStringLiteral("joinChatButton")).value("enabled").toBool(); },
            20000));
        ASSERT_TRUE(succeeded(program.click(kMain, QStringLiteral("joinChatButton"))));
        ASSERT_TRUE(program.waitFor(
            [&] {
                return valueOf(kMain, QStringLiteral("directoryChatStatus"))
                    .startsWith(QStringLiteral("Chatting in"));
            },
            20000))
            << valueOf(kMain, QStringLiteral("directoryChatAccess")).toStdString();
    }

    // The walk's steps are counted from here.
    void startWalk() {
        walk_ = std::make_unique<WindowWalk>(alice(),
                                             WindowWalk::Bounds{kScreen, kSlowestStepMs, kMostMoreBytes});
    }
    void checkStep(const char *what, const QList<QPair<QString, QString>> &more = {}) {
        walk_->checkStep(what, hostileIn, more);
    }
    // A step where a field she edits holds a text of hers as she typed it: only that text is let be.
    void checkStepEditing(const char *what, const QString &typed) {
        walk_->checkStep(
            what, [&typed](const QString &text) { return text == typed ? QStringList() : hostileIn(text); });
    }
    // What the whole walk cost, said and checked.
    void endWalk() {
        std::printf("%s: the widest window was %d px; the slowest step (%s) took %.1f ms of the interface "
                    "thread; the program's peak grew by %lld KiB\n",
                    GetParam().name, walk_->widest(), walk_->slowestStep(), walk_->slowestMs(),
                    walk_->peakGrowth() / 1024);
        if (!sanitizers::active()) {
            EXPECT_LT(walk_->peakGrowth(), kMostMoreBytes);
        }
    }

    QString valueOf(const QString &window, const QString &widget, const QString &property = {}) {
        return alice().read(window, widget, property).value("value").toString();
    }

    bool control(const QJsonObject &command) {
        const bool made = standIn_->control(command);
        if (!made) {
            ADD_FAILURE() << "the stand-in refused "
                          << QJsonDocument(command).toJson().left(300).toStdString();
        }
        return made;
    }

    // The open message box whose text holds the head; an empty object when none does.
    QJsonObject boxHolding(const QString &head) {
        for (const QJsonValue &value : alice().messageBoxes()) {
            // Where a word is too long for a line the box may break it; a long note shows whole in the
            // box's details.
            const QJsonObject box = value.toObject();
            const QString texts = box.value("text").toString() + box.value("detailedText").toString();
            if (QString(texts).remove(QChar(0x200B)).contains(head)) return box;
        }
        return {};
    }

    // Whether a message box is the active window, with a size: the window manager has mapped it.
    bool boxIsActive() {
        for (const QJsonValue &value : alice().windows()) {
            const QJsonObject window = value.toObject();
            const QJsonObject geometry = window.value("geometry").toObject();
            if (window.value("className") == QLatin1String("QMessageBox") &&
                window.value("active").toBool() && geometry.value("width").toInt() > 1 &&
                geometry.value("height").toInt() > 1)
                return true;
        }
        return false;
    }

    // A server says something in a message box: the step is the box showing; it is dismissed after. What
    // the box shows is checked further, when told how.
    void boxShows(const char *step, const QString &head,
                  const std::function<void(const QJsonObject &box)> &check = {}) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(alice().waitFor([&] { return !boxHolding(head).isEmpty() && boxIsActive(); }))
            << "no message box holds \"" << head.toStdString() << "\"\n"
            << alice().output().right(2000).toStdString();
        checkStep(step);
        if (check) check(boxHolding(head));
        const QJsonObject answered = alice().answer(QStringLiteral("OK"), head);
        ASSERT_TRUE(succeeded(answered)) << answered.value("error").toString().toStdString();
        EXPECT_TRUE(alice().waitFor([&] { return boxHolding(head).isEmpty(); }));
    }

    // Hosty sends Alice a quick message, its text in that font, through the service's script.
    bool hostySendsAlice(const QString &subject, const QString &text, const QString &font, qint64 points) {
        return calls(*standIn_, sessionOf(*standIn_, kHosty), QStringLiteral("sendQM"),
                     {{QStringLiteral("lngToUserID"), QString::number(kAlice.userID)},
                      {QStringLiteral("intQMType"), QStringLiteral("0")},
                      {QStringLiteral("strSubject"), subject},
                      {QStringLiteral("strBody"), text},
                      {QStringLiteral("strFontName"), font},
                      {QStringLiteral("intFontSize"), QString::number(points)}});
    }

    // The directory server sends a message of that kind with the note.
    void directorySays(const char *step, const char *kind, const QJsonValue &note, const QString &head,
                       const std::function<void(const QJsonObject &box)> &check = {}) {
        ASSERT_TRUE(control({{"cmd", "directory"}, {"send", kind}, {"note", note}}));
        boxShows(step, head, check);
    }

    // A box of words joined by no-break spaces: the run breaks where it reaches the line's end (the
    // walk has seen the box within the screen and each of its lines whole).
    static void expectWrapped(const QJsonObject &box) {
        EXPECT_TRUE(box.value("text").toString().contains(QChar(0x200B)))
            << hostiletexts::escaped(box.value("text").toString(), 200).toStdString();
    }

    WindowManagerDisplay display_{kScreen};
    std::unique_ptr<StandInProcess> standIn_;
    std::unique_ptr<MemberSession> session_;
    std::unique_ptr<WindowWalk> walk_;
};

} // namespace

// The directory server's texts, a pal's profile and place, her group, and the presence server's note.
TEST_P(OutsideTexts, DirectoryProfileAndServerTextsShowBoundedAndClean) {
    // Hosty sets a profile with more interests than any profile has, and a place, as any member can.
    const auto hosty = sessionOf(*standIn_, kHosty);
    QList<QPair<QString, QString>> profile{{QStringLiteral("strLocation"), kLocation.text},
                                           {QStringLiteral("strHyperlink"), kHomepage.text},
                                           {QStringLiteral("strInterest1"), kInterest.text},
                                           {QStringLiteral("strInterest2"), QStringLiteral("Jazz")},
                                           {QStringLiteral("blnProfileEnabled"), QStringLiteral("YES")}};
    for (int i = 3; i <= kInterests; ++i)
        profile.append({QStringLiteral("strInterest%1").arg(i), QStringLiteral("Topic %1").arg(i)});
    ASSERT_TRUE(calls(*standIn_, hosty, QStringLiteral("updateProfile"), profile))
        << standIn_->logText().right(2000).toStdString();
    ASSERT_TRUE(calls(*standIn_, hosty, QStringLiteral("updateMyPlace"),
                      {{QStringLiteral("strMyPlaceName"), kPlaceName.text},
                       {QStringLiteral("strHyperlink"), QStringLiteral("http://place.invalid/")},
                       {QStringLiteral("strWelcomeMessage"), kPlaceWelcome.text}}));
    // Alice's own group, from an earlier session.
    ASSERT_TRUE(calls(*standIn_, sessionOf(*standIn_, kAlice), QStringLiteral("addPalGroup"),
                      {{QStringLiteral("strPalGroupName"), kGroup.text}}));
    // The service's side: the home directory's name, and its welcome, a letter with five thousand marks.
    ASSERT_TRUE(control({{"cmd", "homeRoom"}, {"name", kHomeRoom.repeated()}}));
    ASSERT_TRUE(control({{"cmd", "directory"},
                         {"welcome", QJsonArray{QStringLiteral("W"), repeated(QChar(0x0301), 5000),
                                                repeated(QStringLiteral("e") + kHostile, kLength)}}}));
    ASSERT_NO_FATAL_FAILURE(logAliceIn());
    ProgramDriver &program = alice();
    startWalk();

    // The Community tab: the home directory's name in the status line, its welcome above the members.
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showCommunity:"), kMain)));
    EXPECT_TRUE(program.waitFor(
        [&] { return valueOf(kMain, QStringLiteral("statusTextField")) == kHomeRoom.shown(); }, 20000))
        << valueOf(kMain, QStringLiteral("statusTextField")).left(100).toStdString();
    EXPECT_TRUE(program.waitFor(
        [&] { return valueOf(kMain, QStringLiteral("directoryTextField")).startsWith(QLatin1Char('W')); }));
    checkStep("the Community tab, with the welcome");

    // The directory's chat room, named after the home directory.
    ASSERT_TRUE(program.waitFor(
        [&] { return program.read(kMain, QStringLiteral("joinChatButton")).value("enabled").toBool(); },
        20000));
    ASSERT_TRUE(succeeded(program.click(kMain, QStringLiteral("joinChatButton"))));
    EXPECT_TRUE(program.waitFor(
        [&] {
            return valueOf(kMain, QStringLiteral("directoryChatStatus")) ==
                   QStringLiteral("Chatting in %1").arg(kHomeRoom.shown());
        },
        20000))
        << valueOf(kMain, QStringLiteral("directoryChatAccess")).left(200).toStdString();
    checkStep("the directory chat");

    // Setup Pals and its Add Pal sheet, with the group in its pop-up.
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("setupPals:"), kMain)));
    ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(QStringLiteral("Setup Pals")); }));
    ASSERT_TRUE(succeeded(program.click(QStringLiteral("Setup Pals"), QStringLiteral("addPalButton"))));
    ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(QStringLiteral("Add Pal")); }));
    const QJsonObject groups =
        program.send({{"cmd", "items"}, {"window", "Add Pal"}, {"view", "palGroupPopUpButton"}});
    QStringList groupNames;
    for (const QJsonValue &row : groups.value("rows").toArray())
        groupNames << row.toObject().value("text").toString();
    EXPECT_TRUE(groupNames.contains(kGroup.shown())) << groupNames.join(u'|').left(300).toStdString();
    checkStep("the Add Pal sheet");
    EXPECT_TRUE(succeeded(program.click(QStringLiteral("Add Pal"), QStringLiteral("discardButton"))));
    EXPECT_TRUE(succeeded(program.send(
        {{"cmd", "menu"}, {"window", "Setup Pals"}, {"menu", "Window"}, {"item", "Close Window"}})));

    // Hosty's card beside the pals, then the full profile, each with the interests.
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showCommunity:"), kMain)));
    ASSERT_TRUE(succeeded(program.select(kMain, QStringLiteral("palsListView"), kHosty.displayName)));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(kMain, QStringLiteral("miniProfileLocationTextField")) == kLocation.shown();
    })) << valueOf(kMain, QStringLiteral("miniProfileLocationTextField")).left(100).toStdString();
    checkStep("the card, with twenty thousand interests");
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showFullProfile:"), kMain)));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(kProfileWindow, QStringLiteral("locationTextField")) == kLocation.shown() &&
               valueOf(kProfileWindow, QStringLiteral("homepageLinkButton")) == kHomepage.shown();
    })) << valueOf(kProfileWindow, QStringLiteral("homepageLinkButton")).left(100).toStdString();
    checkStep("the profile, with twenty thousand interests");

    // The interest followed from the profile: the Community tab searches for it.
    const QString interest = kInterest.shown();
    ASSERT_TRUE(succeeded(program.send({{"cmd", "clickLink"},
                                        {"window", kProfileWindow},
                                        {"view", "interestsView"},
                                        {"link", QStringLiteral("orvo://ShowInterest?") + interest}})));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(kMain, QStringLiteral("statusTextField")) ==
               QStringLiteral("Interest: %1").arg(interest);
    })) << valueOf(kMain, QStringLiteral("statusTextField")).left(100).toStdString();
    checkStep("the interest");

    // Hosty's MyPlace, whose name is a link.
    ASSERT_TRUE(program.waitFor(
        [&] { return succeeded(program.click(kProfileWindow, QStringLiteral("gotoMyPlaceButton"))); }));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(kMyPlaceWindow, QStringLiteral("linkButton")) == kPlaceName.shown();
    })) << valueOf(kMyPlaceWindow, QStringLiteral("linkButton")).left(100).toStdString();
    checkStep("the MyPlace");

    // The directory server's messages: as long as a message may be, of ten thousand lines, and a letter
    // with five thousand marks; then a change of Alice's details and a move, each with its note.
    directorySays("a server message as long as one may be", "MSG", kMessage.repeated(), QString(40, u'm'));
    directorySays("a server message of ten thousand lines", "MSG",
                  QJsonArray{QStringLiteral("Lines") + kOpeners, repeated(QStringLiteral("\n"), 10000),
                             QStringLiteral("end")},
                  QStringLiteral("Lines"));
    directorySays("a server message of a letter with five thousand marks", "MSG",
                  QJsonArray{QStringLiteral("Marks a"), repeated(QChar(0x0301), 5000), controls()},
                  QStringLiteral("Marks a"));
    directorySays("a note of changed details", "CUI", kChangeNote.repeated(), QString(40, u'u'));
    directorySays("a note of a move", "RDM", kMoveNote.repeated(), QString(40, u'd'));

    // The presence server logs her off with a note of ten thousand lines: a box over the login window.
    ASSERT_TRUE(control({{"cmd", "presence"},
                         {"send", "FLF"},
                         {"login", kAlice.login},
                         {"note", QJsonArray{QStringLiteral("Logged off") + kOpeners,
                                             repeated(QStringLiteral("\n") + controls(), 10000)}}}));
    boxShows("a log-off note of ten thousand lines", QStringLiteral("Logged off"));
    endWalk();
}

// Quick messages from a pal, their desktop notices and a reply to one, a message of one long word, and
// Alice's own away reply, one word as long as a reply may be, come back to her.
TEST_P(OutsideTexts, QuickMessagesTheirNoticesAndAnAwayReplyShowClean) {
    // Each long word in a large font, as its writer may choose: many lines of it to lay out.
    const QString font = QStringLiteral("DejaVu Sans");
    const int points = 24;
    ASSERT_NO_FATAL_FAILURE(
        logAliceIn({{QStringLiteral("awayMessageBody %1").arg(kAlice.login), QString(32767, u'M')},
                    {QStringLiteral("QuickMessageFontName_%1").arg(kAlice.login), font},
                    {QStringLiteral("QuickMessageFontSize_%1").arg(kAlice.login), double(points)}}));
    ProgramDriver &program = alice();
    NotifyCallMonitor notices;
    ASSERT_TRUE(notices.ready());
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showQuickMessages:"), kMain)));
    const auto inboxHas = [&](qsizetype count) {
        return program.waitFor(
            [&] { return program.rows(kMain, QStringLiteral("inboxTable")).size() == count; }, 30000);
    };
    const auto viewShows = [&](const QString &start) {
        return program.waitFor([&] {
            return valueOf(kMain, QStringLiteral("messageTextView"), QStringLiteral("plainText"))
                .startsWith(start);
        });
    };
    startWalk();

    // Hosty sends one with every kind of opener, controls and marks in its subject and its text.
    const QString subject =
        QStringLiteral("Offer ") + kOpeners + QStringLiteral("txt.exe") + controls() + nul();
    const QString body = QStringLiteral("Dear Alice ") + kOpeners + controls() + QStringLiteral("\nmarks a") +
                         marks(100) + QStringLiteral("\nend") + nul() + QStringLiteral("after");
    const auto sendsAlice = [&](const QString &itsSubject, const QString &itsText) {
        return hostySendsAlice(itsSubject, itsText, font, points);
    };
    ASSERT_TRUE(sendsAlice(subject, body));
    ASSERT_TRUE(inboxHas(1)) << program.output().right(2000).toStdString();
    const QString notice = notices.callWithSummary(kHosty.displayName);
    EXPECT_FALSE(notice.isEmpty()) << "no desktop notice of the message:\n" << notices.output().toStdString();
    checkStep("a quick message arrives, with its notice", {{QStringLiteral("desktop notice"), notice}});

    ASSERT_TRUE(succeeded(program.select(kMain, QStringLiteral("inboxTable"), kHosty.displayName)));
    EXPECT_TRUE(viewShows(QStringLiteral("Dear Alice")));
    checkStep("the quick message read");

    // Alice picks its whole text and replies: the compose window quotes it.
    RealInput input(display_, program);
    ASSERT_TRUE(input.activate(kMain));
    ASSERT_TRUE(input.click(kMain, QStringLiteral("messageTextView")));
    ASSERT_TRUE(input.key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("reply:"), kMain)));
    const QString compose = QStringLiteral("Quick Message - %1").arg(kHosty.displayName);
    ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(compose); }));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(compose, QStringLiteral("textView"), QStringLiteral("plainText"))
            .contains(u"Dear Alice");
    })) << "the reply quotes nothing";
    checkStep("the reply");
    EXPECT_TRUE(succeeded(program.send(
        {{"cmd", "menu"}, {"window", "QuickMessageWindow"}, {"menu", "Window"}, {"item", "Close Window"}})));
    EXPECT_TRUE(program.waitFor([&] { return !program.hasWindow(compose); }));

    // A message of one word as long as a message may be.
    const QString longWord = QStringLiteral("One long word");
    ASSERT_TRUE(sendsAlice(longWord, QString(32767, u'W')));
    ASSERT_TRUE(inboxHas(2));
    checkStep("a quick message of one long word arrives");
    ASSERT_TRUE(succeeded(program.select(kMain, QStringLiteral("inboxTable"), longWord)));
    EXPECT_TRUE(viewShows(QStringLiteral("WWW")));
    checkStep("the quick message of one long word read");

    // Away, Alice sends herself a line: her program answers it with her away reply, which comes back.
    ASSERT_TRUE(
        succeeded(program.trigger(QStringLiteral("changeOnlineState:"), kMain, QStringLiteral("Away"))));
    ASSERT_TRUE(succeeded(program.send({{"cmd", "sendQuickMessage"},
                                        {"userID", kAlice.userID},
                                        {"name", kAlice.displayName},
                                        {"subject", "To myself"},
                                        {"body", "Are you there?"}})));
    ASSERT_TRUE(inboxHas(4)) << standIn_->logText().right(3000).toStdString();
    checkStep("her own line and her away reply arrive");
    ASSERT_TRUE(
        succeeded(program.select(kMain, QStringLiteral("inboxTable"), QStringLiteral("Away Message"))));
    EXPECT_TRUE(viewShows(QStringLiteral("MMM")));
    checkStep("her away reply read");
    endWalk();
}

// The chat server's side: a line from a member in the room, the server's error, a kick with a reason,
// and the server's error once she is out of the room, where it shows beside the Join Chat button.
TEST_P(OutsideTexts, ChatLinesAndTheChatServersWordsShowClean) {
    ASSERT_NO_FATAL_FAILURE(logAliceIn());
    ProgramDriver &program = alice();
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showCommunity:"), kMain)));
    ASSERT_NO_FATAL_FAILURE(joinDirectoryChat());
    const auto transcriptHolds = [&](const QString &text) {
        return program.waitFor(
            [&] { return valueOf(kMain, kTranscript, QStringLiteral("plainText")).contains(text); });
    };
    startWalk();

    // Hosty says a line with every kind of opener, controls and a stack of marks.
    const QString line = QStringLiteral("Listen ") + kOpeners + controls() + QStringLiteral(" a") + marks(60);
    ASSERT_TRUE(control({{"cmd", "chat"}, {"as", kHosty.login}, {"to", kAlice.login}, {"say", line}}));
    EXPECT_TRUE(transcriptHolds(QStringLiteral("Listen")))
        << valueOf(kMain, kTranscript, QStringLiteral("plainText")).right(500).toStdString();
    checkStep("a line in the room");

    // The server's error, a letter with five thousand marks.
    ASSERT_TRUE(control({{"cmd", "chat"},
                         {"to", kAlice.login},
                         {"error", QJsonArray{QStringLiteral("Trouble a"), repeated(QChar(0x0301), 20000),
                                              kOpeners + controls()}}}));
    EXPECT_TRUE(transcriptHolds(QStringLiteral("Trouble")))
        << valueOf(kMain, kTranscript, QStringLiteral("plainText")).right(500).toStdString();
    checkStep("the chat server's error");

    // Hosty, made an operator by the service, kicks her out with a reason.
    ASSERT_TRUE(control(
        {{"cmd", "chat"},
         {"as", kHosty.login},
         {"kick", kAlice.login},
         {"reason", QStringLiteral("Out ") + kOpeners + controls() + QStringLiteral(" a") + marks(60)}}));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(kMain, QStringLiteral("joinChatButton")) == QStringLiteral("Join Chat");
    })) << valueOf(kMain, QStringLiteral("directoryChatStatus")).toStdString();
    checkStep("a kick with a reason");

    // Out of the room, the server's error, the same stack of marks, shows beside the button.
    ASSERT_TRUE(control({{"cmd", "chat"},
                         {"to", kAlice.login},
                         {"error", QJsonArray{QStringLiteral("Closing a"), repeated(QChar(0x0301), 20000),
                                              kOpeners + controls()}}}));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(kMain, QStringLiteral("directoryChatAccess")).contains(QStringLiteral("Closing"));
    })) << valueOf(kMain, QStringLiteral("directoryChatAccess")).toStdString();
    checkStep("the chat server's error beside the button");
    endWalk();
}

// Overrides then as many isolate closers, a mebibyte of them, in a message of the directory server, then
// its messages opening forty isolates and of words joined by no-break spaces; in the directory's chat, a
// line another chat program coloured, which shows without its colour code; and the presence server's note
// of words joined by no-break spaces as it logs her off.
TEST_P(OutsideTexts, ADirectoryMessageOfClosersAndAColouredChatLineShowInTime) {
    ASSERT_NO_FATAL_FAILURE(logAliceIn());
    ProgramDriver &program = alice();
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showCommunity:"), kMain)));
    startWalk();

    directorySays("a server message of a mebibyte of overrides and isolate closers", "MSG",
                  QJsonArray{QStringLiteral("Turned"), repeated(kOverride, kClosedRun),
                             repeated(kIsolateCloser, kClosedRun), QStringLiteral("around")},
                  QStringLiteral("Turnedaround"));

    // The box's first lines of a message opening isolates, cut where the box's lines end, close them (the
    // walk sees none left open); a message of words joined by no-break spaces wraps within the screen.
    directorySays(
        "a server message opening forty isolates", "MSG",
        QJsonArray{QStringLiteral("Opened"), repeated(kIsolate, 40), repeated(QStringLiteral("word "), 2000)},
        QStringLiteral("Opened"));
    directorySays("a server message of words joined by no-break spaces", "MSG",
                  QJsonArray{QStringLiteral("Joined\u00A0"), repeated(kJoined, 2000)},
                  QStringLiteral("Joined\u00A0word\u00A0word"), expectWrapped);

    ASSERT_NO_FATAL_FAILURE(joinDirectoryChat());
    checkStep("the directory chat");
    const QString coloured = QStringLiteral("\x03") + QStringLiteral("04,12red on blue, \x02") +
                             QStringLiteral("bold\x02 and \x03") + QStringLiteral("3green");
    ASSERT_TRUE(control({{"cmd", "chat"}, {"as", kHosty.login}, {"to", kAlice.login}, {"say", coloured}}));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(kMain, kTranscript, QStringLiteral("plainText")).contains(QStringLiteral("green"));
    })) << valueOf(kMain, kTranscript, QStringLiteral("plainText")).right(500).toStdString();
    const QString transcript = valueOf(kMain, kTranscript, QStringLiteral("plainText"));
    EXPECT_TRUE(transcript.contains(QStringLiteral("red on blue, bold and green")))
        << transcript.right(500).toStdString();
    checkStep("a line another chat program coloured");

    // The presence server logs her off with a note of words joined by no-break spaces.
    ASSERT_TRUE(control({{"cmd", "presence"},
                         {"send", "FLF"},
                         {"login", kAlice.login},
                         {"note", QJsonArray{QStringLiteral("Off\u00A0"), repeated(kJoined, 2000)}}}));
    boxShows("a log-off note of words joined by no-break spaces", QStringLiteral("Off\u00A0word\u00A0word"),
             expectWrapped);
    endWalk();
}

// A quick message of a mebibyte of overrides then isolate closers, one of a mebibyte of embeddings nested
// and closed and a plain one after it; then messages whose sender named a
// size of 400, 1,000 and 2^31 - 1 points, each read after a long one at 72: each shows in time, at a size
// a member reads.
TEST_P(OutsideTexts, QuickMessagesOfClosersAndOfAnyFontSizeShowInTime) {
    ASSERT_NO_FATAL_FAILURE(logAliceIn());
    ProgramDriver &program = alice();
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showQuickMessages:"), kMain)));
    const QString font = QStringLiteral("DejaVu Sans");
    qsizetype received = 0;
    // Hosty's message, in the font at that size, is in her inbox.
    const auto arrives = [&](const QString &subject, const QString &text, qint64 points) {
        if (!hostySendsAlice(subject, text, font, points)) return false;
        ++received;
        return program.waitFor(
            [&] { return program.rows(kMain, QStringLiteral("inboxTable")).size() == received; }, 30000);
    };
    const auto reads = [&](const QString &subject, const QString &start) {
        return succeeded(program.select(kMain, QStringLiteral("inboxTable"), subject)) &&
               program.waitFor([&] {
                   return valueOf(kMain, QStringLiteral("messageTextView"), QStringLiteral("plainText"))
                       .startsWith(start);
               });
    };
    // The size the text shows at, from the view's font ("family,points,...").
    const auto shownPoints = [&] {
        return valueOf(kMain, QStringLiteral("messageTextView"), QStringLiteral("font"))
            .section(QLatin1Char(','), 1, 1)
            .toDouble();
    };
    startWalk();

    ASSERT_TRUE(arrives(QStringLiteral("Turned"),
                        QStringLiteral("Turned") + kOverride.repeated(kClosedRun) +
                            kIsolateCloser.repeated(kClosedRun) + QStringLiteral("around"),
                        12))
        << program.output().right(2000).toStdString();
    checkStep("a quick message of a mebibyte of overrides and isolate closers arrives");
    ASSERT_TRUE(reads(QStringLiteral("Turned"), QStringLiteral("Turnedaround")));
    checkStep("the quick message of overrides and isolate closers read");

    // A mebibyte of embeddings nested and closed, over and over: it shows as few as a line keeps, and a
    // message that arrives while it shows, then the message read after it, cost no more than any other.
    ASSERT_TRUE(arrives(QStringLiteral("Nested"),
                        QStringLiteral("Nested") + kNestedTwice.repeated(kNestedRuns) + QStringLiteral("end"),
                        12))
        << program.output().right(2000).toStdString();
    checkStep("a quick message of a mebibyte of embeddings arrives");
    ASSERT_TRUE(reads(QStringLiteral("Nested"), QStringLiteral("Nested")));
    const QString nested = valueOf(kMain, QStringLiteral("messageTextView"), QStringLiteral("plainText"));
    EXPECT_TRUE(nested.endsWith(QStringLiteral("end")))
        << hostiletexts::escaped(nested.right(80)).toStdString();
    EXPECT_LE(mostOpenersOnALine(nested), orvoutils::kMaxDirectionOpeners);
    checkStep("the quick message of embeddings read");
    ASSERT_TRUE(arrives(QStringLiteral("Plain after"), QStringLiteral("Plain after the embeddings"), 12));
    checkStep("a quick message arrives while the one of embeddings shows");
    ASSERT_TRUE(reads(QStringLiteral("Plain after"), QStringLiteral("Plain after")));
    checkStep("the quick message after the one of embeddings read");

    const QString longOne = QStringLiteral("Long at 72");
    ASSERT_TRUE(arrives(longOne, QStringLiteral("Big words ").repeated(3276), 72));
    for (const qint64 points : {qint64(400), qint64(1000), qint64(std::numeric_limits<qint32>::max())}) {
        const QString subject = QStringLiteral("At %1 points").arg(points);
        SCOPED_TRACE(subject.toStdString());
        ASSERT_TRUE(arrives(subject, QStringLiteral("Readable at %1 points").arg(points), points));
        checkStep("a quick message in a large font arrives");
        ASSERT_TRUE(reads(longOne, QStringLiteral("Big words")));
        checkStep("a long quick message at 72 points read");
        ASSERT_TRUE(reads(subject, QStringLiteral("Readable")));
        EXPECT_EQ(shownPoints(), 72); // the largest size a message shows at
        checkStep("the quick message in a large font read");
    }
    endWalk();
}

// A line in a call of a mebibyte of overrides then isolate closers, from the program of a member who
// calls her; then one of thousands of isolates left open, longer than a line of the transcript keeps.
TEST_P(OutsideTexts, AnInCallLineOfClosersShowsInTime) {
    ASSERT_NO_FATAL_FAILURE(logAliceIn({{QStringLiteral("autoAcceptCalls %1").arg(kAlice.login), true}}));
    ProgramDriver &program = alice();
    ASSERT_TRUE(
        succeeded(program.trigger(QStringLiteral("showVideoChat:"), kMain, QStringLiteral("VideoChat"))));
    // Hosty's program hosts the call from a base port of its own and invites Alice, through the presence
    // server, from its place on the service.
    const quint16 basePort = testports::freeBasePort(QHostAddress(QHostAddress::LocalHost));
    ASSERT_NE(basePort, 0);
    QTemporaryDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    CallPeer hosty({"--user-id", QString::number(kHosty.userID), "--name", kHosty.displayName, "--base-port",
                    QString::number(basePort), "--invite",
                    QStringLiteral("%1:%2:%3:0").arg(kAlice.userID).arg(kAlice.displayName, kAlice.address)},
                   environment);
    ASSERT_TRUE(hosty.waitFor(QStringLiteral("READY"))) << hosty.lines.join(u'\n').toStdString();
    BarePal hostyOnline;
    ASSERT_TRUE(hostyOnline.logIn(*standIn_, kHosty));
    hostyOnline.invite(kAlice.userID, kHosty.displayName, basePort);
    ASSERT_TRUE(hosty.waitForPrefix(
        QStringLiteral("MEMBERS "),
        [&](const QString &members) { return members.startsWith(QString::number(kAlice.userID)); }))
        << hosty.lines.join(u'\n').toStdString() << program.output().right(2000).toStdString();
    const auto transcript = [&] {
        return valueOf(kMain, QStringLiteral("chatTextView"), QStringLiteral("plainText"));
    };
    ASSERT_TRUE(program.waitFor([&] { return !transcript().isEmpty(); }))
        << program.output().right(2000).toStdString();
    startWalk();

    hosty.command(QStringLiteral("say 1:%1 %2:%3 %2:%4 1:%5")
                      .arg(QString::fromLatin1(QByteArray("Turned").toHex()))
                      .arg(kClosedRun)
                      .arg(QString::fromLatin1(kOverride.toUtf8().toHex()),
                           QString::fromLatin1(kIsolateCloser.toUtf8().toHex()),
                           QString::fromLatin1(QByteArray("around").toHex()))
                      .toUtf8()
                      .constData());
    EXPECT_TRUE(program.waitFor([&] { return transcript().contains(QStringLiteral("Turnedaround")); }, 30000))
        << transcript().right(500).toStdString() << program.output().right(2000).toStdString();
    checkStep("a line in the call of a mebibyte of overrides and isolate closers");

    // A line of thousands of isolates left open and more words than a line of the transcript keeps: cut to
    // its room, it closes the isolates it keeps (the walk sees none left open).
    hosty.command(QStringLiteral("say 1:%1 5000:%2 8000:%3")
                      .arg(QString::fromLatin1(QByteArray("Opened").toHex()),
                           QString::fromLatin1(kIsolate.toUtf8().toHex()),
                           QString::fromLatin1(QByteArray("word ").toHex()))
                      .toUtf8()
                      .constData());
    EXPECT_TRUE(program.waitFor([&] { return transcript().contains(QStringLiteral("Opened")); }, 30000))
        << transcript().right(500).toStdString() << program.output().right(2000).toStdString();
    EXPECT_LE(mostOpenersOnALine(transcript()), orvoutils::kMaxDirectionOpeners);
    checkStep("a line in the call of isolates left open, cut");
    endWalk();
}

// Her own texts as another program of hers left them on the service, at their worst, come with her login.
// Where they show (her card, the directory chat's name and her line and row there, her MyPlace's owner
// fields and her line there, the General and Profile panes) they show bounded and clean; the fields where
// she edits them hold them as she typed them, and her program tells the directory and chat servers the
// same: but for control characters, and no longer than each kind keeps.
TEST_P(OutsideTexts, OwnTextsOfTheLoginReplyShowCleanAndGoOutAsTyped) {
    QJsonObject fields;
    for (const auto &[field, text] : kOwnFields)
        fields.insert(QLatin1String(field), text->written());
    ASSERT_TRUE(control({{"cmd", "loginReply"}, {"login", kAlice.login}, {"fields", fields}}));
    ASSERT_NO_FATAL_FAILURE(logAliceIn());
    ProgramDriver &program = alice();
    const QString name = kOwnName.keptShown();
    startWalk();

    // Her card, which the Community tab shows at first.
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showCommunity:"), kMain)));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(kMain, QStringLiteral("miniProfileNameTextField")) == name &&
               valueOf(kMain, QStringLiteral("miniProfileLocationTextField")) == kOwnLocation.keptShown();
    })) << hostiletexts::escaped(valueOf(kMain, QStringLiteral("miniProfileNameTextField"))).toStdString();
    checkStep("her card");

    // The directory chat: her line, her name under the picture, her row.
    ASSERT_NO_FATAL_FAILURE(joinDirectoryChat());
    ASSERT_TRUE(
        succeeded(program.setText(kMain, QStringLiteral("directoryChatEntry"), QStringLiteral("Hello"))));
    ASSERT_TRUE(succeeded(program.pressReturn(kMain, QStringLiteral("directoryChatEntry"))));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(kMain, kTranscript, QStringLiteral("plainText"))
            .contains(name + QStringLiteral(": Hello"));
    })) << hostiletexts::escaped(valueOf(kMain, kTranscript, QStringLiteral("plainText")).right(300))
               .toStdString();
    EXPECT_EQ(valueOf(kMain, QStringLiteral("directoryChatUserName")), name);
    QStringList rows;
    for (const QJsonValue &row : program.rows(kMain, QStringLiteral("directoryChatTable")))
        rows << row.toObject().value("text").toString();
    EXPECT_TRUE(rows.contains(name)) << hostiletexts::escaped(rows.join(u'|')).toStdString();
    checkStep("the directory chat, with her line");

    // What her program told the directory and chat servers of her.
    QJsonObject directoryLogin;
    for (const QJsonObject &line : standIn_->log())
        if (line.value("event") == QLatin1String("directoryLogin") && line.value("userID") == kAlice.userID)
            directoryLogin = line;
    const std::pair<const char *, const Outside *> told[] = {{"displayName", &kOwnName},
                                                             {"email", &kOwnEmail},
                                                             {"location", &kOwnLocation},
                                                             {"comment", &kOwnNote}};
    for (const auto &[field, text] : told)
        EXPECT_EQ(directoryLogin.value(QLatin1String(field)).toString(), text->kept())
            << text->what << " in the directory login: "
            << hostiletexts::escaped(directoryLogin.value(QLatin1String(field)).toString()).toStdString();
    const QString nick = QStringLiteral("RE60_%1").arg(kAlice.userID);
    const auto saidToChat = [&](const QString &start, const QString &end) {
        return standIn_->waitForLog([&](const QJsonObject &line) {
            const QString said = line.value("line").toString();
            return line.value("event") == QLatin1String("member line") && said.startsWith(start) &&
                   said.endsWith(end);
        });
    };
    EXPECT_TRUE(
        saidToChat(QStringLiteral("USER %1 ").arg(kAlice.userID), QLatin1Char(':') + kOwnName.kept()));
    EXPECT_TRUE(saidToChat(QStringLiteral("SET %1 DisplayName ").arg(nick), kOwnName.kept()));
    EXPECT_TRUE(
        saidToChat(QStringLiteral("SET %1 UserInfo ").arg(nick), QLatin1Char(':') + kOwnLocation.kept()));
    for (const QJsonObject &line : standIn_->log()) {
        EXPECT_NE(line.value("event"), QLatin1String("oversized line"));
        if (line.value("event") == QLatin1String("member line")) {
            EXPECT_FALSE(holdsControl(line.value("line").toString()))
                << hostiletexts::escaped(line.value("line").toString(), 200).toStdString();
        }
    }

    // Her MyPlace: its name, her name as its owner's, her line there.
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showMyPlace:"), kMain)));
    ASSERT_TRUE(program.waitFor(
        [&] { return succeeded(program.trigger(QStringLiteral("gotoMyMyPlace:"), kMyPlaceWindow)); }));
    const QString placeName = kOwnPlace.keptShown();
    const auto placeTranscript = [&] {
        return valueOf(kMyPlaceWindow, QStringLiteral("chatTextView"), QStringLiteral("plainText"));
    };
    EXPECT_TRUE(program.waitFor(
        [&] { return placeTranscript().contains(QStringLiteral("You have joined ") + placeName); }, 20000))
        << hostiletexts::escaped(placeTranscript().right(300)).toStdString();
    EXPECT_EQ(valueOf(kMyPlaceWindow, QStringLiteral("ownerNameField")), name);
    EXPECT_TRUE(valueOf(kMyPlaceWindow, QStringLiteral("linkButton")) == placeName ||
                valueOf(kMyPlaceWindow, QStringLiteral("placeNameField")) == placeName);
    ASSERT_TRUE(succeeded(
        program.setText(kMyPlaceWindow, QStringLiteral("chatEntryView"), QStringLiteral("Welcome"))));
    ASSERT_TRUE(succeeded(program.pressReturn(kMyPlaceWindow, QStringLiteral("chatEntryView"))));
    EXPECT_TRUE(program.waitFor([&] {
        return placeTranscript().contains(name + QStringLiteral(": Welcome"));
    })) << hostiletexts::escaped(placeTranscript().right(300)).toStdString();
    EXPECT_EQ(valueOf(kMyPlaceWindow, QStringLiteral("userNameTextField")), name);
    checkStep("her MyPlace, with her line");

    // Preferences: the General pane, then the Profile pane; the fields she edits hold what she typed.
    const QString preferences = QStringLiteral("ModalPreferencesWindow");
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showPreferencesWindow:"), kMain)));
    ASSERT_TRUE(
        program.waitFor([&] { return !valueOf(preferences, QStringLiteral("displayNameField")).isEmpty(); }));
    EXPECT_EQ(valueOf(preferences, QStringLiteral("displayNameField")), kOwnName.kept());
    EXPECT_EQ(valueOf(preferences, QStringLiteral("emailAddressField")), kOwnEmail.kept());
    EXPECT_EQ(valueOf(preferences, QStringLiteral("directoryCommentField")), kOwnNote.kept());
    // (The window holds the Profile pane's comment already.)
    checkStepEditing("the General pane", kOwnAbout.kept());
    ASSERT_TRUE(succeeded(program.click(preferences, QStringLiteral("Profile"))));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(preferences, QStringLiteral("commentView"), QStringLiteral("plainText")) ==
               kOwnAbout.kept();
    })) << hostiletexts::escaped(valueOf(preferences, QStringLiteral("commentView"),
                                         QStringLiteral("plainText")))
               .toStdString();
    EXPECT_EQ(valueOf(preferences, QStringLiteral("homepageField")), kOwnHomepage.kept());
    checkStepEditing("the Profile pane", kOwnAbout.kept());
    EXPECT_TRUE(succeeded(program.click(preferences, QStringLiteral("cancelButton"))));
    endWalk();
}

INSTANTIATE_TEST_SUITE_P(Fonts, OutsideTexts, testing::Values(Look{"DesktopFont", 0}, Look{"At13Points", 13}),
                         [](const testing::TestParamInfo<Look> &look) {
                             return std::string(look.param.name);
                         });
