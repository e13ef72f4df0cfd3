#pragma once

// The about box, as the session needs it; handed to those that open it by whoever makes the set-up
// windows (a null pointer while the build has none).
class AboutBox {
public:
    virtual ~AboutBox() = default;

    virtual void showWindow() = 0;
};
