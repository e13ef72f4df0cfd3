#pragma once

#include "platform/SpeechSynthesizer.h"

#include <QString>
#include <functional>
#include <memory>

class QThread;

// The speech synthesizer over Qt's text-to-speech engines (on Linux the speech-dispatcher service, which
// speaks through the sound server). The engine is made, used and deleted on a thread of its own, since
// reaching the service (starting it when it is not running) and asking it for its voices wait on it;
// the main thread only posts to that thread and hears back by queued calls. Main thread only.
class QtSpeechSynthesizer final : public SpeechSynthesizer {
    Q_OBJECT
public:
    // The engine of that name; Qt's default one when empty.
    explicit QtSpeechSynthesizer(QString engineName = {}, QObject *parent = nullptr);
    // Ends the engine's thread, waiting a bounded time for a service that does not answer.
    ~QtSpeechSynthesizer() override;

    State state() const override { return state_; }
    QString unavailableReason() const override { return reason_; }
    bool isSpeaking() const override;
    void speak(const QString &text) override;
    void stop() override;

private:
    struct Relay;
    void start();
    void say(const QString &text);
    void report(State state, const QString &reason);
    void post(std::function<void()> work);

    QString engineName_;
    State state_ = State::NotStarted;
    QString reason_;
    QString pending_;     // asked while the service was being reached
    bool saying_ = false; // handed to the service, which has not begun it yet
    std::shared_ptr<Relay> relay_;
    std::unique_ptr<QThread> thread_;
    QObject *context_ = nullptr; // lives on the thread, with the engine as its child
};
