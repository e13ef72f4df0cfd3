#pragma once

#include "videochat/VoiceChannels.h"

// The call's voice channels on the shared voice engine. Without an engine every operation fails
// and the call goes on without voice.
class EngineVoiceChannels : public VoiceChannels {
public:
    int createChannel() override;
    bool deleteChannel(int channel) override;
    bool setSendIP(int channel, const QString &ip) override;
    bool setSendPort(int channel, quint16 port) override;
    // Receives on every interface; the environment variable ORVO_VOICE_LOCAL_IP, or else the
    // program's own address (ORVO_LOCAL_IP), narrows it to one address, so two instances on one
    // machine can each use a voice port (the loopback call tests).
    bool setRecPort(int channel, quint16 port) override;
    bool addToConference(int channel, bool enable) override;
    int numCodecs() override;
    std::optional<QVariantMap> codecAtIndex(int index) override;
    bool setSendCodec(int channel, const QVariantMap &codec) override;
    bool startListen(int channel) override;
    bool startPlayout(int channel) override;
    bool startSend(int channel) override;
    int micVolume() override;
    int speakerVolume() override;
};
