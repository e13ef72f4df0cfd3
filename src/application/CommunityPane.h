#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>
#include <optional>

// The community pane, as far as refreshing the directory and the interest search need it.
class CommunityPane : public ServiceSlot<CommunityPane> {
public:
    virtual ~CommunityPane() = default;
    // The pane shows the result of an interest search.
    virtual bool hasCurrentInterest() const = 0;
    // The interest shown, if any.
    virtual std::optional<QString> currentInterest() const { return std::nullopt; }
    // Runs that search again.
    virtual void refreshDirectory() = 0;
    // Shows the members of an interest (a link clicked in a profile).
    virtual void showInterest(const QString &interest) { (void)interest; }
};
