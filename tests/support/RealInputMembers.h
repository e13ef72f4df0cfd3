#pragma once

#include "support/AvahiTools.h"
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/RealInput.h"
#include "support/StandInProcess.h"
#include "support/WindowManagerDisplay.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Members logged in to one stand-in service, the first one's program on a display with a window manager,
// driven with real pointer clicks and keys, its main window active; the others' programs run off the
// screen, for what the first one needs of them (a message sent, a member listed in the directory).
class RealInputMembers : public testing::Test {
protected:
    static inline const QString kOutline = QStringLiteral("palsListView");

    // The titles of the windows a member command opens for a member.
    static QString messageWindow(const E2EMember &member) {
        return QStringLiteral("Quick Message - %1").arg(member.displayName);
    }
    static QString profileWindow(const E2EMember &member) {
        return QStringLiteral("Profile - %1").arg(member.displayName);
    }

    // The service with these members (the first one driven), each logged in until the directory server
    // has him; what the service holds before anyone logs in is set by beforeLogins.
    void startMembers(const QList<StandInProcess::Member> &service, const QList<const E2EMember *> &members,
                      const std::function<void(StandInProcess &)> &beforeLogins = {}) {
        ASSERT_TRUE(display.start()) << display.diagnostics().toStdString();
        standIn = std::make_unique<StandInProcess>(service);
        ASSERT_TRUE(standIn->start()) << standIn->diagnostics().toStdString();
        if (beforeLogins) {
            ASSERT_NO_FATAL_FAILURE(beforeLogins(*standIn));
        }
        for (const E2EMember *member : members) {
            ProgramDriver::Options options = MemberSession::optionsFor(*member, *standIn);
            if (sessions.empty()) {
                RealInput::placeOn(display, options);
                for (auto it = drivenEnvironment.cbegin(); it != drivenEnvironment.cend(); ++it)
                    options.environment.insert(it.key(), it.value());
            }
            sessions.push_back(std::make_unique<MemberSession>(*member, options));
            ASSERT_TRUE(sessions.back()->start());
            ASSERT_TRUE(sessions.back()->logInUntilTheServiceHasIt(*standIn, QStringLiteral("directoryLogin"),
                                                                   "directory"));
        }
        driven = &sessions.front()->program();
        main = members.first()->mainWindow();
        input = std::make_unique<RealInput>(display, *driven);
        ASSERT_TRUE(input->waitUntilActive(main)) << driven->output().toStdString();
        // The other programs' announcements on the local network add rows to the outline, which would
        // move a row between finding it and clicking it: the outline is complete first.
        if (avahitools::daemonRunning()) {
            ASSERT_TRUE(driven->waitFor([&] { return localNetworkRows() == members.size() - 1; }))
                << localNetworkRows() << " of the other programs on the local network";
        }
    }
    qsizetype localNetworkRows() {
        qsizetype found = 0;
        for (const QJsonValue &row : driven->rows(main, kOutline))
            if (row.toObject().value("description") == QLatin1String("On the Local Network")) ++found;
        return found;
    }

    ProgramDriver &program(int member) { return sessions.at(std::size_t(member))->program(); }

    bool hasRow(const QString &view, const QString &text, const QString &window = {}) {
        for (const QJsonValue &row : driven->rows(window.isEmpty() ? main : window, view))
            if (row.toObject().value("text") == text) return true;
        return false;
    }
    bool enabled(const QString &widget, const QString &window = {}) {
        return driven->read(window.isEmpty() ? main : window, widget).value("enabled").toBool();
    }
    QString text(const QString &widget, const QString &window = {}) {
        return driven->read(window.isEmpty() ? main : window, widget).value("value").toString();
    }

    // A click on the button opens the window of that title; it is then closed and the window the click
    // was in is the active one again, for the next click.
    testing::AssertionResult clickOpens(const QString &button, const QString &opened,
                                        const QString &window = {}) {
        const QString from = window.isEmpty() ? main : window;
        if (!driven->waitFor([&] { return enabled(button, from); }))
            return testing::AssertionFailure() << button.toStdString() << " stayed off";
        if (auto clicked = input->click(from, button); !clicked) return clicked;
        if (!driven->waitFor([&] { return driven->hasWindow(opened); }))
            return testing::AssertionFailure()
                   << button.toStdString() << " opened no window \"" << opened.toStdString() << "\"";
        closeAllBut(from);
        return input->activate(from);
    }
    // Closes every window of the program but the main window and the one named, as Close Window does.
    void closeAllBut(const QString &window) {
        const auto others = [&] {
            QStringList titles;
            for (const QJsonValue &value : driven->windows())
                if (const QString title = value.toObject().value("title").toString();
                    title != main && title != window)
                    titles << title;
            return titles;
        };
        driven->waitFor([&] {
            const QStringList open = others();
            for (const QString &title : open)
                driven->trigger(QStringLiteral("performClose:"), title);
            return open.isEmpty();
        });
    }

    WindowManagerDisplay display{QSize(1024, 768)};
    // What the driven program's environment has besides (a look: ORVO_TEST_PALETTE, ORVO_TEST_FONT_POINTS).
    QHash<QString, QString> drivenEnvironment;
    std::unique_ptr<StandInProcess> standIn;
    std::vector<std::unique_ptr<MemberSession>> sessions;
    ProgramDriver *driven = nullptr;
    QString main;
    std::unique_ptr<RealInput> input;
};
