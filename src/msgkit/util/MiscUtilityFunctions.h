// MiscUtilityFunctions.h — argument parsing, standard options, daemon start, time texts and byte helpers.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>
#include <cstdio>

namespace msgkit {

class ByteBuffer;
class Message;

/// Deepest nesting of "begin" blocks `ParseArgumentFile` follows; deeper files are refused.
constexpr uint32_t kMaxArgumentBlockDepth = 64;

// Argument parsing. Options become "CSTR" fields of the target Message named by the
// option: "name=value" (name lower-cased, both sides trimmed, leading "-" dropped) or a
// bare word (case kept, empty value). Repeated names append values in order. A name that
// holds another type is replaced. Each call stops at the first word that cannot be added
// (out of memory) with -1; fields added before stay.

/// One word as above. An empty name adds nothing and returns 0.
[[nodiscard]] int32_t ParseArgument(const String& word, Message& target);
/// Every word of an argument vector, the program path included.
[[nodiscard]] int32_t ParseArgumentsIntoMessage(int32_t argc, const char* const* argv, Message& target);
[[nodiscard]] int32_t ParseArgumentsIntoMessage(int32_t argc, char** argv, Message& target);
/// One line of words: double quotes keep blanks inside a word (an escaped quote \" is kept
/// as it is), "#" outside quotes starts a comment, and "name = value", "name =value" and
/// "name= value" join into one word.
[[nodiscard]] int32_t ParseArgumentLine(const String& line, Message& target);
/// Lines of at most 2047 characters from `file` until its end or an "end" line; a line
/// "begin <name>" opens a nested Message added under <name> (lower case) and filled up to
/// its "end". Blocks nested deeper than kMaxArgumentBlockDepth fail (-1, logged).
[[nodiscard]] int32_t ParseArgumentFile(FILE* file, Message& target);

/// The first value of string field `fieldName` as a port: 0 when its low 16 bits are not
/// 0 (*outPort set), -1 otherwise or when the field is absent.
[[nodiscard]] int32_t ParsePortArgument(const Message& args, const String& fieldName, uint16_t* outPort);
/// The first value of `fieldName` as "host" or "host:port": -1 when absent; otherwise the
/// host goes to *outHost and a port whose low 16 bits are not 0 to *inOutPort (which is
/// left alone without one).
[[nodiscard]] int32_t ParseHostPortArgument(const Message& args, const String& fieldName, String* outHost,
                                            uint16_t* inOutPort);

/// Acts on the standard options, in this order: "daemon" (continues as a detached daemon
/// child; exits with code 10 when that fails), "console" (nothing to do: the program
/// writes to its terminal already), "display" and "log" (console and file log levels by
/// keyword), "localhost" (the address used for 127.0.0.1), and "catchsignals" (SIGINT
/// and SIGTERM become a shutdown request, see platform/SignalCatcher.h). Bad values are
/// logged and otherwise ignored.
void ApplyStandardArguments(const Message& args);

/// Forks: the parent ends with exit code 0 (or, when `outReturningAsParent` is given,
/// returns 0 with it set to true); the child starts a new session and returns 0 with it
/// false. -1 (in the original process) when the fork fails; the child's failure to
/// start a session also gives -1, in the child.
[[nodiscard]] int32_t SpawnDaemonChild(bool* outReturningAsParent = nullptr);
/// `SpawnDaemonChild`, then a second fork so the daemon can never regain a terminal; the
/// daemon changes to `workingFolder` (null: "/"), reads standard input from /dev/null and
/// sends standard output and error to `outputFileName` (appending; created with mode 0600
/// when `createOutputFile`) or, without a name, to /dev/null. Returns 0 in the daemon.
[[nodiscard]] int32_t DetachAsDaemon(bool* outReturningAsParent, const char* workingFolder,
                                     const char* outputFileName, bool createOutputFile);

// Numbers.
/// The leading run of decimal digits (0 without one); more than 20 digits wrap mod 2^64.
[[nodiscard]] uint64_t ParseUnsignedDecimal64(const char* text);
/// Skips everything before the first digit, each "-" met toggling the sign: "--5" is 5,
/// "x-7" is -7, "abc" is 0.
[[nodiscard]] int64_t ParseSignedInt64(const char* text);

// Time. Values are microseconds since 1970; time type 0 means the value counts UTC,
// 1 that it counts local time (as CurrentWallTimeMicros(1) returns). Texts show the
// local clock. Seconds are 64-bit: no wrap in 2038.
constexpr uint32_t kTimeTypeUtc = 0;
constexpr uint32_t kTimeTypeLocal = 1;
/// Calendar fields of `timeMicros` (month 0-11, day 0-30); UTC values are shown in local
/// time. -1 when the conversion fails.
[[nodiscard]] int32_t SplitTimeValue(uint64_t timeMicros, int32_t* outYear, int32_t* outMonth, int32_t* outDay,
                                     int32_t* outHour, int32_t* outMinute, int32_t* outSecond, uint32_t timeType);
/// "YYYY/MM/DD hh:mm:ss"; the empty text when the value cannot be converted.
[[nodiscard]] String FormatTimeString(uint64_t timeMicros, uint32_t timeType);
/// The reverse of FormatTimeString for the same time type: the text is split at "/", ":"
/// and blanks into year, month, day, hour, minute, second (missing parts are 0; a year
/// of 0 is 1900, a month of 0 January; out-of-range values are normalised).
[[nodiscard]] uint64_t ParseTimeString(const String& text, uint32_t timeType);

/// Splits a count of frames at 30 per second into hours (mod 24), minutes, seconds, frames.
void CalculateRunTimeFrames(int32_t frameCount, uint8_t* outHours, uint8_t* outMinutes, uint8_t* outSeconds,
                            uint8_t* outFrames);
[[nodiscard]] int32_t TimeCodeFieldsToFrameCount(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames);

// Text and bytes.
/// Two letters "A"-"P" per byte: low four bits first, then the high four.
[[nodiscard]] int32_t BytesToNibbleLetters(const ByteBuffer& bytes, String* outLetters);
[[nodiscard]] int32_t BytesToNibbleLetters(const uint8_t* bytes, uint32_t numBytes, String* outLetters);
/// The reverse; a trailing odd letter is ignored. -1 when the buffer cannot be sized.
[[nodiscard]] int32_t NibbleLettersToBytes(const String& letters, ByteBuffer* outBytes);
/// The letters of a text's characters; the empty text on failure.
[[nodiscard]] String StringToNibbleLetters(const String& text);
/// The text whose characters the letters encode; the empty text on failure.
[[nodiscard]] String NibbleLettersToString(const String& letters);
/// Removes every terminal escape sequence that starts with ESC "[": ESC "[" and "K", "s"
/// or "u"; or ESC "[", an optional "=", digits and ";", and one final character (a
/// sequence cut off by the end of the text runs to the end). Sequences that the removal
/// brings together are removed too.
void StripAnsiEscapes(String& text);
/// The first occurrence of `pattern` in `bytes`, or null. An empty pattern is found at
/// the start; a pattern longer than the range is never found.
[[nodiscard]] const uint8_t* FindByteSequence(const uint8_t* bytes, uint32_t numBytes, const uint8_t* pattern,
                                              uint32_t patternBytes);

}  // namespace msgkit
