#pragma once

#include "setup/PreferencePane.h"

#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
namespace Ui {
class SoundsPrefsPanel;
}

// The Sounds pane: the alert sound of five events on or off, each chosen from the sounds the program can
// play, with a preview. The administrator-message sound follows the quick-message one.
class SoundsPrefsPanel : public PreferencePane {
    Q_OBJECT
public:
    struct Collaborators {
        PaneServices services;
        // Where sounds are found, the program's own first; the menus list them in this order.
        QStringList soundFolders;
        std::function<void(const QString &title)> playSoundNamed;
    };
    // One entry of the sound menus: a title, or a separator when empty.
    static QStringList soundMenu(const QStringList &folders);
    static constexpr int kEvents = 5;

    explicit SoundsPrefsPanel(Collaborators collaborators);
    ~SoundsPrefsPanel() override;

    void buildMenus();

protected:
    void loadView(QWidget &view) override;
    void setup(bool live) override;
    void save(bool live) override;

private:
    struct Event {
        QCheckBox *enabled;
        QComboBox *sound;
        QPushButton *preview;
        QString enabledKey;
        QString nameKey;
        QString registeredName;
    };
    void play(const Event &event) const;

    Collaborators c_;
    std::unique_ptr<Ui::SoundsPrefsPanel> ui_;
    std::array<Event, kEvents> events_{};
};
