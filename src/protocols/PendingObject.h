#pragma once

#include "platform/HTTPClient.h"
#include "session/LoginSession.h"

#include <QPointer>

// A request sent with a record and not yet answered. The handle is referred to, not owned: it
// identifies the request when the HTTP client reports back, and goes null once the handle is gone.
struct PendingObject {
    QPointer<HTTPHandle> handle;
    RecordPtr dictionary;

    static PendingObject objectWithHandle(HTTPHandle *handle, RecordPtr dictionary) {
        return PendingObject{handle, std::move(dictionary)};
    }
};
