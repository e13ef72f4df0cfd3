/*
 * Integer error codes that the kit hands its callers, whose values must match the callers' error
 * table; zero is success and the rest fall in three ranges starting at 8001, 9002 and 10001.
 */
#pragma once

// The kit's error codes, as its callers' error table knows them.
namespace voicekit::errors {
// The only code that means no error, so callers can test a result against zero.
inline constexpr int kNone = 0;
inline constexpr int kNoPort = 8001;
inline constexpr int kInvalidChannel = 8002;
inline constexpr int kNotSupported = 8003;
inline constexpr int kListIndex = 8004;
inline constexpr int kOutOfRange = 8005;
inline constexpr int kInvalidPort = 8006;
inline constexpr int kInvalidPayloadName = 8007;
inline constexpr int kInvalidFrequency = 8008;
inline constexpr int kInvalidPayloadType = 8009;
inline constexpr int kInvalidPacketSize = 8010;
inline constexpr int kPacketSizeChange = 8011;
inline constexpr int kAlreadyListening = 8012;
inline constexpr int kChannelNotCreated = 8013;
// The numbering skips 8014 to 8017 here, and later 8022, 8024, 8025 and 8027 to 8029; each value
// is fixed by the table, not by its place in this list.
inline constexpr int kAlreadySending = 8018;
inline constexpr int kInvalidIPAddress = 8019;
inline constexpr int kAlreadyPlaying = 8020;
inline constexpr int kBufferTooSmall = 8021;
inline constexpr int kInvalidChannels = 8023;
inline constexpr int kNotInitialized = 8026;
inline constexpr int kSoundCardFailure = 8030;
inline constexpr int kInvalidRate = 8031;
// The second range begins here, at 9002.
inline constexpr int kCannotSetMicLevel = 9002;
inline constexpr int kCannotSetSpeakerVolume = 9003;
inline constexpr int kCannotAccessMicLevel = 9004;
inline constexpr int kCannotAccessSpeakerVolume = 9005;
inline constexpr int kCannotInitAEC = 9008;
// The third range begins here, at 10001, and its values are not contiguous either.
inline constexpr int kUndefinedSoundCardError = 10001;
inline constexpr int kCannotOpenRecording = 10002;
inline constexpr int kCannotBindReceiveSocket = 10003;
inline constexpr int kCannotCreateReceiveThread = 10011;
inline constexpr int kCannotOpenPlayout = 10013;
inline constexpr int kCannotBindSendSocket = 10015;
} // namespace voicekit::errors
