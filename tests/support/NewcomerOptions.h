#pragma once

#include "support/ProgramDriver.h"
#include "support/StandInProcess.h"

// A newcomer's program on the stand-in: the first-time set-up ahead of it, no account of its own yet.
namespace newcomeroptions {

inline ProgramDriver::Options on(const StandInProcess &standIn) {
    ProgramDriver::Options options;
    options.name = QStringLiteral("newcomer");
    options.webHost = standIn.webHost();
    options.presencePort = standIn.presencePort();
    options.defaults = {{QStringLiteral("firstTimeSetup"), true}};
    // The home directory the account keeps: nothing listens there, which a login survives.
    options.environment.insert(QStringLiteral("ORVO_DIRECTORY_HOST"), QStringLiteral("127.0.0.1"));
    return options;
}

} // namespace newcomeroptions
