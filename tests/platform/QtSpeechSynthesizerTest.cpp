// The speech synthesizer against the real speech service the test services start (speech-dispatcher
// with the espeak-ng voices, speaking into the test sound server's null sink).
#include "platform/QtSpeechSynthesizer.h"
#include "support/Sanitizers.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using State = SpeechSynthesizer::State;

// Long enough to be still speaking when the test stops it.
const QString kLongText = QStringLiteral(
    "One two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
    "seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three twenty-four twenty-five.");

bool reaches(const QtSpeechSynthesizer &speech, State state) {
    return QTest::qWaitFor([&] { return speech.state() == state || speech.state() == State::Unavailable; },
                           30000) &&
           speech.state() == state;
}

} // namespace

TEST(QtSpeechSynthesizer, SpeaksThroughTheSpeechServiceAndStops) {
    if (qEnvironmentVariableIsEmpty("SPEECHD_ADDRESS"))
        GTEST_SKIP() << "no speech service: run under scripts/test";
    // The service's client library reads its reply of several hundred voices with a search per line
    // from the start of the reply, which the address sanitizer's checks turn into minutes.
    if (sanitizers::active())
        GTEST_SKIP() << "the speech service's voice list takes minutes under the sanitizers";
    QtSpeechSynthesizer speech;
    QList<State> seen;
    QObject::connect(&speech, &SpeechSynthesizer::stateChanged, [&seen](State state) { seen << state; });
    EXPECT_EQ(speech.state(), State::NotStarted);

    // Asked before the service answered, the text waits for it.
    speech.speak(kLongText);
    EXPECT_EQ(speech.state(), State::Starting);
    EXPECT_TRUE(speech.isSpeaking());
    ASSERT_TRUE(reaches(speech, State::Speaking)) << speech.unavailableReason().toStdString();
    EXPECT_TRUE(speech.isSpeaking());
    speech.stop();
    ASSERT_TRUE(reaches(speech, State::Ready)) << speech.unavailableReason().toStdString();
    EXPECT_FALSE(speech.isSpeaking());

    // A short text is spoken to its end.
    seen.clear();
    speech.speak(QStringLiteral("Done."));
    EXPECT_TRUE(speech.isSpeaking());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return seen.contains(State::Speaking) && !speech.isSpeaking(); }, 30000))
        << speech.unavailableReason().toStdString();
    EXPECT_EQ(speech.state(), State::Ready);
    EXPECT_FALSE(seen.contains(State::Unavailable));
}

TEST(QtSpeechSynthesizer, WithoutTheEngineNoVoiceSpeaksAndTheReasonIsGiven) {
    QtSpeechSynthesizer speech(QStringLiteral("no-such-engine"));
    speech.speak(QStringLiteral("Hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return speech.state() == State::Unavailable; }, 30000));
    EXPECT_FALSE(speech.unavailableReason().isEmpty());
    EXPECT_FALSE(speech.isSpeaking());
    speech.speak(QStringLiteral("Hello again"));
    EXPECT_EQ(speech.state(), State::Unavailable);
    EXPECT_FALSE(speech.isSpeaking());
}
