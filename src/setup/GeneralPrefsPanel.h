#pragma once

#include "platform/KeyChain.h"
#include "setup/PreferencePane.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class UpdateChecker;
namespace Ui {
class GeneralPrefsPanel;
}

// The General pane: the account data the service keeps (display name, e-mail address, directory
// comment, listing, home directory server, password), automatic away and large list fonts per member,
// and automatic login and the update checks for everyone. Account data goes into the session; the
// upload after the save is the application delegate's.
class GeneralPrefsPanel : public PreferencePane {
    Q_OBJECT
public:
    struct Collaborators {
        PaneServices services;
        UpdateChecker &updater;
        std::optional<KeyChain> keyChain;                             // none: no keyring to update
        std::function<std::optional<QVariantMap>()> currentDirectory; // the directory server in use
        std::function<QString(const QString &pageKey)> urlForPage;
        std::function<void()> displayNameChanged; // tells the chat-room server
    };
    static inline const QString kKeyChainService = QStringLiteral("Orvo VideoChat");
    static inline const QString kAutoLoginKey = QStringLiteral("AutoLogin");
    static constexpr double kLargeFontSize = 13.0;
    static constexpr double kLargeRowHeight = 20.0;

    // The texts the pane checks, as typed.
    struct Input {
        QString displayName;
        QString emailAddress;
        QString directoryComment;
        QString homeDirectory;
        QString currentPassword;
        QString newPassword;
        QString confirmPassword;
    };
    struct Refusal {
        QString title;
        QString message;
    };
    // The first check the input fails, in the order the member reads them; none when it may be saved.
    static std::optional<Refusal> check(const Input &input, const QString &sessionPassword);
    // The home directory a typed "host:port" names; none for other text. A port that is no number from
    // 1 to 65535 names none.
    static std::optional<QVariantMap> typedHomeDirectory(const QString &text);
    // The update interval in seconds for the checkbox and the pop-up's item.
    static int updateInterval(bool enabled, int item);
    // The checkbox and item for a stored interval (none: nothing stored).
    static std::pair<bool, int> updateControls(std::optional<int> interval);

    explicit GeneralPrefsPanel(Collaborators collaborators);
    ~GeneralPrefsPanel() override;

    void useCurrentDirectory();

protected:
    void loadView(QWidget &view) override;
    void setup(bool live) override;
    bool validate() override;
    void save(bool live) override;

private:
    Input input() const;
    void saveAccount();
    void changePassword(const QString &password);

    Collaborators c_;
    std::unique_ptr<Ui::GeneralPrefsPanel> ui_;
    std::optional<QVariantMap> newHomeDirectory_;
};
