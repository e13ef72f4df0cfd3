// The real program on an X display with a window manager, against the stand-in service: the detached
// panes reopen detached at the next login and the self-view window keeps the camera's shape as the window
// manager resizes it; compose windows cascade; a rating the service pushes shows its increase; a pal
// dragged onto another group in Setup Pals moves on the service and in the pals outline; a field refuses
// typed text it cannot hold. Pictures of the windows are kept with the screenshots.
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/RealInput.h"
#include "support/StandInProcess.h"
#include "support/WindowManagerDisplay.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
const QString kMainWindow = kAlice.mainWindow();
const QString kPalsOutline = QStringLiteral("palsListView");

// The window's picture, saved with the screenshots.
QImage screenshot(ProgramDriver &program, const QString &window, const QString &name) {
    const QString path = screenshotPath(name);
    if (!succeeded(program.screenshot(window, path))) return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// How many pixels of the rectangle match.
int countPixels(const QImage &picture, const QRect &area, const std::function<bool(QColor)> &match) {
    int count = 0;
    for (int y = std::max(0, area.top()); y <= std::min(picture.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(picture.width() - 1, area.right()); ++x)
            if (match(picture.pixelColor(x, y))) ++count;
    return count;
}

std::string describe(const QList<QPoint> &points) {
    QStringList parts;
    for (const QPoint &p : points)
        parts << QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
    return parts.join(QStringLiteral(" ")).toStdString();
}

QRect rectOf(const QJsonObject &read) {
    const QJsonObject g = read.value(QLatin1String("geometry")).toObject();
    return QRect(g.value("x").toInt(), g.value("y").toInt(), g.value("width").toInt(),
                 g.value("height").toInt());
}

class ManagedWindows : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.start()) << display.diagnostics().toStdString();
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})});
        ASSERT_TRUE(standIn->start(withChat())) << standIn->diagnostics().toStdString();
        ASSERT_TRUE(MemberSession::savePassword(kAlice));
        ProgramDriver::Options options = MemberSession::optionsFor(kAlice, *standIn);
        options.environment.insert(QStringLiteral("DISPLAY"), display.display());
        options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        session = std::make_unique<MemberSession>(kAlice, options);
        program = &session->program();
        ASSERT_TRUE(session->start());
        ASSERT_TRUE(session->logInWithTheSavedPassword());
    }
    virtual bool withChat() const { return false; }

    // The one window with that title on the display.
    QString windowID(const QString &title) {
        QStringList found;
        program->waitFor([&] { return (found = display.windowsNamed(title)).size() == 1; }, 10000);
        return found.size() == 1 ? found.first() : QString();
    }
    QString palRows(ProgramDriver &on, const QString &window, const QString &outline) {
        QStringList rows;
        for (const QJsonValue &row : on.rows(window, outline))
            rows << row.toObject().value(QLatin1String("text")).toString();
        return rows.join(QLatin1Char('|'));
    }
    QJsonObject rowNamed(const QString &window, const QString &outline, const QString &text) {
        for (const QJsonValue &row : program->rows(window, outline))
            if (row.toObject().value(QLatin1String("text")).toString() == text) return row.toObject();
        return {};
    }

    WindowManagerDisplay display;
    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> session;
    ProgramDriver *program = nullptr;
};

class ManagedChatWindows : public ManagedWindows {
protected:
    bool withChat() const override { return true; }
};

} // namespace

TEST_F(ManagedWindows, DetachedPanesReopenDetachedAtTheNextLogin) {
    for (const char *action : {"detatchQuickMessages:", "detatchVideoChat:", "detatchSelfView:"})
        ASSERT_TRUE(succeeded(program->trigger(QLatin1String(action), kMainWindow))) << action;
    const QString selfViewTitle = kAlice.login;
    for (const QString &title :
         {QStringLiteral("Quick Messages"), QStringLiteral("Video Chat"), selfViewTitle})
        ASSERT_FALSE(windowID(title).isEmpty()) << title.toStdString();
    // Each carries the program's menu bar.
    for (const QString &title :
         {QStringLiteral("Quick Messages"), QStringLiteral("Video Chat"), selfViewTitle})
        EXPECT_TRUE(
            succeeded(program->read(title, QStringLiteral("programMenuBar"), QStringLiteral("objectName"))))
            << title.toStdString();

    // Each window shows its pane: the Quick Messages toolbar, the call pane, the camera's test pattern.
    EXPECT_EQ(program->read(QStringLiteral("Quick Messages"), QStringLiteral("sendMessageButton"))
                  .value("value")
                  .toString(),
              QStringLiteral("Send Message"));
    const QImage messages =
        screenshot(*program, QStringLiteral("Quick Messages"), "DetachedQuickMessages.png");
    const QRect toolbar =
        rectOf(program->read(QStringLiteral("Quick Messages"), QStringLiteral("sendMessageButton")));
    // Greyed while no message is selected: its title is drawn in the palette's disabled text colour.
    EXPECT_GT(countPixels(messages, toolbar, [](QColor c) { return c.lightness() < 200; }), 10)
        << "the button's title is drawn";
    const QImage call = screenshot(*program, QStringLiteral("Video Chat"), "DetachedVideoChat.png");
    ASSERT_FALSE(call.isNull());
    EXPECT_TRUE(succeeded(program->read(QStringLiteral("Video Chat"), QStringLiteral("endCallButton"))));
    QImage selfView;
    EXPECT_TRUE(program->waitFor(
        [&] {
            const QRect frame = rectOf(
                program->read(selfViewTitle, QStringLiteral("videoFrame"), QStringLiteral("objectName")));
            selfView = screenshot(*program, selfViewTitle, "DetachedSelfView.png");
            // The test pattern's red bar, in the band along the top.
            const QRect bar(frame.x(), frame.y() + 5, frame.width(), 10);
            return countPixels(selfView, bar, [](QColor c) { return c.red() > 180 && c.green() < 80; }) > 20;
        },
        15000));

    // The window manager keeps the camera's 4:3 shape: 40 wider is 30 higher.
    const QString selfViewWindow = windowID(selfViewTitle);
    const QRect before = display.geometry(selfViewWindow);
    ASSERT_GT(before.width(), 0);
    display.run(QStringLiteral("xdotool"),
                {QStringLiteral("windowsize"), selfViewWindow, QString::number(before.width() + 40),
                 QString::number(before.height())});
    QRect after;
    EXPECT_TRUE(program->waitFor(
        [&] {
            after = display.geometry(selfViewWindow);
            return after.size() == before.size() + QSize(40, 30);
        },
        10000))
        << before.width() << "x" << before.height() << " became " << after.width() << "x" << after.height();

    // Logging out brings them home; the next login opens them detached again.
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("logOut:"), kMainWindow)));
    ASSERT_TRUE(program->waitFor([&] { return !program->messageBoxes().isEmpty(); }));
    ASSERT_TRUE(succeeded(program->answer(QStringLiteral("Yes"), QStringLiteral("log out"))));
    ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(MemberSession::kLoginWindow); }));
    EXPECT_FALSE(program->hasWindow(QStringLiteral("Quick Messages")));
    ASSERT_TRUE(session->logInWithTheSavedPassword());
    for (const QString &title :
         {QStringLiteral("Quick Messages"), QStringLiteral("Video Chat"), selfViewTitle})
        EXPECT_TRUE(program->waitFor([&] { return program->hasWindow(title); })) << title.toStdString();

    // Closing a pane's window puts it back for good.
    // (openbox closes the active window on Alt+F4; on a busy display the key can beat the activation, so
    // it is pressed again while the window stays.)
    const QString callWindow = windowID(QStringLiteral("Video Chat"));
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
        display.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                callWindow, QStringLiteral("key"), QStringLiteral("alt+F4")});
        closed = program->waitFor([&] { return !program->hasWindow(QStringLiteral("Video Chat")); }, 5000);
    }
    EXPECT_TRUE(closed);
}

TEST_F(ManagedWindows, ComposeWindowsCascade) {
    ASSERT_TRUE(succeeded(program->select(kMainWindow, kPalsOutline, kBrian.displayName)));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("sendQuickMessage:"), kMainWindow,
                                               QStringLiteral("Send Quick Message"))));
    const QString title = QStringLiteral("Quick Message - %1").arg(kBrian.displayName);
    QStringList windows;
    ASSERT_TRUE(program->waitFor([&] { return (windows = display.windowsNamed(title)).size() == 3; }));
    // The window manager places each window a moment after it maps; on a busy machine the last one can
    // still lie where it was mapped when the three are found: what counts is where they settle.
    QList<QPoint> positions;
    const auto cascaded = [&] {
        positions.clear();
        for (const QString &id : windows)
            positions << display.geometry(id).topLeft();
        std::sort(positions.begin(), positions.end(), [](QPoint a, QPoint b) { return a.x() < b.x(); });
        return positions[1] - positions[0] == QPoint(20, 20) && positions[2] - positions[1] == QPoint(20, 20);
    };
    EXPECT_TRUE(program->waitFor(cascaded)) << describe(positions);
}

TEST_F(ManagedWindows, APushedRatingShowsItsIncrease) {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const auto shown = [&](const char *field) {
        return program->read(kMainWindow, QLatin1String(field)).value("value").toString();
    };
    ASSERT_TRUE(standIn->control({{"cmd", "rate"}, {"login", kAlice.login}, {"positive", 999}}));
    EXPECT_TRUE(program->waitFor([&] { return shown("positiveRatingTextField") == QStringLiteral("999"); }));
    ASSERT_TRUE(standIn->control({{"cmd", "rate"}, {"login", kAlice.login}, {"positive", 235}}));
    EXPECT_TRUE(program->waitFor([&] { return shown("ratingChangeTextField") == QStringLiteral("+235"); }))
        << shown("ratingChangeTextField").toStdString();
    EXPECT_EQ(shown("positiveRatingTextField"), locale.toString(1234));

    // The count is drawn in green in the window's top-right corner; the increase fades out.
    const QImage picture = screenshot(*program, kMainWindow, "RatingsOverlay.png");
    const QRect count = rectOf(program->read(kMainWindow, QStringLiteral("positiveRatingTextField")));
    EXPECT_GT(count.x(), picture.width() / 2);
    EXPECT_GT(countPixels(picture, count, [](QColor c) { return c.green() > 90 && c.red() < 60; }), 5);
    EXPECT_TRUE(program->waitFor([&] { return shown("ratingChangeTextField").isEmpty(); }, 8000));
}

TEST_F(ManagedWindows, APalDraggedToAnotherGroupMovesOnTheServiceAndInTheOutline) {
    // Brian is online, so Alice's outline shows him under his group.
    ASSERT_TRUE(MemberSession::savePassword(kBrian));
    MemberSession brian(kBrian, MemberSession::optionsFor(kBrian, *standIn));
    ASSERT_TRUE(brian.start());
    ASSERT_TRUE(brian.logInWithTheSavedPassword());
    ASSERT_TRUE(program->waitFor(
        [&] { return palRows(*program, kMainWindow, kPalsOutline).startsWith("Pals (1)|Brian"); }, 20000))
        << palRows(*program, kMainWindow, kPalsOutline).toStdString();

    // A new group from Setup Pals.
    const QJsonObject opened = program->trigger(QStringLiteral("setupPals:"), kMainWindow);
    ASSERT_TRUE(succeeded(opened)) << opened.value("error").toString().toStdString();
    const QString setup = QStringLiteral("Setup Pals");
    ASSERT_FALSE(windowID(setup).isEmpty());
    ASSERT_TRUE(succeeded(program->click(setup, QStringLiteral("addPalGroupButton"))));
    ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(QStringLiteral("New Pal Group")); }));
    ASSERT_TRUE(succeeded(
        program->setText(QStringLiteral("groupNameSheet"), QStringLiteral("groupNameField"), "Work")));
    ASSERT_TRUE(succeeded(program->click(QStringLiteral("groupNameSheet"), QStringLiteral("acceptButton"))));
    ASSERT_TRUE(program->waitFor([&] {
        return palRows(*program, setup, QStringLiteral("setupListView")) == "Pals|Brian|Work";
    })) << palRows(*program, setup, QStringLiteral("setupListView")).toStdString();

    // The member drags Brian onto "Work".
    const QJsonObject from = rowNamed(setup, QStringLiteral("setupListView"), kBrian.displayName);
    const QJsonObject to = rowNamed(setup, QStringLiteral("setupListView"), QStringLiteral("Work"));
    const int x1 = from.value("screenX").toInt(), y1 = from.value("screenY").toInt();
    const int x2 = to.value("screenX").toInt(), y2 = to.value("screenY").toInt();
    ASSERT_GT(x1, 0);
    ASSERT_GT(x2, 0);
    display.run(QStringLiteral("xdotool"), {"mousemove",
                                            "--sync",
                                            QString::number(x1),
                                            QString::number(y1),
                                            "mousedown",
                                            "1",
                                            "sleep",
                                            "0.3",
                                            "mousemove",
                                            QString::number(x1 + 2),
                                            QString::number(y1 + 12),
                                            "sleep",
                                            "0.3",
                                            "mousemove",
                                            QString::number(x2),
                                            QString::number(y2 - 1),
                                            "sleep",
                                            "0.3",
                                            "mousemove",
                                            QString::number(x2),
                                            QString::number(y2),
                                            "sleep",
                                            "0.5",
                                            "mouseup",
                                            "1"});
    EXPECT_TRUE(standIn->waitForLog([](const QJsonObject &line) {
        const QJsonObject fields = line.value("fields").toObject();
        return line.value("script") == QLatin1String("updatePal") && line.value("returnCode") == 0 &&
               fields.value("lngPalUserID") == QLatin1String("1002") && fields.contains("lngPalGroupID") &&
               fields.value("lngPalGroupID") != fields.value("lngOldPalGroupID");
    })) << standIn->logText().toStdString();
    EXPECT_TRUE(program->waitFor([&] {
        return palRows(*program, setup, QStringLiteral("setupListView")) == "Pals|Work|Brian";
    })) << palRows(*program, setup, QStringLiteral("setupListView")).toStdString();
    EXPECT_TRUE(program->waitFor([&] {
        return palRows(*program, kMainWindow, kPalsOutline).startsWith("Pals (0)|Work (1)|Brian");
    })) << palRows(*program, kMainWindow, kPalsOutline).toStdString();

    const QImage picture = screenshot(*program, setup, "SetupPals.png");
    const QRect list =
        rectOf(program->read(setup, QStringLiteral("setupListView"), QStringLiteral("objectName")));
    EXPECT_GT(countPixels(picture, list, [](QColor c) { return c.lightness() < 80; }), 30)
        << "the rows' names";
}

TEST_F(ManagedChatWindows, ATypedTextTheFieldCannotHoldIsRefused) {
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("showChatRoom:"), kMainWindow)));
    const QString room = QStringLiteral("Chat Room");
    ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(room); }));
    // The line holds 420 bytes of UTF-8: one byte short of it, the member types two more letters.
    ASSERT_TRUE(
        succeeded(program->setText(room, QStringLiteral("chatEntryView"), QString(419, QLatin1Char('a')))));
    const int beepsBefore = program->send({{"cmd", "beeps"}}).value("beeps").toInt();
    const QString window = windowID(room);
    ASSERT_FALSE(window.isEmpty());
    display.run(QStringLiteral("xdotool"),
                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    display.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                            QStringLiteral("50"), QStringLiteral("bc")});
    const auto text = [&] {
        return program->read(room, QStringLiteral("chatEntryView")).value("value").toString();
    };
    EXPECT_TRUE(program->waitFor([&] { return text().endsWith(QLatin1Char('b')); }))
        << text().right(5).toStdString();
    EXPECT_TRUE(program->waitFor([&] {
        return program->send({{"cmd", "beeps"}}).value("beeps").toInt() == beepsBefore + 1;
    }));
    EXPECT_EQ(text(), QString(419, QLatin1Char('a')) + QLatin1Char('b'));
}

// The member's own MyPlace: its toolbar enables the member buttons by the member selected (none yet) and
// its video-mail button opens the composer; the window manager's close (Alt+F4) leaves the room open, while
// it closes another window, the detached Video Chat pane's.
TEST_F(ManagedChatWindows, TheMyPlaceToolbarOpensVideoMailAndTheRoomStaysOpenWhenClosed) {
    const QString room = QStringLiteral("MyPlaceWindow");
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("showMyPlace:"), kMainWindow)));
    ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(QStringLiteral("MyPlace")); }));
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("gotoMyMyPlace:"), room)));
    ASSERT_TRUE(program->waitFor(
        [&] {
            return program->read(room, QStringLiteral("chatTextView"), QStringLiteral("plainText"))
                .value("value")
                .toString()
                .contains(QStringLiteral("You have joined"));
        },
        20000))
        << program->output().toStdString();
    EXPECT_FALSE(program->read(room, QStringLiteral("kickOutButton")).value("enabled").toBool());
    EXPECT_FALSE(program->read(room, QStringLiteral("sendMessageButton")).value("enabled").toBool());
    const QImage toolbar = screenshot(*program, room, "MyPlaceToolbar.png");
    const QRect vmailButton = rectOf(program->read(room, QStringLiteral("sendVMailButton")));
    EXPECT_GT(countPixels(toolbar, vmailButton, [](QColor c) { return c.lightness() < 110; }), 10)
        << "the button's title is drawn";

    ASSERT_TRUE(succeeded(program->click(room, QStringLiteral("sendVMailButton"))));
    EXPECT_TRUE(program->waitFor([&] { return program->hasWindow(QStringLiteral("Video Mail")); }))
        << program->output().toStdString();

    // Alt+F4 goes to the active window: the key is pressed once the window manager and the program both
    // have the window active, or on a busy display it could reach the window active before.
    const auto closeByWindowManager = [&](const QString &title) -> testing::AssertionResult {
        RealInput input(display, *program);
        if (testing::AssertionResult active = input.activate(title); !active) return active;
        return input.key(QStringLiteral("alt+F4"));
    };
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("detatchVideoChat:"), kMainWindow)));
    ASSERT_TRUE(closeByWindowManager(QStringLiteral("Video Chat")));
    ASSERT_TRUE(program->waitFor([&] { return !program->hasWindow(QStringLiteral("Video Chat")); }))
        << "the window manager's close reaches the program";
    ASSERT_TRUE(closeByWindowManager(QStringLiteral("MyPlace")));
    QTest::qWait(1000);
    EXPECT_TRUE(program->hasWindow(QStringLiteral("MyPlace")));
}
