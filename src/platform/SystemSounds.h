#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// The desktop's system-sound service over the sound server's sample cache (PulseAudio, or PipeWire's
// pulse server): a sound file is decoded once, uploaded as a sample under a name of this process's own,
// and played by the server on each play. The connection, uploads and plays run on the client's own
// thread; no call waits for the server, and a play before its upload has finished is held until then.
// The connection and its thread start with the first sound asked for, not when the object is made.
// Without a server every play is silent; a server that comes, or comes back after a restart, is
// connected to and gets every sample again. Main thread only.
class SystemSounds {
public:
    // Longer files are not taken: an alert is short.
    static constexpr int kMaxSeconds = 30;
    static constexpr qsizetype kMaxFileBytes = 16 * 1024 * 1024;

    static SystemSounds &sharedSounds();
    SystemSounds();
    ~SystemSounds(); // gives every sample back to the server, waiting a bounded time at most
    SystemSounds(const SystemSounds &) = delete;
    SystemSounds &operator=(const SystemSounds &) = delete;

    // A sound ID for the file (a path or a Qt resource), 0 when it cannot be read as a sound.
    quint32 soundIDForFile(const QString &path);
    // Plays and returns at once.
    void play(quint32 soundID);
    // Gives the ID and its sample back.
    void remove(quint32 soundID);
    // The server's name of the ID's sample, for tests; empty for an unknown ID.
    QString sampleName(quint32 soundID) const;

private:
    struct Client;
    Client &client(); // connects the first time
    std::unique_ptr<Client> client_;
};
