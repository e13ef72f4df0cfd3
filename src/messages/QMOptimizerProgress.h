#pragma once

#include <QString>

// One report of a message-store optimisation run, handed from the worker to the window by value.
struct QMOptimizerProgress {
    double progress = 0; // 0 to 1
    QString text;        // the current step; empty once done
    QString inboxText;   // the inbox result line, empty until known
    QString outboxText;  // the outbox result line, empty until known
    QString totalText;   // the total line, empty until known
};
