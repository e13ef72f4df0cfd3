#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>
#include <QVariantList>

class QWidget;

// Keys of the entries of upgradePals and upgradeRefuseList.
namespace upgradekeys {
inline const QString serialNumber = QStringLiteral("serialNumber"); // the user ID
inline const QString name = QStringLiteral("name");                 // the display name
} // namespace upgradekeys

// The new-account assistant, as the web-service client and the login window need it. The set-up
// layer registers its implementation with setSharedInstance; without one, sharedInstance() is null
// and callers skip the call. The assistant uses login states 1 and 2 for its requests and sets the
// state back to 0 when its task completes or it goes away; when its window closes it shows the
// login window.
class CreateAccountAssistant : public ServiceSlot<CreateAccountAssistant> {
public:
    virtual ~CreateAccountAssistant() = default;

    virtual void showWindow() = 0;
    // The parent of the web-service error sheets of the account scripts.
    virtual QWidget *window() const = 0;
    // Shows the text in the assistant's status sheet.
    virtual void incrementStatus(const QString &text) = 0;
    // Only in login state 1 or 2: back to state 0, the status sheet closes; YES moves on to the
    // next step, NO stays on the current one.
    virtual void completeTask(bool success) = 0;
    // Pals and refused users of an earlier installation (possibly empty), imported after the
    // account is made: records with upgradekeys::serialNumber and upgradekeys::name.
    virtual QVariantList upgradePals() const = 0;
    virtual QVariantList upgradeRefuseList() const = 0;
};
