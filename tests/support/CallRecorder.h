/*
 * Test doubles for what a call session talks to. CallRecorder implements the chat, call pane and
 * frame pipeline interfaces and turns each callback into one text line in a public list.
 * RecordingVoice implements the voice engine and logs each call made on it. A test drives the
 * session and compares these lists with the lines it expects, so the arg formats below are what
 * those expectations are written against. PrintTo makes gtest print QString values as quoted text.
 */
#pragma once

#include "videochat/InCallChat.h"
#include "videochat/VideoChatView.h"
#include "videochat/VideoFramePipeline.h"
#include "videochat/VoiceChannels.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantMap>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

// Stands in for the call pane, the in-call chat and the frame pipeline, and records what the call
// session tells them, one line per event.
class CallRecorder : public InCallChat, public VideoChatView, public VideoFramePipeline {
public:
    QStringList admin;  // "type text"
    QStringList chat;   // "from: text"
    QStringList frames; // "JP name size" or "MP userID size"
    QStringList events; // pane events
    int welcomes = 0;

    void processAdminMessage(const QString &text, int type) override {
        // The type comes first, then the text; type 2 with "joined" gives "2 joined".
        admin << QStringLiteral("%1 %2").arg(type).arg(text);
    }
    // The flag and controller arguments are dropped, so only the sender and the text reach the
    // line.
    void processChatMessage(const QString &text, const QString &from, bool,
                            VCDataClientController *) override {
        chat << QStringLiteral("%1: %2").arg(from, text);
    }
    void sendWelcomeMessage() override { ++welcomes; }
    void processVideoFrameJP(const QByteArray &jpeg, const QString &from, VCDataClientController *) override {
        // Only the JPEG's byte count is kept, not its content; a 5120-byte frame from Alice gives
        // "JP Alice 5120".
        frames << QStringLiteral("JP %1 %2").arg(from).arg(jpeg.size());
    }
    void processVideoFrameMP(const QByteArray &frame, qint32 userID, VCDataClientController *) override {
        // The MP line names its sender by userID instead of by name.
        frames << QStringLiteral("MP %1 %2").arg(userID).arg(frame.size());
    }
    void showVideoChat() override { events << QStringLiteral("show"); }
    void setEndCallEnabled(bool on) override { events << QStringLiteral("endCall %1").arg(on); }
    void setAudioControlsEnabled(bool on) override { events << QStringLiteral("audio %1").arg(on); }
    void setVolumes(int mic, int speaker) override {
        events << QStringLiteral("volumes %1 %2").arg(mic).arg(speaker);
    }
    void participantConnected(int slot) override { events << QStringLiteral("connected %1").arg(slot); }
    void playSoundWithPrefsKey(const QString &key) override { events << QStringLiteral("sound %1").arg(key); }
};

// A voice engine that records the calls made on it.
class RecordingVoice : public VoiceChannels {
public:
    QStringList calls;
    // Channel numbers are handed out from 0 upward, one per successful create.
    int nextChannel = 0;
    // When set, createChannel returns -1 but still logs "create", so a test sees the attempt.
    bool failCreate = false;
    // numCodecs and codecAtIndex both read this list, so a test can reorder or empty it; each
    // codec's pltype is its index.
    QStringList codecNames{QStringLiteral("PCMU"), QStringLiteral("PCMA"), QStringLiteral("G722")};

    int createChannel() override {
        calls << QStringLiteral("create");
        return failCreate ? -1 : nextChannel++;
    }
    bool deleteChannel(int c) override { return log(QStringLiteral("delete %1").arg(c)); }
    bool setSendIP(int c, const QString &ip) override {
        return log(QStringLiteral("sendIP %1 %2").arg(c).arg(ip));
    }
    bool setSendPort(int c, quint16 p) override {
        return log(QStringLiteral("sendPort %1 %2").arg(c).arg(p));
    }
    bool setRecPort(int c, quint16 p) override { return log(QStringLiteral("recPort %1 %2").arg(c).arg(p)); }
    bool addToConference(int c, bool on) override {
        return log(QStringLiteral("conference %1 %2").arg(c).arg(on));
    }
    int numCodecs() override { return codecNames.size(); }
    std::optional<QVariantMap> codecAtIndex(int i) override {
        // An index outside the list, such as 3 with the three default names, gives no codec.
        if (i < 0 || i >= codecNames.size()) return std::nullopt;
        return QVariantMap{{QStringLiteral("plname"), codecNames.at(i)}, {QStringLiteral("pltype"), i}};
    }
    bool setSendCodec(int c, const QVariantMap &codec) override {
        // Only the codec's name is logged; channel 0 with PCMU gives "codec 0 PCMU".
        return log(
            QStringLiteral("codec %1 %2").arg(c).arg(codec.value(QStringLiteral("plname")).toString()));
    }
    bool startListen(int c) override { return log(QStringLiteral("listen %1").arg(c)); }
    bool startPlayout(int c) override { return log(QStringLiteral("playout %1").arg(c)); }
    bool startSend(int c) override { return log(QStringLiteral("send %1").arg(c)); }
    // Fixed volumes, the same for every channel.
    int micVolume() override { return 200; }
    int speakerVolume() override { return 100; }

private:
    // Every setter goes through here and returns true, so createChannel is the only call a test
    // can make fail.
    bool log(const QString &line) {
        calls << line;
        return true;
    }
};
