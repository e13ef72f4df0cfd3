// Looks as a desktop's theme tool sets them (the application's palette, at 13 points), on a freshly
// started program driven with the window system's own pointer and keyboard: two dark ones, one whose tab
// panes are painted as its window and one whose panes are lighter than its window; a mid-grey one, on
// which neither white nor black stands out much; and the light look the program gets with no theme. In a
// Chat Room, a MyPlace and the directory chat, the entry turns white once the room is joined (pink for a
// private message), and what the member types there is drawn in a colour that reads on it; links and the
// fixed colours of texts (status lines, a private message's receiver, ratings, the marks and hints of the
// New Account assistant and its steps) read on what is painted behind them, in tab panes, boxes and
// windows alike.
#include "support/RealInputMembers.h"
#include "support/TextContrast.h"
#include "ui/BulletStepsView.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const QString kChatRoom = QStringLiteral("Chat Room");
const QString kMyPlace = QStringLiteral("MyPlace");

struct Look {
    const char *name;
    const char *palette; // ORVO_TEST_PALETTE: a named look, a scheme's colours, or none
    QColor window;       // its windows' background
};

// The "dusk" scheme a desktop's theme tool ships: its active and inactive colours, then its disabled ones,
// each in the palette roles' order. Window, base and buttons are one mid grey.
const char kDusk[] =
    "#ff000000, #ff7f7f7f, #ffffffff, #ffcbc7c4, #ff7f7f7f, #ffb8b5b2, #ff000000, #ffffffff, #ff000000, "
    "#ff7f7f7f, #ff7f7f7f, #ff707070, #ff308cc6, #ffffffff, #ff0000ff, #ffff00ff, #ff7f7f7f, #ff000000, "
    "#ff7f7f7f, #ff000000, #80000000;"
    "#ffbebebe, #ff7f7f7f, #ffffffff, #ffcbc7c4, #ff7f7f7f, #ffb8b5b2, #ffbebebe, #ffffffff, #ffbebebe, "
    "#ff7f7f7f, #ff7f7f7f, #ffb1aeab, #ff7f7f7f, #ffffffff, #ff0000ff, #ffff00ff, #ff7f7f7f, #ff000000, "
    "#ff7f7f7f, #ff000000, #80000000";

const E2EMember &kBrian = e2emembers::brian;
const QString kNewAccount = QStringLiteral("CreateAccountWindow");
const QColor kWhite(Qt::white);
const QColor kPrivatePink = QColor::fromRgbF(1.0f, 0.8f, 0.8f);
// Where a step's title starts, right of its bullet.
constexpr int kStepTitleIndent = 20;
constexpr double kStepsApartContrast = 3.0;

class DarkLook : public RealInputMembers, public testing::WithParamInterface<Look> {
protected:
    void SetUp() override {
        drivenEnvironment.insert(QStringLiteral("ORVO_TEST_PALETTE"), QLatin1String(GetParam().palette));
        drivenEnvironment.insert(QStringLiteral("ORVO_TEST_FONT_POINTS"), QStringLiteral("13"));
    }

    QString value(const QString &window, const QString &widget, const QString &property = {}) {
        return driven->read(window, widget, property).value("value").toString();
    }

    // Types into the entry with the keyboard, after a click into it, and judges the entry's own picture:
    // its background is the one the room gives it, and the typed text stands out from it as text must
    // (the strongest pixels at least 4.5:1, enough of them for a line of letters, not only a cursor).
    testing::AssertionResult typedTextReads(const QString &window, const QString &entry, const QColor &base,
                                            const QString &typed) {
        if (auto clicked = input->click(window, entry); !clicked) return clicked;
        if (auto pressed = input->type(typed); !pressed) return pressed;
        if (!driven->waitFor([&] { return value(window, entry).endsWith(typed); }))
            return testing::AssertionFailure()
                   << "the entry holds \"" << value(window, entry).toStdString() << "\", not what was typed";
        const QString path = pictures.filePath(QStringLiteral("dark-entry-%1.png").arg(++shots));
        const QJsonObject shot =
            driven->send({{"cmd", "screenshot"}, {"window", window}, {"widget", entry}, {"path", path}});
        if (!succeeded(shot))
            return testing::AssertionFailure() << shot.value("error").toString().toStdString();
        const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
        // Inside the frame, which is no text.
        const QRect inside = picture.rect().adjusted(4, 4, -4, -4);
        const QColor drawnBase = textcontrast::commonest(picture, inside);
        if (readablecolors::contrastRatio(drawnBase, base) > 1.05)
            return testing::AssertionFailure()
                   << "the entry's background is " << drawnBase.name().toStdString() << ", not "
                   << base.name().toStdString() << " (" << path.toStdString() << ")";
        int strong = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                strong += readablecolors::contrastRatio(picture.pixelColor(x, y), drawnBase) >=
                          readablecolors::kMinimumContrast;
        const double strongest = textcontrast::strongest(picture, inside, drawnBase);
        if (strongest < readablecolors::kMinimumContrast || strong < 60)
            return testing::AssertionFailure()
                   << "the typed text hardly shows on " << drawnBase.name().toStdString() << ": strongest "
                   << strongest << ":1, " << strong << " pixels of text (" << path.toStdString() << ")";
        return testing::AssertionSuccess();
    }

    // The text of the widget, as the window draws it, reads on what is painted behind it: every colour of
    // text in the widget's area (links, fixed colours, the palette's own) stands out from the commonest
    // colour there as text under 18 points must. The background found is kept in backgrounds. Only the
    // part of the widget given (a rectangle of the screen, such as a table's row) where one is.
    testing::AssertionResult readsOnWhatIsBehind(const QString &window, const QString &widget,
                                                 const QRect &part = {}) {
        const QJsonObject read = driven->read(window, widget, QStringLiteral("objectName"));
        if (!succeeded(read))
            return testing::AssertionFailure() << read.value("error").toString().toStdString();
        const QJsonObject g = read.value("geometry").toObject();
        QRect area(g.value("x").toInt(), g.value("y").toInt(), g.value("width").toInt(),
                   g.value("height").toInt());
        if (!part.isEmpty()) {
            const QRect onScreen = input->locate({{"window", window}, {"widget", widget}});
            if (onScreen.isEmpty())
                return testing::AssertionFailure() << "cannot find " << widget.toStdString();
            area = part.translated(area.topLeft() - onScreen.topLeft()).intersected(area);
        }
        const QString path = pictures.filePath(
            QStringLiteral("%1-%2-%3.png").arg(QLatin1String(GetParam().name), widget).arg(++shots));
        if (const QJsonObject shot = driven->screenshot(window, path); !succeeded(shot))
            return testing::AssertionFailure() << shot.value("error").toString().toStdString();
        const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
        const QColor background = textcontrast::commonest(picture, area);
        backgrounds << background;
        const QList<textcontrast::Ink> inks = textcontrast::inks(picture, area, background);
        if (inks.isEmpty())
            return testing::AssertionFailure()
                   << "no text drawn in " << widget.toStdString() << " (" << path.toStdString() << ")";
        for (const textcontrast::Ink &ink : inks)
            if (const double contrast = readablecolors::contrastRatio(ink.color, background);
                contrast < readablecolors::kMinimumContrast)
                return testing::AssertionFailure()
                       << widget.toStdString() << ": " << ink.color.name().toStdString() << " on "
                       << background.name().toStdString() << " is " << contrast << ":1 (" << ink.pixels
                       << " pixels, " << path.toStdString() << ")";
        return testing::AssertionSuccess();
    }

    // The New Account assistant's step list, from a picture of its window: the current step's title is
    // white, every title reads on the box behind the list, and the current one stands apart from each of
    // the others as much as text told apart by its colour alone must (3:1). Each title's colour is its
    // strongest ink right of the bullets, in the rows the list shows whole.
    testing::AssertionResult stepsReadApart(int current) {
        const QString widget = QStringLiteral("bulletStepsView");
        const QJsonObject read = driven->read(kNewAccount, widget, QStringLiteral("objectName"));
        if (!succeeded(read))
            return testing::AssertionFailure() << read.value("error").toString().toStdString();
        const QJsonObject g = read.value("geometry").toObject();
        const QRect list(g.value("x").toInt(), g.value("y").toInt(), g.value("width").toInt(),
                         g.value("height").toInt());
        const QString path = pictures.filePath(
            QStringLiteral("%1-steps-%2.png").arg(QLatin1String(GetParam().name)).arg(++shots));
        if (const QJsonObject shot = driven->screenshot(kNewAccount, path); !succeeded(shot))
            return testing::AssertionFailure() << shot.value("error").toString().toStdString();
        const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
        const QColor box = textcontrast::commonest(picture, list);
        QList<QColor> titles;
        for (int top = list.top(); top + BulletStepsView::kRowHeight <= list.bottom() + 1;
             top += BulletStepsView::kRowHeight) {
            const QRect title(list.left() + kStepTitleIndent, top, list.width() - kStepTitleIndent,
                              BulletStepsView::kRowHeight);
            const QList<textcontrast::Ink> inks = textcontrast::inks(picture, title, box);
            if (inks.isEmpty()) break; // past the last step
            titles << inks.first().color;
        }
        if (titles.size() <= current)
            return testing::AssertionFailure()
                   << titles.size() << " step titles found on " << box.name().toStdString() << " ("
                   << path.toStdString() << ")";
        std::string found;
        for (const QColor &title : std::as_const(titles))
            found += " " + title.name().toStdString() + " " +
                     std::to_string(readablecolors::contrastRatio(title, box)) + ":1";
        const auto failure = [&] {
            return testing::AssertionFailure()
                   << "on " << box.name().toStdString() << ":" << found << " (" << path.toStdString() << ")";
        };
        if (titles.at(current) != kWhite) return failure() << ": the current title is not white";
        for (int row = 0; row < titles.size(); ++row) {
            if (readablecolors::contrastRatio(titles.at(row), box) < readablecolors::kMinimumContrast)
                return failure() << ": step " << row << " hardly reads";
            if (row != current &&
                readablecolors::contrastRatio(titles.at(row), titles.at(current)) < kStepsApartContrast)
                return failure() << ": step " << row << " is hardly apart from the current one";
        }
        return testing::AssertionSuccess();
    }

    QList<QColor> backgrounds;
    // Pictures kept with the screenshots when the suite keeps them.
    QTemporaryDir scratch;
    QDir pictures{qEnvironmentVariable("ORVO_SCREENSHOT_DIR", scratch.path())};
    int shots = 0;
};

} // namespace

TEST_P(DarkLook, TheChatEntryDrawsWhatIsTypedReadablyInEveryKindOfRoom) {
    ASSERT_NO_FATAL_FAILURE(startMembers({kAlice.onService()}, {&kAlice}));
    ASSERT_TRUE(pictures.mkpath(QStringLiteral(".")));

    // A Chat Room from the Window menu, joined by its name.
    ASSERT_TRUE(input->chooseFromMenu(main, QStringLiteral("Window"), kChatRoom));
    ASSERT_TRUE(input->waitUntilActive(kChatRoom));
    ASSERT_TRUE(input->click(kChatRoom, QStringLiteral("roomNameField")));
    ASSERT_TRUE(input->type(QStringLiteral("Lounge")));
    ASSERT_TRUE(input->click(kChatRoom, QStringLiteral("joinLeaveButton")));
    ASSERT_TRUE(driven->waitFor(
        [&] {
            return value(kChatRoom, QStringLiteral("chatTextView"), QStringLiteral("plainText"))
                .contains("You have joined");
        },
        20000))
        << driven->output().toStdString();
    EXPECT_TRUE(
        typedTextReads(kChatRoom, QStringLiteral("chatEntryView"), kWhite, QStringLiteral("hello room")));
    // A private message to the member picked among the participants turns the entry pink.
    ASSERT_TRUE(input->clickRow(kChatRoom, QStringLiteral("tableView"), kAlice.displayName));
    ASSERT_TRUE(
        input->chooseFromMenu(kChatRoom, QStringLiteral("Pals"), QStringLiteral("Send Private Message")));
    EXPECT_TRUE(
        typedTextReads(kChatRoom, QStringLiteral("chatEntryView"), kPrivatePink, QStringLiteral(" psst")));
    // The status lines (connecting, joined), inside the transcript's frame, and the receiver's row, red
    // once a click below the rows leaves it unselected.
    const QRect transcript = input->locate({{"window", kChatRoom}, {"widget", "chatTextView"}});
    ASSERT_FALSE(transcript.isEmpty());
    EXPECT_TRUE(
        readsOnWhatIsBehind(kChatRoom, QStringLiteral("chatTextView"), transcript.adjusted(4, 4, -4, -4)));
    const QRect table = input->locate({{"window", kChatRoom}, {"widget", "tableView"}});
    ASSERT_FALSE(table.isEmpty());
    ASSERT_TRUE(input->clickAt(QPoint(table.center().x(), table.top() + table.height() * 3 / 4)));
    ASSERT_TRUE(driven->waitFor([&] {
        const QJsonArray rows = driven->rows(kChatRoom, QStringLiteral("tableView"));
        return !rows.isEmpty() && std::none_of(rows.begin(), rows.end(), [](const QJsonValue &row) {
            return row.toObject().value("selected").toBool();
        });
    }));
    const QRect receiver =
        input->locate({{"window", kChatRoom}, {"view", "tableView"}, {"row", kAlice.displayName}});
    ASSERT_FALSE(receiver.isEmpty());
    EXPECT_TRUE(readsOnWhatIsBehind(kChatRoom, QStringLiteral("tableView"), receiver.adjusted(1, 1, -1, -1)));

    // The member's own MyPlace.
    ASSERT_TRUE(input->activate(main));
    ASSERT_TRUE(input->chooseFromMenu(main, QStringLiteral("Window"), kMyPlace));
    ASSERT_TRUE(input->waitUntilActive(kMyPlace));
    ASSERT_TRUE(succeeded(driven->trigger(QStringLiteral("gotoMyMyPlace:"), kMyPlace)));
    ASSERT_TRUE(driven->waitFor(
        [&] {
            return value(kMyPlace, QStringLiteral("chatTextView"), QStringLiteral("plainText"))
                .contains("You have joined");
        },
        20000))
        << driven->output().toStdString();
    EXPECT_TRUE(
        typedTextReads(kMyPlace, QStringLiteral("chatEntryView"), kWhite, QStringLiteral("hello place")));

    // The directory chat, from the Community tab's Join Chat.
    ASSERT_TRUE(input->activate(main));
    ASSERT_TRUE(input->clickTab(main, QStringLiteral("Community")));
    ASSERT_TRUE(driven->waitFor([&] { return enabled(QStringLiteral("joinChatButton")); }, 20000))
        << driven->output().toStdString();
    ASSERT_TRUE(input->click(main, QStringLiteral("joinChatButton")));
    ASSERT_TRUE(driven->waitFor(
        [&] { return value(main, QStringLiteral("directoryChatStatus")).startsWith("Chatting in "); }, 20000))
        << value(main, QStringLiteral("directoryChatAccess")).toStdString() << driven->output().toStdString();
    EXPECT_TRUE(typedTextReads(main, QStringLiteral("directoryChatEntry"), kWhite,
                               QStringLiteral("hello directory")));
    EXPECT_TRUE(driven->quit());
}

// Brian, no pal of Alice's, sends her a message: her Quick Messages pane offers to add him and to refuse
// him by links; the Community pane and her card show her interests as links; Brian's profile shows his,
// with the date he joined and his rating in green, as her own rating shows in the main window; the login
// window links to a forgotten password. Each reads on what is painted behind it.
TEST_P(DarkLook, LinksAndFixedTextColoursReadOnWhatIsPaintedBehindThem) {
    ASSERT_NO_FATAL_FAILURE(startMembers({kAlice.onService(), kBrian.onService()}, {&kAlice, &kBrian}));
    ASSERT_TRUE(pictures.mkpath(QStringLiteral(".")));
    for (const E2EMember *member : {&kAlice, &kBrian})
        ASSERT_TRUE(standIn->control({{"cmd", "rate"}, {"login", member->login}, {"positive", 12}}));
    ASSERT_TRUE(driven->waitFor([&] { return text(QStringLiteral("positiveRatingTextField")) == "12"; }))
        << text(QStringLiteral("positiveRatingTextField")).toStdString();
    for (const QString &widget : {QStringLiteral("positiveRatingTextField"), QStringLiteral("myRatingsLink")})
        EXPECT_TRUE(readsOnWhatIsBehind(main, widget));

    const QJsonObject sent = program(1).send({{"cmd", "sendQuickMessage"},
                                              {"userID", kAlice.userID},
                                              {"name", kAlice.displayName},
                                              {"subject", "Colours"},
                                              {"body", "Can you read this?"}});
    ASSERT_TRUE(succeeded(sent)) << sent.value("error").toString().toStdString();
    ASSERT_TRUE(input->clickTab(main, QStringLiteral("Quick Messages")));
    ASSERT_TRUE(driven->waitFor([&] { return hasRow(QStringLiteral("inboxTable"), kBrian.displayName); }));
    ASSERT_TRUE(input->clickRow(main, QStringLiteral("inboxTable"), kBrian.displayName));
    for (const QString &link : {QStringLiteral("addPalLink"), QStringLiteral("refuseLink")}) {
        ASSERT_TRUE(driven->waitFor([&] {
            return driven->read(main, link, "visible").value("value").toBool();
        })) << link.toStdString();
        EXPECT_TRUE(readsOnWhatIsBehind(main, link));
    }

    // Brian's profile, from the pane's toolbar.
    ASSERT_TRUE(input->click(main, QStringLiteral("viewProfileButton")));
    ASSERT_TRUE(driven->waitFor([&] {
        return driven->hasWindow(profileWindow(kBrian)) &&
               driven
                   ->read(profileWindow(kBrian), QStringLiteral("interestsView"), QStringLiteral("plainText"))
                   .value("value")
                   .toString()
                   .contains("Music") &&
               !text(QStringLiteral("memberSinceTextField"), profileWindow(kBrian)).isEmpty();
    })) << driven->output().toStdString();
    for (const QString &widget : {QStringLiteral("interestsView"), QStringLiteral("memberSinceTextField"),
                                  QStringLiteral("positiveRatingTextField")})
        EXPECT_TRUE(readsOnWhatIsBehind(profileWindow(kBrian), widget));
    closeAllBut(main);
    ASSERT_TRUE(input->activate(main));

    ASSERT_TRUE(input->clickTab(main, QStringLiteral("Community")));
    for (const QString &view :
         {QStringLiteral("interestsWebView"), QStringLiteral("miniProfileInterestsView")}) {
        ASSERT_TRUE(driven->waitFor([&] {
            return driven->read(main, view, QStringLiteral("plainText"))
                .value("value")
                .toString()
                .contains("Music");
        })) << view.toStdString();
        EXPECT_TRUE(readsOnWhatIsBehind(main, view));
    }

    ASSERT_TRUE(succeeded(driven->trigger(QStringLiteral("logOut:"), main)));
    ASSERT_TRUE(driven->waitFor([&] { return !driven->messageBoxes().isEmpty(); }));
    ASSERT_TRUE(succeeded(driven->answer(QStringLiteral("Yes"), QStringLiteral("log out"))));
    ASSERT_TRUE(driven->waitFor([&] { return driven->hasWindow(MemberSession::kLoginWindow); }));
    EXPECT_TRUE(readsOnWhatIsBehind(MemberSession::kLoginWindow, QStringLiteral("forgotPasswordButton")));

    // The New Account assistant: the orange marks of the required fields, the red hint under the login
    // name, and the titles of the steps on their blue box.
    ASSERT_TRUE(driven->waitFor(
        [&] { return enabled(QStringLiteral("newAccountButton"), MemberSession::kLoginWindow); }));
    ASSERT_TRUE(input->click(MemberSession::kLoginWindow, QStringLiteral("newAccountButton")));
    ASSERT_TRUE(driven->waitFor([&] {
        return driven->read(kNewAccount, QStringLiteral("loginNameLabel"), "visible").value("value").toBool();
    })) << driven->output().toStdString();
    for (const QString &widget : {QStringLiteral("requiredMark"), QStringLiteral("loginNameLabel"),
                                  QStringLiteral("bulletStepsView")})
        EXPECT_TRUE(readsOnWhatIsBehind(kNewAccount, widget));
    EXPECT_TRUE(stepsReadApart(0)); // the login information

    // The look painted some of them on a pane unlike its window.
    const QColor window = GetParam().window;
    if (QLatin1String(GetParam().palette) == QLatin1String("darker")) {
        EXPECT_TRUE(std::any_of(backgrounds.cbegin(), backgrounds.cend(), [&](const QColor &background) {
            return readablecolors::contrastRatio(background, window) > 1.5;
        }));
    }
    EXPECT_TRUE(driven->quit());
}

INSTANTIATE_TEST_SUITE_P(Looks, DarkLook,
                         testing::Values(Look{"PanesAsWindow", "dark", QColor(53, 53, 53)},
                                         Look{"PanesLighter", "darker", QColor(0x22, 0x20, 0x20)},
                                         Look{"MidGrey", kDusk, QColor(0x7f, 0x7f, 0x7f)},
                                         Look{"Light", "", QColor(0xef, 0xef, 0xef)}),
                         [](const testing::TestParamInfo<Look> &look) {
                             return std::string(look.param.name);
                         });
