#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// The voice-engine operations a call uses, one call channel per remote participant. The call
// session reaches the engine only through this, so tests can watch the sequence of calls.
class VoiceChannels {
public:
    virtual ~VoiceChannels() = default;
    // A new channel number; negative on failure.
    virtual int createChannel() = 0;
    virtual bool deleteChannel(int channel) = 0;
    virtual bool setSendIP(int channel, const QString &ip) = 0;
    virtual bool setSendPort(int channel, quint16 port) = 0;
    virtual bool setRecPort(int channel, quint16 port) = 0;
    virtual bool addToConference(int channel, bool enable) = 0;
    virtual int numCodecs() = 0;
    // The codec record ("pltype", "plname", ...) at index, none past the end.
    virtual std::optional<QVariantMap> codecAtIndex(int index) = 0;
    virtual bool setSendCodec(int channel, const QVariantMap &codec) = 0;
    virtual bool startListen(int channel) = 0;
    virtual bool startPlayout(int channel) = 0;
    virtual bool startSend(int channel) = 0;
    // Volumes 0 to 255.
    virtual int micVolume() = 0;
    virtual int speakerVolume() = 0;
};
