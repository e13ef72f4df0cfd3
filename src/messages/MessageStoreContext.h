#pragma once

#include <QDateTime>

// What a message box needs to know of the member's session: the session clock and the settings
// of the scrambling rule. The session state provides it when it opens the boxes.
class MessageStoreContext {
public:
    virtual ~MessageStoreContext() = default;
    virtual QDateTime date() const = 0;
    virtual bool scrambleQMs() const = 0;
    virtual int scrambleLevel() const = 0;
    // The per-user setting that spares pals' pictures; on unless the member turned it off.
    virtual bool dontScramblePals() const = 0;
    virtual bool isPal(qint64 userID) const = 0;
};
