#pragma once

#include "platform/UserDefaults.h"

#include <QString>

// The software-update checker: keeps its two settings and never downloads or runs anything.
class UpdateChecker {
public:
    static inline const QString kCheckAtStartupKey = QStringLiteral("updateCheckAtStartup");
    static inline const QString kCheckIntervalKey = QStringLiteral("updateCheckInterval");

    explicit UpdateChecker(UserDefaults &defaults)
        : defaults_(defaults) {}

    bool checksAtStartup() const { return defaults_.boolForKey(kCheckAtStartupKey); }
    void setChecksAtStartup(bool checks) { defaults_.setBool(checks, kCheckAtStartupKey); }
    // Seconds between checks.
    int checkInterval() const { return defaults_.integerForKey(kCheckIntervalKey); }
    void setCheckInterval(int seconds) { defaults_.setInteger(seconds, kCheckIntervalKey); }

private:
    UserDefaults &defaults_;
};
