/*
 * Wraps a voice kit object behind one engine. Each operation forwards to the kit, and the kit's
 * integer result becomes a bool or value plus an optional error object, built from a fixed
 * code-to-message table. A shared instance is made lazily into s_instance and lives until dispose,
 * while init can also build separate wrappers, each owning its own kit. Codec and call-statistics
 * records cross the boundary as QVariantMaps keyed by fixed strings. Stream bridges handed to the
 * kit for microphone recording and PCM playback are held in _callbacks from a successful start
 * until the matching stop or the engine's destruction, which terminates the kit first.
 */
#include "media/VoiceEngine.h"

#include "media/MyInStream.h"
#include "media/MyOutStream.h"
#include "platform/Log.h"
#include "platform/voicekit/CallStatistics.h"
#include "platform/voicekit/CodecInst.h"
#include "platform/voicekit/VoiceKit.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {
namespace codeckeys {
// Keys of the codec dictionaries: dictionaryFromCodec writes these strings and codecFromDictionary
// reads them, so changing one changes what callers must pass in both directions.
const QString pltype = QStringLiteral("pltype");
const QString plname = QStringLiteral("plname");
const QString plfreq = QStringLiteral("plfreq");
const QString pacsize = QStringLiteral("pacsize");
const QString channels = QStringLiteral("channels");
const QString rate = QStringLiteral("rate");
} // namespace codeckeys

namespace statskeys {
// Keys of the dictionary built by dictionaryFromCallStatistics.
const QString fractionLost = QStringLiteral("fraction_lost");
const QString cumLost = QStringLiteral("cum_lost");
const QString extMax = QStringLiteral("ext_max");
const QString jitter = QStringLiteral("jitter");
const QString rtt = QStringLiteral("RTT");
const QString bytesSent = QStringLiteral("bytesSent");
const QString packetsSent = QStringLiteral("packetsSent");
const QString bytesReceived = QStringLiteral("bytesReceived");
const QString packetsReceived = QStringLiteral("packetsReceived");
} // namespace statskeys

// Returned for every code the table lacks; errorForCode passes it through translation like the
// listed messages.
const char kUnknownError[] = "An unknown error occurred with the voice engine";

// Maps a kit error code to its English message. The function-local static table is built once on
// first call, which the language makes thread-safe, and is never changed. An unknown code such as
// 12345 gets kUnknownError rather than null, so the result can always go to translate.
const char *messageForCode(int code) {
    static const std::unordered_map<int, const char *> table = {
        {8001, "No port has been set for listening/sending"},
        {8002, "Invalid channel number as function input"},
        {8003, "This functionality is not included in this version"},
        {8004, "The input list number is larger/smaller than list size"},
        {8005, "The input variable is outside of the allowed range"},
        {8006, "The input port number is outside of the allowed range"},
        {8007, "The input payload name is not correct"},
        {8008, "The input frequency is not allowed"},
        {8009, "The input payload type is outside of the allowed range or belongs to a codec not supported"},
        {8010, "The input packet size is not supported"},
        {8011, "Change of packet size during call is not supported"},
        {8012, "VoiceEngine is already listening"},
        {8013, "The channel is not created yet"},
        {8014, "Conferencing is not supported in this version"},
        {8015, "Failed to prepare header for recording buffer"},
        {8016, "Failed to add buffer for recording"},
        {8017, "Failed to prepare header for playback buffer"},
        {8018, "VoiceEngine is already sending"},
        {8019, "The input IP address is invalid"},
        {8020, "VoiceEngine is already playing"},
        {8021, "The input buffer is to small to hold all version info"},
        {8022, "The input DTMF tone number is invalid"},
        {8023, "The input channels is not correct (codec parameter)"},
        {8024, "Setting a new payload type for receiving failed"},
        {8025, "Encryption has not been initialized. That is an object to an encryption algorithm has not "
               "been passed to the VoiceEngine"},
        {8026, "VoiceEngine has not been initialized yet"},
        {8027, "DTMF tones cannot be sent until the VoiceEngine has started sending media"},
        {8028, "VoiceEngine is not compiled to support external transport protocol"},
        {8029,
         "VoiceEngine is compiled to support external transport protocol and these calls have no meaning"},
        {8030, "Sound card failure"},
        {8031, "Rate is not valid"},
        {8032, "RTP packet seems to be corrupt"},
        {8034, "Incoming timestamp parameter is out of sequence"},
        {8036, "Previous DTMF tone is still ongoing. Wait 100ms and try again"},
        {9001, "RTCP packets problem"},
        {9002, "Cannot set microphone level"},
        {9003, "Cannot set speaker volume"},
        {9004, "Cannot access sound card to change or retrieve recording level"},
        {9005, "Cannot access sound card to change or retrieve speaker volume"},
        {9006, "Cannot retrieve speaker volume"},
        {9007, "Cannot create thread for receiving RTCP packets"},
        {9008, "Cannot init AEC"},
        {9009, "Cannot init AES"},
        {9010, "Cannot set TOS for outgoing stream."},
        {9011, "Vqmon call fails enabled Faulty parameters"},
        {9012, "VQMon must be enabled first"},
        {9013, "VE Recording error"},
        {9014, "SRTP error"},
        {10001, "Undefined sound card error"},
        {10002, "Cannot open sound card for recording"},
        {10003, "Cannot bind the socket for receiving RTP packets"},
        {10004, "Write to sound card failed (invalid handle)"},
        {10005, "Write to sound card failed (no driver)"},
        {10006, "Write to sound card failed (no memory)"},
        {10007, "Write to sound card failed (header not prepared)"},
        {10008, "Write to sound card failed (still playing)"},
        {10009, "Write to sound card failed (undefined error)"},
        {10010, "Read from sound card failed (undefined error)"},
        {10011, "Cannot create thread for receiving RTP packets"},
        {10012, "Cannot start recording from sound card"},
        {10013, "Cannot open sound card for play back"},
        {10014, "Cannot start up windows sockets"},
        {10015, "Cannot bind the socket for sending RTP packets"},
        {10016, "This is not a valid file, or the file cannot be opened for reading"},
    };
    const auto it = table.find(code);
    return it == table.end() ? kUnknownError : it->second;
}

// Keeps a null QString apart from an empty one: null stays a null QByteArray, so orNull later
// hands the kit nullptr, while "" becomes an empty, non-null array and so a pointer to an empty
// string.
QByteArray utf8OrNull(const QString &text) {
    return text.isNull() ? QByteArray() : text.toUtf8();
}
// The pointer is into the caller's QByteArray, which is zero-terminated, so that array must stay
// alive until the kit call returns.
const char *orNull(const QByteArray &bytes) {
    return bytes.isNull() ? nullptr : bytes.constData();
}
} // namespace

// Empty until sharedInstance succeeds, and again after dispose.
std::unique_ptr<VoiceEngine> VoiceEngine::s_instance;

// A failed init leaves s_instance empty, so each call retries init while it keeps failing and may
// answer nullptr.
VoiceEngine *VoiceEngine::sharedInstance() {
    if (!s_instance) s_instance = init();
    return s_instance.get();
}

// Destroys the shared engine, which terminates its kit. Pointers earlier returned by
// sharedInstance or currentInstance dangle afterwards, and the next sharedInstance call builds a
// fresh engine.
void VoiceEngine::dispose() {
    s_instance.reset();
}

std::unique_ptr<VoiceEngine> VoiceEngine::init() {
    return init(nullptr);
}

// The kit is given the device, which may be null. A nonzero result from the kit's init is read
// back as that kit's last error and logged, and then no engine is returned.
std::unique_ptr<VoiceEngine> VoiceEngine::init(std::unique_ptr<voicekit::AudioDeviceModule> device) {
    std::unique_ptr<VoiceEngine> engine(
        new VoiceEngine(std::make_unique<voicekit::VoiceKit>(std::move(device))));
    if (engine->_ve->init() != 0) {
        const Error error = engine->lastError();
        Log::line(QStringLiteral("GIPSVE_Init failed, %1")
                      .arg(error ? QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
                                       .arg(error->domain)
                                       .arg(error->code)
                                       .arg(error->localizedDescription)
                                 : QStringLiteral("(null)")));
        // Returning nullptr destroys engine here, so ~VoiceEngine still calls terminate on the kit
        // whose init failed.
        return nullptr;
    }
    return engine;
}

// Private, so engines come only from init, which checks that the kit started.
VoiceEngine::VoiceEngine(std::unique_ptr<voicekit::VoiceKit> kit)
    : _ve(std::move(kit)) {}

VoiceEngine::~VoiceEngine() {
    // Terminating stops the kit's threads, so bridges still registered can go with the wrapper.
    if (_ve && _ve->terminate() != 0) {
        const Error error = lastError();
        Log::line(QStringLiteral("VoiceEngine terminate failed, %1")
                      .arg(error ? error->localizedDescription : QStringLiteral("(null)")));
    }
    // Members would otherwise be destroyed in reverse declaration order, releasing _callbacks
    // before _ve. Resetting _ve first keeps the bridges alive until the kit object is gone.
    _ve.reset();
    _callbacks.clear();
}

// Code 0 means no error. Any other code keeps its number and gets the message translated in the
// "VoiceEngine" context. For example, 8013 gives "The channel is not created yet" in the current
// language, while an unlisted code gets the generic message.
VoiceEngine::Error VoiceEngine::errorForCode(int code) {
    if (code == 0) return std::nullopt;
    const char *message = messageForCode(code);
    return VoiceEngineError{QString::fromLatin1(VoiceEngineErrorDomain), code,
                            QCoreApplication::translate("VoiceEngine", message)};
}

// Built from the code the kit itself holds, not from any result this wrapper has seen.
VoiceEngine::Error VoiceEngine::lastError() {
    return errorForCode(_ve->lastError());
}

// Only -1 counts as failure. Any other result, including positive values such as channel numbers,
// gives no error: createChannel returning 3 gives none, while returning -1 gives lastError().
VoiceEngine::Error VoiceEngine::errorForResult(int result) {
    return result == -1 ? lastError() : std::nullopt;
}

// The error slot, when given, is written every time and cleared unless the result was -1. Success
// means exactly 0, so a result other than 0 or -1 returns false with no error.
bool VoiceEngine::boolResult(int result, Error *error) {
    if (error) *error = errorForResult(result);
    return result == 0;
}

// Passes the kit's value through unchanged, so a caller sees -1 both as the return and, when an
// error slot is given, as an error object.
int VoiceEngine::valueResult(int result, Error *error) {
    if (error) *error = errorForResult(result);
    return result;
}

int VoiceEngine::createChannel(Error *error) {
    return valueResult(_ve->createChannel(), error);
}

bool VoiceEngine::deleteChannel(int channel, Error *error) {
    return boolResult(_ve->deleteChannel(channel), error);
}

int VoiceEngine::numCodecs(Error *error) {
    return valueResult(_ve->numCodecs(), error);
}

// The error is cleared first so that a success leaves none. Any nonzero result answers nullopt,
// though an error object is produced only for -1.
std::optional<QVariantMap> VoiceEngine::codecAtIndex(int index, Error *error) {
    if (error) *error = std::nullopt;
    voicekit::CodecInst codec{};
    // The kit takes the index as a 16-bit number.
    const int result = _ve->getCodec(static_cast<int16_t>(index), codec);
    if (result != 0) {
        if (error) *error = errorForResult(result);
        return std::nullopt;
    }
    return dictionaryFromCodec(&codec);
}

// Missing keys become 0 and a missing name becomes empty, because codecFromDictionary reads each
// entry with toInt or toString.
bool VoiceEngine::setSendCodec(int channel, const QVariantMap &codec, Error *error) {
    voicekit::CodecInst inst{};
    codecFromDictionary(&codec, &inst);
    return boolResult(_ve->setSendCodec(channel, inst), error);
}

// bytes must stay in scope across the kit call because orNull points into it. A null ip reaches
// the kit as nullptr, an empty one as "".
bool VoiceEngine::setSendIP(int channel, const QString &ip, Error *error) {
    const QByteArray bytes = utf8OrNull(ip);
    return boolResult(_ve->setSendIP(channel, orNull(bytes)), error);
}

bool VoiceEngine::setSendPort(int channel, int port, Error *error) {
    return boolResult(_ve->setSendPort(channel, port), error);
}

bool VoiceEngine::setRecPort(int channel, int port, const QString &multiCastAddr, const QString &ip,
                             Error *error) {
    // Both arrays outlive the kit call. Either string may be null, and the kit then gets nullptr
    // in that place.
    const QByteArray multicast = utf8OrNull(multiCastAddr);
    const QByteArray local = utf8OrNull(ip);
    return boolResult(_ve->setRecPort(channel, port, orNull(multicast), orNull(local)), error);
}

bool VoiceEngine::startListen(int channel, Error *error) {
    return boolResult(_ve->startListen(channel), error);
}
bool VoiceEngine::startPlayout(int channel, Error *error) {
    return boolResult(_ve->startPlayout(channel), error);
}
bool VoiceEngine::startSend(int channel, Error *error) {
    return boolResult(_ve->startSend(channel), error);
}
bool VoiceEngine::stopPlayout(int channel, Error *error) {
    return boolResult(_ve->stopPlayout(channel), error);
}
bool VoiceEngine::stopSend(int channel, Error *error) {
    return boolResult(_ve->stopSend(channel), error);
}

bool VoiceEngine::addToConference(int channel, bool enable, bool includeCSRCs, Error *error) {
    // The kit's fourth argument is always false here; enable and includeCSRCs pass straight
    // through.
    return boolResult(_ve->addToConference(channel, enable, includeCSRCs, false), error);
}

bool VoiceEngine::setSoundInDevice(quint32 inDevice, quint32 outDevice, Error *error) {
    // Both device numbers go to the kit in a single call.
    return boolResult(_ve->setSoundDevices(inDevice, outDevice), error);
}

bool VoiceEngine::setEchoCancellationMode(int mode, Error *error) {
    return boolResult(_ve->setECStatus(mode), error);
}

bool VoiceEngine::setAutoGainControlStatus(int status, Error *error) {
    return boolResult(_ve->setAGCStatus(status), error);
}

bool VoiceEngine::setSpeakerVolume(quint32 volume, Error *error) {
    return boolResult(_ve->setSpeakerVolume(volume), error);
}

int VoiceEngine::speakerVolume(Error *error) {
    return valueResult(_ve->getSpeakerVolume(), error);
}

bool VoiceEngine::setMicVolume(quint32 volume, Error *error) {
    return boolResult(_ve->setMicVolume(volume), error);
}

int VoiceEngine::micVolume(Error *error) {
    return valueResult(_ve->getMicVolume(), error);
}

// Takes no error slot: the kit's level is returned as is.
int VoiceEngine::inputLevel() {
    return _ve->getInputLevel();
}

int VoiceEngine::outputLevel(int channel) {
    return _ve->getOutputLevel(channel);
}

// The bridge is made before the kit call and registered only on success; on failure it is freed
// when this function returns. A given codec is converted into inst, which lives only for this
// call, and without one the kit gets nullptr.
bool VoiceEngine::startRecordingMicrophoneToDelegate(VoiceStreamDelegate *delegate,
                                                     const std::optional<QVariantMap> &codec, Error *error) {
    auto bridge = std::make_shared<MyOutStream>(delegate);
    voicekit::CodecInst inst{};
    // codecFromDictionary answers &inst, so kitCodec points at this local record.
    const voicekit::CodecInst *kitCodec = codec ? codecFromDictionary(&*codec, &inst) : nullptr;
    const int result = _ve->startRecordingMicrophone(bridge.get(), kitCodec);
    if (result == 0)
        _callbacks[QStringLiteral("record_mic")] = bridge; // a bridge it replaces is no longer called
    return boolResult(result, error);
}

// Stops first and only then erases the bridge. The erase happens whether or not the kit reports
// success, and does nothing if no bridge was registered.
bool VoiceEngine::stopRecordingMicrophone(Error *error) {
    const int result = _ve->stopRecordingMicrophone();
    // Only now that the kit has stopped writing can the bridge go.
    _callbacks.erase(QStringLiteral("record_mic"));
    return boolResult(result, error);
}

// Each channel has its own key, so channel 2 uses "play_pcm_2" and several channels keep separate
// bridges. Starting again on a channel replaces and frees that channel's earlier bridge.
bool VoiceEngine::startPlayingPCM(int channel, VoiceStreamDelegate *delegate, int fileFormat,
                                  float volumeScaling, Error *error) {
    auto bridge = std::make_shared<MyInStream>(delegate);
    const int result = _ve->playPCM(channel, bridge.get(), fileFormat, volumeScaling);
    if (result == 0) _callbacks[QStringLiteral("play_pcm_%1").arg(channel)] = bridge;
    return boolResult(result, error);
}

bool VoiceEngine::stopPlayingPCM(int channel, Error *error) {
    // Uses the kit's file-playing stop, then frees that channel's bridge whatever the result.
    const int result = _ve->stopPlayingFile(channel);
    _callbacks.erase(QStringLiteral("play_pcm_%1").arg(channel));
    return boolResult(result, error);
}

// Only a result of 1 counts as playing. Both 0 and -1 give false, and only -1 fills the error.
bool VoiceEngine::isPlayingPCM(int channel, Error *error) {
    const int result = _ve->isPlayingFile(channel);
    if (error) *error = errorForResult(result);
    return result == 1;
}

// strnlen bounds the length, so a buffer filled to all 1024 bytes with no zero byte is still read
// within bounds. A failing kit call gives a null QString, distinct from an empty version.
QString VoiceEngine::version() {
    char buffer[1024] = {};
    if (_ve->getVersion(buffer, sizeof buffer) != 0) return QString();
    return QString::fromUtf8(buffer, static_cast<qsizetype>(strnlen(buffer, sizeof buffer)));
}

// plname is a fixed array that may be full with no terminator, so strnlen caps the read at the
// array's size.
std::optional<QVariantMap> VoiceEngine::dictionaryFromCodec(const voicekit::CodecInst *codec) {
    if (!codec) return std::nullopt;
    return QVariantMap{
        {codeckeys::pltype, codec->pltype},
        {codeckeys::plname, QString::fromUtf8(codec->plname, static_cast<qsizetype>(strnlen(
                                                                 codec->plname, sizeof codec->plname)))},
        {codeckeys::plfreq, codec->plfreq},
        {codeckeys::pacsize, codec->pacsize},
        {codeckeys::channels, codec->channels},
        {codeckeys::rate, codec->rate},
    };
}

// Overwrites every field of the record. Absent or non-numeric entries become 0 through
// QVariant::toInt. The name is cut to the field's size in UTF-8 bytes, which may split a multibyte
// character. The record is answered so the call can be used inline, as
// startRecordingMicrophoneToDelegate does.
voicekit::CodecInst *VoiceEngine::codecFromDictionary(const QVariantMap *dictionary,
                                                      voicekit::CodecInst *codec) {
    if (!dictionary || !codec) return nullptr;
    codec->pltype = dictionary->value(codeckeys::pltype).toInt();
    codec->plfreq = dictionary->value(codeckeys::plfreq).toInt();
    codec->pacsize = dictionary->value(codeckeys::pacsize).toInt();
    codec->channels = dictionary->value(codeckeys::channels).toInt();
    codec->rate = dictionary->value(codeckeys::rate).toInt();
    // At most the 32 bytes of the field; a full-length name has no zero byte, and the kit reads it bounded.
    const QByteArray name = dictionary->value(codeckeys::plname).toString().toUtf8();
    // Zeroing first pads a shorter name: "abc" fills 3 bytes and the rest stay zero, so
    // dictionaryFromCodec's strnlen stops right after it.
    std::memset(codec->plname, 0, sizeof codec->plname);
    std::memcpy(codec->plname, name.constData(), std::min<size_t>(size_t(name.size()), sizeof codec->plname));
    return codec;
}

// static_cast<uint> gives the first four fields one QVariant type, uint, whatever their declared
// width. The RTT and the byte and packet counters go in with their own types.
std::optional<QVariantMap> VoiceEngine::dictionaryFromCallStatistics(const voicekit::CallStatistics *s) {
    if (!s) return std::nullopt;
    return QVariantMap{
        {statskeys::fractionLost, static_cast<uint>(s->fractionLost)},
        {statskeys::cumLost, static_cast<uint>(s->cumulativeLost)},
        {statskeys::extMax, static_cast<uint>(s->extendedMax)},
        {statskeys::jitter, static_cast<uint>(s->jitter)},
        {statskeys::rtt, s->rttMs},
        {statskeys::bytesSent, s->bytesSent},
        {statskeys::packetsSent, s->packetsSent},
        {statskeys::bytesReceived, s->bytesReceived},
        {statskeys::packetsReceived, s->packetsReceived},
    };
}

// Keys come in std::map order, sorted by QString comparison. So "play_pcm_10" comes before
// "play_pcm_2", and both come before "record_mic".
QStringList VoiceEngine::callbackKeys() const {
    QStringList keys;
    for (const auto &[key, bridge] : _callbacks)
        keys << key;
    return keys;
}
