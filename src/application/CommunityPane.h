#pragma once

// The community pane, as far as refreshing the directory needs it; handed over in OptionalWindows.
class CommunityPane {
public:
    virtual ~CommunityPane() = default;
    // The pane shows the result of an interest search.
    virtual bool hasCurrentInterest() const = 0;
    // Runs that search again.
    virtual void refreshDirectory() = 0;
};
