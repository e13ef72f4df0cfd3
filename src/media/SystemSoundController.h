#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class SystemSounds;

// Plays short alert sounds by name. A name is looked up, on every play, among the program's own sounds,
// then the member's sound folder ($XDG_DATA_HOME/sounds) and the system's ($XDG_DATA_DIRS, each
// with /sounds), as "<name>." with each of the sound types, then the bare name; the first file found
// plays. The system-sound ID made for a file is kept per path until the player goes. Every failure is
// silent. Main thread only.
class SystemSoundController {
public:
    static SystemSoundController *sharedInstance(); // null until one is made; never makes one
    static void dispose();

    explicit SystemSoundController(SystemSounds &sounds); // the first one made is the shared one
    ~SystemSoundController();                             // gives every cached ID back
    SystemSoundController(const SystemSoundController &) = delete;
    SystemSoundController &operator=(const SystemSoundController &) = delete;

    void playSoundNamed(const QString &name);
    void playSoundAtPath(const QString &path);

    // The folders searched, in order.
    static QStringList soundFolders();
    // The file types a sound is looked for with, in order: aiff, wav, au, oga, ogg.
    static const QStringList &soundTypes();
    // The file a name plays, or none.
    static std::optional<QString> pathForSoundNamed(const QString &name);
    const QHash<QString, quint32> &soundActionCache() const { return soundActionCache_; }

private:
    SystemSounds &sounds_;
    QHash<QString, quint32> soundActionCache_; // file path to its system-sound ID
    static SystemSoundController *s_instance;
};
