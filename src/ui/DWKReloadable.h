#pragma once

// A model that reads data which changes without item-model signals (the session's pal lists): the list
// views reset it whenever they reload.
class DWKReloadable {
public:
    virtual ~DWKReloadable() = default;
    // Begins and ends a model reset.
    virtual void reloadModel() = 0;
};
