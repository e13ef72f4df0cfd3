#pragma once

#include "setup/PreferencePane.h"

#include <memory>

namespace Ui {
class VideoChatPrefsPanel;
}

// The Video-chat pane: accepting invitations at once or only from pals, the welcome line sent into a
// call's chat, and the chat text size.
class VideoChatPrefsPanel : public PreferencePane {
    Q_OBJECT
public:
    static inline const QString kAutoAcceptCalls = QStringLiteral("autoAcceptCalls %@");

    explicit VideoChatPrefsPanel(PaneServices services);
    ~VideoChatPrefsPanel() override;

    void paneIsBecomingActive() override;

protected:
    void loadView(QWidget &view) override;
    void setup(bool live) override;
    void save(bool live) override;

private:
    std::unique_ptr<Ui::VideoChatPrefsPanel> ui_;
};
