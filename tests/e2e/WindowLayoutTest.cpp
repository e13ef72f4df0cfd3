// The real program as a new member first meets it, on a 1024×768 screen with a window manager, in a
// light and a dark palette, each at the desktop's font and at an application font of 13 points: every
// window opens inside the screen (in its middle when nothing else placed it, the first time and the next),
// shows each of its texts whole at its first size, and lets the member reach each of its controls (scrolled
// to where a pane scrolls), each pane of the main and preferences windows and each view of the member
// list included. Pictures of the windows are kept with the screenshots.
#include "support/DriverChecks.h"
#include "support/EventWait.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"
#include "support/TextContrast.h"
#include "support/WindowManagerDisplay.h"

#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
const QString kMainWindow = kAlice.mainWindow();
const QSize kScreen(1024, 768);
// How far from the screen's middle a centred window may sit: the window manager's frame is only guessed
// for the first window of a program.
constexpr int kCentreSlack = 16;
constexpr int kConnectivityTestMs = 40000;

struct Look {
    const char *name;
    const char *palette; // ORVO_TEST_PALETTE
    int fontPoints;      // ORVO_TEST_FONT_POINTS; 0: the desktop's
};

QRect rectOf(const QJsonObject &read) {
    const QJsonObject g = read.value(QLatin1String("geometry")).toObject();
    return {g.value("x").toInt(), g.value("y").toInt(), g.value("width").toInt(), g.value("height").toInt()};
}

// Whether text shows in the area: what differs most from its commonest colour (its background) stands
// out as text does.
bool showsText(const QImage &picture, const QRect &area) {
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y)];
    if (counts.isEmpty()) return false;
    const QRgb background =
        std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(), [](auto a, auto b) {
            return a.second < b.second;
        })->first;
    return textcontrast::strongest(picture, inside, QColor(background)) >= 3.0;
}

class WindowLayout : public testing::TestWithParam<Look> {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.start()) << display.diagnostics().toStdString();
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})});
        ASSERT_TRUE(standIn->start(true)) << standIn->diagnostics().toStdString();
        // A first start: the first-run assistant comes before the login window.
        ProgramDriver::Options options = MemberSession::optionsFor(kAlice, *standIn);
        options.defaults.remove(QStringLiteral("firstTimeSetup"));
        options.environment.insert(QStringLiteral("DISPLAY"), display.display());
        options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        options.environment.insert(QStringLiteral("ORVO_TEST_PALETTE"), QLatin1String(GetParam().palette));
        options.environment.insert(QStringLiteral("ORVO_TEST_FONT_POINTS"),
                                   QString::number(GetParam().fontPoints));
        session = std::make_unique<MemberSession>(kAlice, options);
        program = &session->program();
        ASSERT_TRUE(session->start());
    }

    QString windowID(const QString &title) {
        QStringList found;
        program->waitFor([&] { return (found = display.windowsNamed(title)).size() == 1; }, kEventWaitMs);
        return found.size() == 1 ? found.first() : QString();
    }

    // The window (by title) lies inside the screen with its frame, in its middle when centred; each of
    // its texts shows whole, and the named text shows in its picture.
    void expectWhole(const QString &title, const QString &shownText, bool centred, const QString &view = {}) {
        SCOPED_TRACE(title.toStdString());
        const QString id = windowID(title);
        ASSERT_FALSE(id.isEmpty()) << "no window " << title.toStdString();
        QRect frame;
        const auto offMiddle = [&] { return frame.center() - display.screen().center(); };
        const auto placed = [&] {
            return display.screen().contains(frame) &&
                   (!centred ||
                    (std::abs(offMiddle().x()) <= kCentreSlack && std::abs(offMiddle().y()) <= kCentreSlack));
        };
        // The window manager frames a window a moment after it maps, and a busy machine may show it
        // framed before the window has taken its place: what counts is where it settles.
        program->waitFor(
            [&] {
                frame = display.frameGeometry(id);
                return frame != display.geometry(id) && placed();
            },
            kEventWaitMs);
        EXPECT_TRUE(display.screen().contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        if (centred) {
            const QPoint off = offMiddle();
            EXPECT_TRUE(std::abs(off.x()) <= kCentreSlack && std::abs(off.y()) <= kCentreSlack)
                << "off the middle by " << off.x() << "," << off.y() << " at " << frame.x() << ","
                << frame.y() << " " << frame.width() << "x" << frame.height();
        }
        expectReachable(title, display.geometry(id));
        const QJsonObject clipped = program->send({{"cmd", "clippedTexts"}, {"window", title}});
        ASSERT_TRUE(succeeded(clipped)) << clipped.value("error").toString().toStdString();
        EXPECT_EQ(clipped.value("texts").toArray(), QJsonArray())
            << QJsonDocument(clipped.value("texts").toArray()).toJson().toStdString();

        const QString path =
            screenshotPath(QStringLiteral("%1-%2-%3%4.png")
                               .arg(QLatin1String(GetParam().name),
                                    QString(title).replace(QLatin1Char(' '), QLatin1Char('-')), shownText,
                                    view.isEmpty() ? QString() : QLatin1Char('-') + view));
        const QRect text = rectOf(program->read(title, shownText, QStringLiteral("objectName")));
        // Views that fade in show their text once the fade is through.
        EXPECT_TRUE(program->waitFor(
            [&] {
                return succeeded(program->screenshot(title, path)) &&
                       showsText(QImage(path).convertToFormat(QImage::Format_RGB32), text);
            },
            kEventWaitMs))
            << shownText.toStdString() << " in " << path.toStdString();
    }

    // Each control of the window can be reached: once scrolled to, its middle lies inside the window and
    // the screen, and no view that holds it cuts it off.
    void expectReachable(const QString &title, const QRect &inside) {
        const QJsonObject reply = program->send({{"cmd", "controls"}, {"window", title}});
        ASSERT_TRUE(succeeded(reply)) << reply.value("error").toString().toStdString();
        for (const QJsonValue &value : reply.value("controls").toArray()) {
            const QJsonObject control = value.toObject();
            const QPoint middle =
                inside.topLeft() + QPoint(control.value("x").toInt(), control.value("y").toInt());
            EXPECT_TRUE(control.value("reachable").toBool() && inside.contains(middle) &&
                        display.screen().contains(middle))
                << "cannot reach " << QJsonDocument(control).toJson(QJsonDocument::Compact).toStdString()
                << " at " << middle.x() << "," << middle.y() << " in " << inside.x() << "," << inside.y()
                << " " << inside.width() << "x" << inside.height();
        }
    }

    bool pressKeys(const QString &title, const QString &keys) {
        const QString id = windowID(title);
        if (id.isEmpty()) return false;
        // On a busy display the keys can beat the activation: pressed again while the window stays.
        for (int attempt = 0; attempt < 3; ++attempt) {
            display.run(QStringLiteral("xdotool"),
                        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id,
                         QStringLiteral("key"), keys});
            if (program->waitFor([&] { return !program->hasWindow(title); }, 5000)) return true;
        }
        return false;
    }

    WindowManagerDisplay display{kScreen};
    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> session;
    ProgramDriver *program = nullptr;
};

} // namespace

TEST_P(WindowLayout, EveryWindowOpensOnTheScreenWithItsTextsWhole) {
    // The first-run assistant and its connectivity test, then the login window.
    const QString assistant = QStringLiteral("Orvo VideoChat Setup");
    ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(assistant); }))
        << program->output().toStdString();
    expectWhole(assistant, QStringLiteral("titleTextField"), true);
    ASSERT_TRUE(succeeded(program->click(assistant, QStringLiteral("nextButton"))));
    ASSERT_TRUE(program->waitFor(
        [&] { return program->read(assistant, QStringLiteral("finishButton")).value("enabled").toBool(); },
        kConnectivityTestMs));
    ASSERT_TRUE(succeeded(program->click(assistant, QStringLiteral("finishButton"))));
    ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(MemberSession::kLoginWindow); }));
    expectWhole(MemberSession::kLoginWindow, QStringLiteral("loginButton"), true);

    // The new-account assistant and the about box, from the login window.
    ASSERT_TRUE(program->waitFor([&] {
        return program->read(MemberSession::kLoginWindow, QStringLiteral("newAccountButton"))
            .value("enabled")
            .toBool();
    }));
    ASSERT_TRUE(succeeded(program->click(MemberSession::kLoginWindow, QStringLiteral("newAccountButton"))));
    const QString newAccount = QStringLiteral("New Account");
    ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(newAccount); }));
    expectWhole(newAccount, QStringLiteral("nextButton"), true);
    ASSERT_TRUE(
        succeeded(program->click(QStringLiteral("CreateAccountWindow"), QStringLiteral("cancelButton"))));
    ASSERT_TRUE(program->waitFor([&] { return !program->hasWindow(newAccount); }));
    const QString about = QStringLiteral("About Orvo VideoChat");
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("showAboutWindow:"), MemberSession::kLoginWindow)));
    ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(about); }));
    expectWhole(about, QStringLiteral("appVersionTextField"), true);
    EXPECT_TRUE(pressKeys(about, QStringLiteral("ctrl+w")));
    // Opened again, it opens in the middle again.
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("showAboutWindow:"), MemberSession::kLoginWindow)));
    ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(about); }));
    expectWhole(about, QStringLiteral("appVersionTextField"), true);
    EXPECT_TRUE(pressKeys(about, QStringLiteral("ctrl+w")));

    // The main window opens where the login window was, inside the screen; each tab reads whole.
    ASSERT_TRUE(session->logInTypingThePassword());
    const struct {
        const char *action, *shownText;
    } tabs[] = {{"showQuickMessages:", "detachButton"},
                {"showVideoChat:", "zoomButton"},
                {"showCommunity:", "homeButton"}};
    for (const auto &tab : tabs) {
        SCOPED_TRACE(tab.action);
        ASSERT_TRUE(succeeded(program->trigger(QLatin1String(tab.action), kMainWindow)));
        expectWhole(kMainWindow, QLatin1String(tab.shownText), false);
    }

    // The member list in each of its views, with the member's own card beside it.
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("showCommunity:"), kMainWindow)));
    ASSERT_TRUE(program->waitFor([&] {
        return program->read(kMainWindow, QStringLiteral("miniProfileGenderAgeTextField"))
            .value("value")
            .toString()
            .endsWith(QLatin1String("years old"));
    }));
    for (const char *view : {"listStyleButton", "detailedStyleButton", "galleryStyleButton"}) {
        SCOPED_TRACE(view);
        ASSERT_TRUE(succeeded(program->click(kMainWindow, QLatin1String(view))));
        expectWhole(kMainWindow, QStringLiteral("miniProfileGenderAgeTextField"), false, QLatin1String(view));
    }

    // A message from a pal, picked: the viewer with its rating row.
    const std::unique_ptr<MemberSession> brian = MemberSession::started(kBrian, *standIn);
    ASSERT_TRUE(brian->logInTypingThePassword());
    ASSERT_TRUE(succeeded(brian->program().send({{"cmd", "sendQuickMessage"},
                                                 {"userID", kAlice.userID},
                                                 {"name", kAlice.displayName},
                                                 {"subject", "Hello"},
                                                 {"body", "A line to read"}})));
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("showQuickMessages:"), kMainWindow)));
    ASSERT_TRUE(program->waitFor(
        [&] { return !program->rows(kMainWindow, QStringLiteral("inboxTable")).isEmpty(); }, 30000));
    ASSERT_TRUE(succeeded(program->select(kMainWindow, QStringLiteral("inboxTable"), kBrian.displayName)));
    ASSERT_TRUE(program->waitFor(
        [&] { return succeeded(program->read(kMainWindow, QStringLiteral("ratingTitle"))); }));
    expectWhole(kMainWindow, QStringLiteral("ratingTitle"), false);
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("showCommunity:"), kMainWindow)));

    // Joining the directory's chat leaves the member list half the height.
    ASSERT_TRUE(succeeded(program->click(kMainWindow, QStringLiteral("joinChatButton"))));
    ASSERT_TRUE(program->waitFor(
        [&] {
            return program->read(kMainWindow, QStringLiteral("directoryChatStatus"))
                .value("value")
                .toString()
                .startsWith(QLatin1String("Chatting in"));
        },
        20000))
        << standIn->logText().toStdString();
    expectWhole(kMainWindow, QStringLiteral("directoryChatStatus"), false);
    const QRect split =
        rectOf(program->read(kMainWindow, QStringLiteral("splitView"), QStringLiteral("objectName")));
    const QRect members =
        rectOf(program->read(kMainWindow, QStringLiteral("directoryTabView"), QStringLiteral("objectName")));
    EXPECT_GE(members.height(), split.height() / 2 - 8) << members.height() << " of " << split.height();

    // Each preferences pane.
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("showPreferencesWindow:"), kMainWindow)));
    ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(QStringLiteral("General")); }));
    for (const char *pane : {"General", "Profile", "Video", "Audio", "Messaging", "VideoChat", "Overlays",
                             "Sounds", "Refuse List", "Networking"}) {
        ASSERT_TRUE(succeeded(program->click(QStringLiteral("ModalPreferencesWindow"), QLatin1String(pane))))
            << pane;
        ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(QLatin1String(pane)); })) << pane;
        expectWhole(QLatin1String(pane), QStringLiteral("saveButton"), false);
    }
    ASSERT_TRUE(
        succeeded(program->click(QStringLiteral("ModalPreferencesWindow"), QStringLiteral("cancelButton"))));

    // A member's profile opens in the middle, and closes with Escape, with Ctrl+W and from the Window menu.
    const QString profile = QStringLiteral("Profile - %1").arg(kBrian.displayName);
    const auto openProfile = [&] {
        return succeeded(program->select(kMainWindow, QStringLiteral("palsListView"), kBrian.displayName)) &&
               succeeded(program->trigger(QStringLiteral("showFullProfile:"), kMainWindow)) &&
               program->waitFor([&] { return program->hasWindow(profile); });
    };
    ASSERT_TRUE(openProfile());
    expectWhole(profile, QStringLiteral("nameTextField"), true);
    EXPECT_TRUE(pressKeys(profile, QStringLiteral("Escape")));
    ASSERT_TRUE(openProfile());
    EXPECT_TRUE(pressKeys(profile, QStringLiteral("ctrl+w")));
    ASSERT_TRUE(openProfile());
    EXPECT_TRUE(succeeded(
        program->send({{"cmd", "menu"}, {"window", profile}, {"menu", "Window"}, {"item", "Close Window"}})));
    EXPECT_TRUE(program->waitFor([&] { return !program->hasWindow(profile); }));

    // The network diagnostic and Setup Pals open in the middle.
    const QString diagnostic = QStringLiteral("Network Diagnostic");
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("showNetworkDiagnosticWindow:"), kMainWindow)));
    ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(diagnostic); }));
    expectWhole(diagnostic, QStringLiteral("networkStart"), true);
    EXPECT_TRUE(pressKeys(diagnostic, QStringLiteral("ctrl+w")));
    const QString setupPals = QStringLiteral("Setup Pals");
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("setupPals:"), kMainWindow)));
    ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(setupPals); }));
    expectWhole(setupPals, QStringLiteral("addPalButton"), true);
    EXPECT_TRUE(pressKeys(setupPals, QStringLiteral("ctrl+w")));
}

INSTANTIATE_TEST_SUITE_P(Looks, WindowLayout,
                         testing::Values(Look{"Light", "", 0}, Look{"Dark", "dark", 0},
                                         Look{"LightAt13Points", "", 13}, Look{"DarkAt13Points", "dark", 13}),
                         [](const testing::TestParamInfo<Look> &look) {
                             return std::string(look.param.name);
                         });
