#pragma once

#include "setup/ModalPreferencePaneProtocol.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class LoginSession;
class UserDefaults;
class QWidget;

// What every pane needs: the settings store, the session whose per-user settings it edits, and the
// opening of its help page.
struct PaneServices {
    UserDefaults &defaults;
    LoginSession &session;
    std::function<void(const QString &pageKey)> showWebPage;
};

// The common part of the preference panes: the view made once from the pane's interface, the icon named
// after the pane's class, the help page, and the rule that a pane edits per-user settings only when it
// was filled while a session ran (a window opened before login stays inert after it).
class PreferencePane : public QObject, public ModalPreferencePaneProtocol {
    Q_OBJECT
public:
    struct Identity {
        QString className; // names the icon
        QString name;
        QString toolTip;
        QString helpPageKey;
    };

    PreferencePane(Identity identity, PaneServices services);
    ~PreferencePane() override;

    QWidget *paneView() final;
    QString paneName() const override { return identity_.name; }
    QIcon paneIcon() const override;
    QString paneToolTip() const override { return identity_.toolTip; }
    bool allowsHorizontalResizing() const override { return false; }
    bool allowsVerticalResizing() const override { return false; }
    void setupPreferenceData() final;
    void savePreferenceData() final;
    bool validatePreferenceData() final;
    void paneIsBecomingActive() override {}
    bool isHelpAvailable() const override { return true; }
    void showHelp() override;

    // Whether the controls were filled from a running session, so per-user settings may be written.
    bool isLive() const { return live_; }
    // The alert shown over the pane's window before a refusal; answers false.
    bool refuse(const QString &title, const QString &message) const;

protected:
    // Builds the controls into the empty view.
    virtual void loadView(QWidget &view) = 0;
    // Fill, check and write; live tells whether a session ran when the pane was filled.
    virtual void setup(bool live) = 0;
    virtual bool validate() { return true; }
    // Panes of global settings check them in every state.
    virtual bool validatesOutsideASession() const { return false; }
    virtual void save(bool live) = 0;

    UserDefaults &defaults() const { return services_.defaults; }
    LoginSession &session() const { return services_.session; }
    // The per-user key of a format ("autoAwayDelay %@").
    QString userKey(const QString &format) const;

private:
    Identity identity_;
    PaneServices services_;
    std::unique_ptr<QWidget> view_;
    bool live_ = false;
};
