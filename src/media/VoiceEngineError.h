#pragma once

#include <QString>

// The voice engine's error object: its domain, the kit's code and the message from the fixed table.
struct VoiceEngineError {
    QString domain;
    qint32 code = 0;
    QString localizedDescription;
};
