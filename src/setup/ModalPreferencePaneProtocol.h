#pragma once

#include <QIcon>
#include <QString>

class QWidget;

// What every pane of the preferences window answers. The window knows nothing of the settings: it shows
// each pane's view, asks every pane to validate and then to save, and throws the panes away after.
class ModalPreferencePaneProtocol {
public:
    virtual ~ModalPreferencePaneProtocol() = default;

    // The pane's root view, made on first request and kept; the pane owns it.
    virtual QWidget *paneView() = 0;
    // The display name, also the pane's identifier in the window and the remembered last pane.
    virtual QString paneName() const = 0;
    virtual QIcon paneIcon() const = 0;
    virtual QString paneToolTip() const = 0;
    virtual bool allowsHorizontalResizing() const = 0;
    virtual bool allowsVerticalResizing() const = 0;
    // Fills the controls from the stored settings; called once, right after the view is made.
    virtual void setupPreferenceData() = 0;
    virtual void savePreferenceData() = 0;
    // True when the input may be saved; before answering false the pane shows its own sheet.
    virtual bool validatePreferenceData() = 0;
    virtual void paneIsBecomingActive() = 0;
    virtual bool isHelpAvailable() const = 0;
    virtual void showHelp() = 0;
};
