#pragma once

#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "setup/PreferencePane.h"

#include <QCoreApplication>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>

// A session object, the program's defaults (a file of the test's own) and what a pane is given.
class PaneFixture : public ::testing::Test {
protected:
    static inline const QString kMember = QStringLiteral("alice");

    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    LoginSession session;
    QStringList helpPages;

    PaneServices services() {
        return {defaults, session, [this](const QString &key) { helpPages << key; }};
    }
    // Logged in as alice, with the per-user defaults registered.
    void logIn() {
        session.setUserName(kMember);
        session.setLoginState(LoginSession::Running); // registers the per-user defaults
    }
    QString key(const QString &format) const { return session.userDefaultsKey(format); }

    template <class Widget> static Widget *control(PreferencePane &pane, const char *name) {
        auto *widget = pane.paneView()->findChild<Widget *>(QLatin1String(name));
        if (!widget) ADD_FAILURE() << "no " << name;
        return widget;
    }
    // The value the defaults file holds for the key, as plistutil reads the file.
    QString stored(const QString &key) {
        EXPECT_TRUE(defaults.synchronize());
        QProcess tool;
        tool.start(QStringLiteral("plistutil"),
                   {QStringLiteral("-i"), defaults.filePath(), QStringLiteral("-f"), QStringLiteral("xml")});
        if (!tool.waitForFinished(60000)) return QStringLiteral("(plistutil failed)");
        const QString xml = QString::fromUtf8(tool.readAllStandardOutput());
        const QString keyLine = QStringLiteral("<key>%1</key>").arg(key.toHtmlEscaped());
        const qsizetype at = xml.indexOf(keyLine);
        if (at < 0) return QString();
        const qsizetype start = xml.indexOf(QLatin1Char('<'), at + keyLine.size());
        const qsizetype end = xml.indexOf(QLatin1Char('\n'), start);
        return xml.mid(start, end - start).trimmed();
    }
};
