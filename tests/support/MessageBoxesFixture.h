#pragma once

#include "messages/QMManager.h"
#include "messages/QuickMessage.h"
#include "session/LoginSession.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>

// A running session of "tester" (user ID 7) with its inbox and outbox open in the test's own folder, and
// helpers that put messages into them as the web-service client and the compose window would.
class MessageBoxesFixture : public testing::Test {
protected:
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }

    void SetUp() override {
        session = std::make_unique<LoginSession>();
        session->reset();
        session->setUserName(QStringLiteral("tester"));
        session->setUserID(7);
        session->setSessionID(QStringLiteral("S1"));
        session->setLoginState(LoginSession::Running);
        session->openQMDatabases();
        ASSERT_TRUE(session->inbox() && session->inbox()->hasHeadersFile());
        // Each test starts with empty boxes, also when several run in one process.
        for (QMManager *box : {session->inbox().get(), session->outbox().get()})
            while (!box->messages().isEmpty())
                box->deleteMessage(*box->messages().first());
    }

    void TearDown() override {
        if (session) session->closeQMDatabases();
        session.reset();
    }

    QMManager &inbox() { return *session->inbox(); }
    QMManager &outbox() { return *session->outbox(); }

    // A received message from that sender, received secondsAgo before now on the session clock.
    QMRecord receive(qint32 from, const QString &name, const QString &subject, qint64 secondsAgo = 60,
                     int type = quickmessage::Normal, const QImage &picture = {}) {
        QVariantMap message{{qmkeys::userID, from},
                            {qmkeys::name, name},
                            {qmkeys::subject, subject},
                            {qmkeys::body, subject + QStringLiteral(" body")},
                            {qmkeys::messageType, type},
                            {qmkeys::font, quickmessage::smallSystemFont()},
                            {qmkeys::textColor, QColor(Qt::black)},
                            {qmkeys::backgroundColor, QColor(Qt::white)},
                            {qmkeys::receivedDate, session->date().addSecs(-secondsAgo)},
                            {qmkeys::date, session->date().addSecs(-secondsAgo)}};
        if (!picture.isNull()) message.insert(qmkeys::jpegImage, quickmessage::jpegImage(picture));
        return inbox().addMessage(message, false);
    }

    static QImage redPicture() {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(220, 0, 0));
        return image;
    }

    std::unique_ptr<LoginSession> session;
};
