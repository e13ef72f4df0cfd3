#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>

// What the presence client asks of the web-service client on the server's pushes.
// It registers itself with setSharedInstance; without one, sharedInstance() is null and callers skip the
// call.
class WebServiceServices : public ServiceSlot<WebServiceServices> {
public:
    virtual ~WebServiceServices() = default;

    // Fetches the list of waiting quick messages.
    virtual void retrieveQMList() = 0;
    // Fetches a member's profile parts; empty cache IDs ask for fresh copies.
    virtual void retrieveProfileData(qint32 userID, bool largePic, bool smallPic, bool textData,
                                     const QString &largePicCacheID, const QString &smallPicCacheID,
                                     const QString &textCacheID) = 0;
};
