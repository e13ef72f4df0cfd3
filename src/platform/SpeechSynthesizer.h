#pragma once

#include <QObject>
#include <QString>

// Speaks text aloud through the desktop's speech service. The service is reached with the first text
// to speak, and nothing here waits on it: the state follows its answers, announced by stateChanged.
// Main thread only.
class SpeechSynthesizer : public QObject {
    Q_OBJECT
public:
    enum class State {
        NotStarted,  // nothing spoken yet; the service is reached with the first text
        Starting,    // reaching the service
        Ready,       // a voice waits for text
        Speaking,    // the service speaks
        Unavailable, // no voice can speak; unavailableReason() says why
    };

    using QObject::QObject;

    virtual State state() const = 0;
    // Why no voice can speak, in the member's words; empty while one can.
    virtual QString unavailableReason() const = 0;
    // Whether something is being spoken or is about to be (asked while the service was being reached).
    virtual bool isSpeaking() const = 0;
    // Speaks the text, ending what is spoken first; nothing while unavailable.
    virtual void speak(const QString &text) = 0;
    // Ends what is spoken, and forgets a text still waiting for the service.
    virtual void stop() = 0;

signals:
    void stateChanged(SpeechSynthesizer::State state);
};
