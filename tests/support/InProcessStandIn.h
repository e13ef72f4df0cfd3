#pragma once

#include "standin/RequestLog.h"
#include "standin/StandInService.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// The stand-in service in the test's own process, for tests of the web-service client: Alice (1001) and
// Brian (1002), each the other's pal and both logged in, with their session IDs; its request log is
// requests.log in a folder of its own, and the client is pointed at its web host (ORVO_WEB_HOST) until
// this goes. A test fixture derives from it and calls startStandIn() in SetUp.
struct InProcessStandIn {
    static constexpr qint32 kAliceID = 1001;
    static constexpr qint32 kBrianID = 1002;

    InProcessStandIn() = default;
    ~InProcessStandIn();
    InProcessStandIn(const InProcessStandIn &) = delete;
    InProcessStandIn &operator=(const InProcessStandIn &) = delete;

    // Fails the test (fatally) when the service cannot start.
    void startStandIn();
    QString requestLogPath() const;

    QTemporaryDir folder;
    RequestLog log;
    std::unique_ptr<StandInService> standIn;
    QString aliceSession, brianSession;
};
