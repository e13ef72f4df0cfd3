#pragma once

#include "media/VoiceEngine.h"

#include <QString>
#include <cstdint>

// A call channel to a peer on this machine, sending with the named codec; -1 when it does not start.
inline int openLoopbackChannel(VoiceEngine &ve, uint16_t port, uint16_t peer, const char *codec) {
    const int ch = ve.createChannel();
    ve.setSendIP(ch, QStringLiteral("127.0.0.1"));
    ve.setSendPort(ch, peer);
    ve.setRecPort(ch, port, QString(), QString());
    for (int i = 0; i < ve.numCodecs(); ++i)
        if (const auto c = ve.codecAtIndex(i); c && c->value("plname").toString() == QLatin1String(codec))
            ve.setSendCodec(ch, *c);
    const bool started = ve.startListen(ch) && ve.startPlayout(ch) && ve.startSend(ch);
    return started ? ch : -1;
}
