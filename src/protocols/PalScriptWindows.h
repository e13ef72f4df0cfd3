#pragma once

#include "foundation/ServiceSlot.h"

class QWidget;

// The windows where the pal scripts report the service's refusals, filled by the main window; without
// one, refusals are only logged. Main thread only.
class PalScriptWindows : public ServiceSlot<PalScriptWindows> {
public:
    virtual ~PalScriptWindows() = default;
    // May be null.
    virtual QWidget *mainWindow() const = 0;
    // The Setup Pals window brought forward, or the main window while there is none.
    virtual QWidget *setupPalsWindowForward() = 0;
};
