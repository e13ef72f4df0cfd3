#pragma once

#include "media/VoiceEngineError.h"
#include "media/VoiceStreamDelegate.h"

#include <QString>
#include <QVariantMap>
#include <map>
#include <memory>
#include <optional>

namespace voicekit {
class AudioDeviceModule;
class VoiceKit;
struct CodecInst;
struct CallStatistics;
} // namespace voicekit

inline constexpr char VoiceEngineErrorDomain[] = "voiceEngineErrorDomain";

// The only door to the voice kit: forwards each operation, turns its codes into error objects and its
// records into dictionaries, and keeps the stream bridges the kit calls alive while they run.
// Operations taking an error place write it whenever it is given: none on success.
class VoiceEngine {
public:
    using Error = std::optional<VoiceEngineError>;

    static VoiceEngine *sharedInstance(); // made on first use; none while the kit refuses to start
    // The shared engine when one has been made; never makes one.
    static VoiceEngine *currentInstance() { return s_instance.get(); }
    static void dispose();
    // A wrapper with a kit of its own, or none when the kit fails to initialise.
    static std::unique_ptr<VoiceEngine> init();
    // The same with sound I/O supplied by the caller instead of the sound server.
    static std::unique_ptr<VoiceEngine> init(std::unique_ptr<voicekit::AudioDeviceModule> device);
    ~VoiceEngine();
    VoiceEngine(const VoiceEngine &) = delete;
    VoiceEngine &operator=(const VoiceEngine &) = delete;

    int createChannel(Error *error = nullptr);
    bool deleteChannel(int channel, Error *error = nullptr);
    int numCodecs(Error *error = nullptr);
    std::optional<QVariantMap> codecAtIndex(int index, Error *error = nullptr);
    bool setSendCodec(int channel, const QVariantMap &codec, Error *error = nullptr);
    bool setSendIP(int channel, const QString &ip, Error *error = nullptr);
    bool setSendPort(int channel, int port, Error *error = nullptr);
    bool setRecPort(int channel, int port, const QString &multiCastAddr, const QString &ip,
                    Error *error = nullptr);
    bool startListen(int channel, Error *error = nullptr);
    bool startPlayout(int channel, Error *error = nullptr);
    bool startSend(int channel, Error *error = nullptr);
    bool stopPlayout(int channel, Error *error = nullptr);
    bool stopSend(int channel, Error *error = nullptr);
    bool addToConference(int channel, bool enable, bool includeCSRCs, Error *error = nullptr);
    bool setSoundInDevice(quint32 inDevice, quint32 outDevice, Error *error = nullptr);
    bool setEchoCancellationMode(int mode, Error *error = nullptr);
    bool setAutoGainControlStatus(int status, Error *error = nullptr);
    bool setSpeakerVolume(quint32 volume, Error *error = nullptr);
    int speakerVolume(Error *error = nullptr);
    bool setMicVolume(quint32 volume, Error *error = nullptr);
    int micVolume(Error *error = nullptr);
    int inputLevel();
    int outputLevel(int channel);

    bool startRecordingMicrophoneToDelegate(VoiceStreamDelegate *delegate,
                                            const std::optional<QVariantMap> &codec, Error *error = nullptr);
    bool stopRecordingMicrophone(Error *error = nullptr);
    bool startPlayingPCM(int channel, VoiceStreamDelegate *delegate, int fileFormat, float volumeScaling,
                         Error *error = nullptr);
    bool stopPlayingPCM(int channel, Error *error = nullptr);
    bool isPlayingPCM(int channel, Error *error = nullptr);

    QString version(); // null when the kit cannot tell
    Error lastError();
    Error errorForResult(int result);
    // The error object for a kit code; none for 0.
    static Error errorForCode(int code);

    static std::optional<QVariantMap> dictionaryFromCodec(const voicekit::CodecInst *codec);
    // Fills the caller's record; answers it, or nullptr (record untouched) without a dictionary.
    static voicekit::CodecInst *codecFromDictionary(const QVariantMap *dictionary,
                                                    voicekit::CodecInst *codec);
    static std::optional<QVariantMap>
    dictionaryFromCallStatistics(const voicekit::CallStatistics *statistics);

    // Keys of the stream bridges currently handed to the kit (for inspection).
    QStringList callbackKeys() const;

private:
    explicit VoiceEngine(std::unique_ptr<voicekit::VoiceKit> kit);
    bool boolResult(int result, Error *error);
    int valueResult(int result, Error *error);

    std::unique_ptr<voicekit::VoiceKit> _ve;
    // Bridges by key ("record_mic", "play_pcm_%d"), owned from a successful start to the matching stop.
    std::map<QString, std::shared_ptr<void>> _callbacks;

    static std::unique_ptr<VoiceEngine> s_instance;
};
