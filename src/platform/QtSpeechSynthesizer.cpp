/*
 * Runs Qt's text-to-speech engine on a thread of its own, for a synthesizer used from the main
 * thread. start makes the thread and a context object, then posts the engine's setup there. Every
 * later order to the engine goes through post, and the engine is found again by engineOf. Answers
 * come back through a shared Relay as queued calls to report, which keeps state_, pending_ and
 * saying_. A text asked for before the engine is ready waits in pending_.
 */
#include "platform/QtSpeechSynthesizer.h"

#include "platform/Log.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTextToSpeech>
#include <QThread>
#include <QVoice>
#include <utility>

namespace {

const QString kLog = QStringLiteral("[Speech]");
// How long the end of the program waits for the speech thread before leaving it behind.
constexpr int kThreadEndMs = 2000;

QTextToSpeech *engineOf(QObject *context) {
    // When no engine was made, because setup found none usable, this is null, so the posted work
    // does nothing.
    return context->findChild<QTextToSpeech *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

// Carries the speech thread's answers to the synthesizer while it lives; once it is going, they are
// dropped, so a thread still waiting on the service when the program ends never reaches a deleted one.
struct QtSpeechSynthesizer::Relay {
    QMutex mutex;
    // Cleared under the mutex by the destructor; report reads it under the same mutex, so no call
    // is queued to a synthesizer that is gone.
    QtSpeechSynthesizer *owner = nullptr;

    void report(State state, const QString &reason) {
        const QMutexLocker lock(&mutex);
        QtSpeechSynthesizer *to = owner;
        if (!to) return;
        // The call runs on the main thread, where the synthesizer lives.
        QMetaObject::invokeMethod(
            to, [to, state, reason] { to->report(state, reason); }, Qt::QueuedConnection);
    }
};

QtSpeechSynthesizer::QtSpeechSynthesizer(QString engineName, QObject *parent)
    : SpeechSynthesizer(parent)
    , engineName_(std::move(engineName)) {}

QtSpeechSynthesizer::~QtSpeechSynthesizer() {
    if (relay_) {
        const QMutexLocker lock(&relay_->mutex);
        relay_->owner = nullptr;
    }
    // Without a thread, start was never called and there is nothing to end.
    if (!thread_) return;
    // The engine ends on its own thread, what it says ending with it.
    post([context = context_] {
        if (QTextToSpeech *engine = engineOf(context)) engine->stop();
        delete context;
    });
    thread_->quit();
    // If the thread does not end in time, the QThread is let go without being deleted, so the
    // unique_ptr does not delete one that still runs.
    if (!thread_->wait(QDeadlineTimer(kThreadEndMs))) {
        Log::line(kLog,
                  QStringLiteral("the speech service does not answer; its thread ends with the program"));
        (void)thread_.release();
    }
}

bool QtSpeechSynthesizer::isSpeaking() const {
    // saying_ covers the time between posting a text and the engine reporting Speaking.
    return state_ == State::Speaking || saying_ || !pending_.isEmpty();
}

void QtSpeechSynthesizer::speak(const QString &text) {
    if (state_ == State::Unavailable || text.trimmed().isEmpty()) return;
    // start sets Starting, so the first call also lands in the branch below.
    if (state_ == State::NotStarted) start();
    if (state_ == State::Starting) {
        // Only the latest text waits: a second speak during start replaces the first.
        pending_ = text;
        emit stateChanged(state_);
        return;
    }
    say(text);
}

void QtSpeechSynthesizer::stop() {
    const bool wasSpeaking = isSpeaking();
    pending_.clear();
    saying_ = false;
    // In the Starting state no engine exists yet, so clearing pending_ is enough.
    if (state_ == State::Ready || state_ == State::Speaking)
        post([context = context_] {
            if (QTextToSpeech *engine = engineOf(context)) engine->stop();
        });
    // While Speaking, the engine's own change of state reports the stop, so nothing is emitted
    // here.
    if (wasSpeaking && state_ != State::Speaking) emit stateChanged(state_);
}

void QtSpeechSynthesizer::say(const QString &text) {
    saying_ = true;
    post([context = context_, text] {
        if (QTextToSpeech *engine = engineOf(context)) engine->say(text);
    });
    emit stateChanged(state_);
}

void QtSpeechSynthesizer::start() {
    state_ = State::Starting;
    relay_ = std::make_shared<Relay>();
    relay_->owner = this;
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("speech"));
    // The context has no parent and is moved to the thread, and the engine is made as its child
    // there. It is deleted on that thread by the destructor's posted work.
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    thread_->start();
    // The relay is held by shared_ptr, so the thread can still report after the synthesizer is
    // gone.
    post([context = context_, relay = relay_, engineName = engineName_] {
        const QStringList engines = QTextToSpeech::availableEngines();
        // A named engine that is not installed counts as no engine.
        if (engines.isEmpty() || (!engineName.isEmpty() && !engines.contains(engineName))) {
            relay->report(State::Unavailable, tr("No text-to-speech engine is installed."));
            return;
        }
        auto *engine =
            engineName.isEmpty() ? new QTextToSpeech(context) : new QTextToSpeech(engineName, context);
        if (engine->state() == QTextToSpeech::Error) {
            relay->report(State::Unavailable,
                          tr("The speech service could not be reached (%1).").arg(engine->errorString()));
            return;
        }
        if (engine->availableVoices().isEmpty()) {
            relay->report(State::Unavailable, tr("The speech service has no voice installed."));
            return;
        }
        QObject::connect(
            engine, &QTextToSpeech::stateChanged, context, [engine, relay](QTextToSpeech::State state) {
                // Any engine state other than Speaking or Error, such as Paused, is reported as
                // Ready.
                if (state == QTextToSpeech::Speaking)
                    relay->report(State::Speaking, {});
                else if (state == QTextToSpeech::Error)
                    relay->report(State::Unavailable,
                                  tr("The speech service failed (%1).").arg(engine->errorString()));
                else
                    relay->report(State::Ready, {});
            });
        relay->report(State::Ready, {});
    });
    Log::line(kLog, QStringLiteral("reaching the speech service"));
}

void QtSpeechSynthesizer::report(State state, const QString &reason) {
    // Unavailable is final: later answers from the thread are ignored.
    if (state_ == State::Unavailable) return; // for the program's life
    const State was = state_;
    state_ = state;
    reason_ = reason;
    if (state == State::Speaking && was != State::Speaking) Log::line(kLog, QStringLiteral("speaking"));
    if (was == State::Speaking && state != State::Speaking)
        Log::line(kLog, QStringLiteral("stopped speaking"));
    if (state == State::Unavailable) {
        pending_.clear();
        saying_ = false;
        Log::line(kLog, QStringLiteral("no voice can speak: %1").arg(reason));
    } else if (state == State::Speaking || (state == State::Ready && was == State::Speaking)) {
        saying_ = false; // the service has taken the text over, or finished it
    }
    if (was == State::Starting && state == State::Ready && !pending_.isEmpty()) {
        // say emits stateChanged itself, so the return avoids a second signal.
        say(std::exchange(pending_, QString()));
        return;
    }
    emit stateChanged(state_);
}

void QtSpeechSynthesizer::post(std::function<void()> work) {
    // The work runs on the speech thread's event loop, in the order it was posted.
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}
