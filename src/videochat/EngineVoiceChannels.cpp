/*
 * Forwards each voice channel operation to the shared voice engine, which is looked up again on
 * every call rather than kept. Without an engine, each operation answers a failure value instead:
 * false, -1 for a new channel, 0 for the codec count and the volumes, and no codec.
 */
#include "videochat/EngineVoiceChannels.h"

#include "media/VoiceEngine.h"
#include "protocols/ServiceAddresses.h"

namespace {
VoiceEngine *engine() {
    return VoiceEngine::sharedInstance();
}
} // namespace

int EngineVoiceChannels::createChannel() {
    // A result of -1 means no channel was made, so callers must check it before using the number
    // as a channel.
    return engine() ? engine()->createChannel() : -1;
}

bool EngineVoiceChannels::deleteChannel(int channel) {
    return engine() && engine()->deleteChannel(channel);
}

bool EngineVoiceChannels::setSendIP(int channel, const QString &ip) {
    return engine() && engine()->setSendIP(channel, ip);
}

bool EngineVoiceChannels::setSendPort(int channel, quint16 port) {
    return engine() && engine()->setSendPort(channel, port);
}

bool EngineVoiceChannels::setRecPort(int channel, quint16 port) {
    // A voice address of its own, else the program's own address, else any.
    QString localIP = qEnvironmentVariable("ORVO_VOICE_LOCAL_IP");
    // An unset or empty variable falls through to the program's own address.
    if (localIP.isEmpty()) localIP = ServiceAddresses::localAddress();
    return engine() && engine()->setRecPort(channel, port, QString(), localIP);
}

bool EngineVoiceChannels::addToConference(int channel, bool enable) {
    return engine() && engine()->addToConference(channel, enable, false);
}

int EngineVoiceChannels::numCodecs() {
    return engine() ? engine()->numCodecs() : 0;
}

std::optional<QVariantMap> EngineVoiceChannels::codecAtIndex(int index) {
    // With no engine there is no codec at any index, which matches numCodecs answering 0.
    return engine() ? engine()->codecAtIndex(index) : std::nullopt;
}

bool EngineVoiceChannels::setSendCodec(int channel, const QVariantMap &codec) {
    return engine() && engine()->setSendCodec(channel, codec);
}

bool EngineVoiceChannels::startListen(int channel) {
    return engine() && engine()->startListen(channel);
}
bool EngineVoiceChannels::startPlayout(int channel) {
    return engine() && engine()->startPlayout(channel);
}
bool EngineVoiceChannels::startSend(int channel) {
    return engine() && engine()->startSend(channel);
}

int EngineVoiceChannels::micVolume() {
    return engine() ? engine()->micVolume() : 0;
}
int EngineVoiceChannels::speakerVolume() {
    return engine() ? engine()->speakerVolume() : 0;
}
