#pragma once

#include "setup/PreferencePane.h"

#include <functional>
#include <memory>

class QLabel;
namespace Ui {
class NetworkingPrefsPanel;
}

// The Networking pane: how the program is connected (the public and, behind a NAT, the local address, the
// connectivity test's verdict, whether the presence and directory servers are connected, followed live)
// and the base port and local-network visibility.
class NetworkingPrefsPanel : public PreferencePane {
    Q_OBJECT
public:
    struct Collaborators {
        PaneServices services;
        std::function<bool()> presenceConnected;
        std::function<bool()> directoryConnected;
        // Moves the peer listener when the port changed; false when it could not move (nothing changed).
        std::function<bool(int port)> changeBasePort;
        // Whether the port above this base port can be listened on now; none: not checked.
        std::function<bool(int port)> basePortIsFree;
        std::function<void()> analyze; // opens the network diagnostic; none: Analyze is off
    };
    static inline const QString kBasePortKey = QStringLiteral("basePort");
    static inline const QString kFirewallKey = QStringLiteral("firewall");
    // The peer link listens on the base port + 1, so the base port stops one short of the last port.
    static constexpr int kLowestBasePort = 1024;
    static constexpr int kHighestBasePort = 65534;

    explicit NetworkingPrefsPanel(Collaborators collaborators);
    ~NetworkingPrefsPanel() override;

    static bool isValidBasePort(const QString &text);
    void paneIsBecomingActive() override;
    // Refreshes the status part; also on every change of the server connections.
    void setupNetworkingState();

protected:
    void loadView(QWidget &view) override;
    void setup(bool live) override;
    bool validate() override;
    bool validatesOutsideASession() const override { return true; }
    void save(bool live) override;

private:
    void showStatus(bool connected, QLabel *text, QLabel *image) const;
    // The alert for a base port whose next port another program holds.
    static QString busyPortTitle();
    static QString busyPortMessage(int port);

    Collaborators c_;
    std::unique_ptr<Ui::NetworkingPrefsPanel> ui_;
};
