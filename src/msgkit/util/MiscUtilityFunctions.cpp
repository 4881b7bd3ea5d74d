// MiscUtilityFunctions.cpp — argument parsing, standard options, daemon start, time texts and byte helpers.
#include "msgkit/util/MiscUtilityFunctions.h"

#include "msgkit/message/Message.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/StringTokenizer.h"
#include "platform/SignalCatcher.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace msgkit {

namespace {

constexpr char kSourcePath[] = "..\\..\\msgkit\\util\\MiscUtilityFunctions";
constexpr uint32_t kArgumentLineBufferBytes = 2048;
// Stands in for a blank inside double quotes until the line is split into words.
constexpr char kQuotedBlank = '\1';

// --- argument lines ---------------------------------------------------------------

// Step one of a line: quotes dropped (blanks inside them protected), comment cut off.
int32_t UnquoteLine(const String& trimmed, String* outCopy) {
  if (outCopy->EnsureCapacity(trimmed.Length() + 1, false) != 0) return -1;
  *outCopy = "";
  const char* text = trimmed.Cstr();
  bool inQuotes = false;
  for (uint32_t i = 0; i < trimmed.Length(); ++i) {
    const char c = text[i];
    if (c == '"' && (i == 0 || text[i - 1] != '\\')) {
      inQuotes = !inQuotes;
      continue;
    }
    if (!inQuotes && c == '#') break;
    // Capacity was reserved above, so the appends cannot fail.
    (void)outCopy->AppendChar(inQuotes && c == ' ' ? kQuotedBlank : c);
  }
  return 0;
}

// Parses one joined word, restoring the blanks that quoting protected.
int32_t ParseJoinedWord(const char* first, const char* second, const char* third, Message& target) {
  String word(first);
  if ((second != nullptr && word.AppendChars(second) != 0) || (third != nullptr && word.AppendChars(third) != 0)) {
    return -1;
  }
  word.ReplaceCharacter(kQuotedBlank, ' ');
  return ParseArgument(word, target);
}

// --- argument files ---------------------------------------------------------------

int32_t ParseArgumentFileBlock(FILE* file, Message& target, char* lineBuffer, uint32_t depth) {
  while (fgets(lineBuffer, kArgumentLineBufferBytes, file) != nullptr) {
    const String line(lineBuffer);
    const String lower = line.TrimmedCopy().LowerCaseCopy();
    if (lower == "begin" || lower.StartsWith("begin ")) {
      if (depth >= kMaxArgumentBlockDepth) {
        WriteLogLine(kLogError, "Argument file: \"begin\" blocks nested deeper than %u levels\n",
                     kMaxArgumentBlockDepth);
        return -1;
      }
      String name = lower.Substring(6).TrimmedCopy();
      const int32_t comment = name.IndexOfChar('#');
      if (comment >= 0) name = name.GetRange(0, static_cast<uint32_t>(comment)).TrimmedCopy();
      if (target.LookupFieldArray(name, kAnyTypeCode) != nullptr &&
          target.LookupFieldArray(name, kMessageTypeCode) == nullptr) {
        (void)target.DeleteField(name);  // present, checked above
      }
      MessageRef block = ObtainMessageFromPool(0);
      if (!block || target.AppendMessage(name, block) != 0) return -1;
      if (ParseArgumentFileBlock(file, *block, lineBuffer, depth + 1) != 0) return -1;
      continue;
    }
    if (lower == "end" || lower.StartsWith("end ")) return 0;
    if (ParseArgumentLine(line, target) != 0) return -1;
  }
  return 0;
}

// --- daemon -----------------------------------------------------------------------

// Points `targetFd` at `path` opened with `flags`; -1 when it cannot be opened.
int32_t RedirectDescriptor(int targetFd, const char* path, int flags) {
  const int fd = open(path, flags | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const int result = dup2(fd, targetFd);
  (void)close(fd);
  return result < 0 ? -1 : 0;
}

// --- time -------------------------------------------------------------------------

// Whole seconds of a microsecond value. Times before 1970 arrive as the two's-complement
// uint64 of a negative count, so the value is read as signed and rounded down.
int64_t SecondsOf(uint64_t timeMicros) {
  const int64_t micros = static_cast<int64_t>(timeMicros);
  int64_t seconds = micros / kSignedMicrosPerSecond;
  if (micros % kSignedMicrosPerSecond < 0) --seconds;
  return seconds;
}

// Keeps a parsed field where the calendar arithmetic of struct tm cannot overflow.
int ClampField(long long value) {
  constexpr long long kLimit = 100000000;
  if (value > kLimit) return static_cast<int>(kLimit);
  if (value < -kLimit) return static_cast<int>(-kLimit);
  return static_cast<int>(value);
}

// --- nibble letters ---------------------------------------------------------------

int32_t EncodeNibbles(const uint8_t* bytes, uint32_t numBytes, String* outLetters) {
  if (static_cast<uint64_t>(numBytes) * 2 + 1 > 0xFFFFFFFFu) return -1;
  String letters;
  if (letters.EnsureCapacity(numBytes * 2 + 1, false) != 0) return -1;
  for (uint32_t i = 0; i < numBytes; ++i) {
    (void)letters.AppendChar(static_cast<char>('A' + (bytes[i] & 0x0F)));  // capacity reserved
    (void)letters.AppendChar(static_cast<char>('A' + (bytes[i] >> 4)));
  }
  outLetters->SwapContents(letters);
  return 0;
}

}  // namespace

// ================================================================ argument parsing

int32_t ParseArgument(const String& word, Message& target) {
  const String trimmed = word.TrimmedCopy();
  uint32_t start = 0;
  while (start < trimmed.Length() && trimmed.Cstr()[start] == '-') ++start;
  const String rest = trimmed.Substring(start);

  String name;
  String value;
  const int32_t equals = rest.IndexOfChar('=');
  if (equals >= 0) {
    name = rest.GetRange(0, static_cast<uint32_t>(equals)).TrimmedCopy().LowerCaseCopy();
    value = rest.Substring(static_cast<uint32_t>(equals) + 1).TrimmedCopy();
  } else {
    name = rest;
  }
  if (name.Length() == 0) return 0;
  if (target.LookupFieldArray(name, kAnyTypeCode) != nullptr &&
      target.LookupFieldArray(name, kStringTypeCode) == nullptr) {
    (void)target.DeleteField(name);  // present, checked above
  }
  return target.AppendString(name, value);
}

int32_t ParseArgumentsIntoMessage(int32_t argc, const char* const* argv, Message& target) {
  for (int32_t i = 0; i < argc; ++i) {
    if (ParseArgument(String(argv[i]), target) != 0) return -1;
  }
  return 0;
}

int32_t ParseArgumentsIntoMessage(int32_t argc, char** argv, Message& target) {
  return ParseArgumentsIntoMessage(argc, const_cast<const char* const*>(argv), target);
}

int32_t ParseArgumentLine(const String& line, Message& target) {
  String copy;
  if (UnquoteLine(line.TrimmedCopy(), &copy) != 0) return -1;

  StringTokenizer tokens(copy.Cstr(), " \t\r\n");
  const char* current = tokens.GetNextToken();
  while (current != nullptr) {
    const char* next = tokens.GetNextToken();
    int32_t result = 0;
    if (next != nullptr && next[0] == '=' && next[1] != '\0') {
      result = ParseJoinedWord(current, next, nullptr, target);  // name =value
      current = tokens.GetNextToken();
    } else if (next != nullptr && next[0] == '=') {
      const char* value = tokens.GetNextToken();  // name = value
      result = ParseJoinedWord(current, value != nullptr ? "=" : nullptr, value, target);
      current = value != nullptr ? tokens.GetNextToken() : nullptr;
    } else if (current[0] != '\0' && current[strlen(current) - 1] == '=' && next != nullptr) {
      result = ParseJoinedWord(current, next, nullptr, target);  // name= value
      current = tokens.GetNextToken();
    } else {
      result = ParseJoinedWord(current, nullptr, nullptr, target);
      current = next;
    }
    if (result != 0) return -1;
  }
  return 0;
}

int32_t ParseArgumentFile(FILE* file, Message& target) {
  std::unique_ptr<char[]> lineBuffer(NewArray<char>(kArgumentLineBufferBytes));
  if (lineBuffer == nullptr) {
    LogOutOfMemory(kSourcePath, __LINE__);
    return -1;
  }
  if (file == nullptr) return -1;
  return ParseArgumentFileBlock(file, target, lineBuffer.get(), 0);
}

int32_t ParsePortArgument(const Message& args, const String& fieldName, uint16_t* outPort) {
  String text;
  if (args.ReadString(fieldName, 0, text) != 0) return -1;
  const uint16_t port = static_cast<uint16_t>(strtoll(text.Cstr(), nullptr, 10));
  if (port == 0) return -1;
  *outPort = port;
  return 0;
}

int32_t ParseHostPortArgument(const Message& args, const String& fieldName, String* outHost, uint16_t* inOutPort) {
  String text;
  if (args.ReadString(fieldName, 0, text) != 0) return -1;
  const int32_t colon = text.IndexOfChar(':');
  if (colon >= 0) {
    const uint16_t port = static_cast<uint16_t>(strtoll(text.Cstr() + colon + 1, nullptr, 10));
    if (port != 0) *inOutPort = port;
    text = text.GetRange(0, static_cast<uint32_t>(colon));
  }
  outHost->SwapContents(text);
  return 0;
}

void ApplyStandardArguments(const Message& args) {
  if (args.LookupFieldArray("daemon", kStringTypeCode) != nullptr) {
    WriteLogLine(kLogInfo, "Spawning off a daemon-child...\n");
    if (SpawnDaemonChild() != 0) {
      WriteLogLine(kLogCritical, "Couldn't spawn daemon-child process!\n");
      exit(10);
    }
  }
  // "console": a Linux program already writes to the terminal it was started from.

  String text;
  if (args.ReadString("display", 0, text) == 0) {
    const int32_t level = ParseLogLevelKeyword(text.Cstr());
    if (level < 0) {
      WriteLogLine(kLogInfo, "Error, unknown display log level type [%s]\n", text.Cstr());
    } else {
      ChangeConsoleLogLevel(level);
    }
  }
  if (args.ReadString("log", 0, text) == 0) {
    const int32_t level = ParseLogLevelKeyword(text.Cstr());
    if (level < 0) {
      WriteLogLine(kLogInfo, "Error, unknown file log level type [%s]\n", text.Cstr());
    } else {
      ChangeFileLogLevel(level);
    }
  }
  if (args.ReadString("maxlogfilebytes", 0, text) == 0) {
    const uint64_t bytes = ParseUnsignedDecimal64(text.Cstr());
    if (bytes == 0) {
      WriteLogLine(kLogWarning, "Ignoring the log file size limit [%s]: not a positive number of bytes\n", text.Cstr());
    } else {
      SetLogFileMaxBytes(bytes);
    }
  }
  if (args.ReadString("localhost", 0, text) == 0) {
    const uint32_t address = ParseDottedIPAddress(text.Cstr());
    if (address != 0) {
      char dotted[32];
      FormatDottedIPAddress(address, dotted);
      WriteLogLine(kLogInfo, "IP address [%s] will be used as the localhost address.\n", dotted);
      SetLocalhostAddressOverride(address);
    } else {
      WriteLogLine(kLogError, "Error parsing localhost IP address [%s]!\n", text.Cstr());
    }
  }
  if (args.LookupFieldArray("catchsignals", kAnyTypeCode) != nullptr &&
      platform::InstallShutdownSignalHandlers() != 0) {
    WriteLogLine(kLogError, "Couldn't install the SIGINT/SIGTERM handlers: %s\n", strerror(errno));
  }
}

// ================================================================ daemon

int32_t SpawnDaemonChild(bool* outReturningAsParent) {
  // Buffered output would otherwise be written twice, once by each process.
  fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child > 0) {
    if (outReturningAsParent == nullptr) _exit(0);
    *outReturningAsParent = true;
    return 0;
  }
  if (outReturningAsParent != nullptr) *outReturningAsParent = false;
  return setsid() < 0 ? -1 : 0;
}

int32_t DetachAsDaemon(bool* outReturningAsParent, const char* workingFolder, const char* outputFileName,
                       bool createOutputFile) {
  bool isParent = false;
  if (SpawnDaemonChild(&isParent) != 0) return -1;
  if (isParent) {
    if (outReturningAsParent == nullptr) _exit(0);
    *outReturningAsParent = true;
    return 0;
  }
  // The session leader forks once more and leaves, so the daemon can never acquire a
  // controlling terminal by opening one.
  const pid_t grandchild = fork();
  if (grandchild < 0) _exit(1);
  if (grandchild > 0) _exit(0);
  if (outReturningAsParent != nullptr) *outReturningAsParent = false;

  if (chdir(workingFolder != nullptr ? workingFolder : "/") != 0) return -1;
  if (RedirectDescriptor(STDIN_FILENO, "/dev/null", O_RDONLY) != 0) return -1;
  const char* output = outputFileName != nullptr ? outputFileName : "/dev/null";
  const int flags = O_WRONLY | O_APPEND | (createOutputFile ? O_CREAT : 0);
  if (RedirectDescriptor(STDOUT_FILENO, output, flags) != 0) return -1;
  if (dup2(STDOUT_FILENO, STDERR_FILENO) < 0) return -1;
  return 0;
}

// ================================================================ numbers

uint64_t ParseUnsignedDecimal64(const char* text) {
  uint64_t value = 0;
  if (text == nullptr) return 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<uint64_t>(*text - '0');
  return value;
}

int64_t ParseSignedInt64(const char* text) {
  if (text == nullptr) return 0;
  bool negative = false;
  for (; *text != '\0' && (*text < '0' || *text > '9'); ++text) {
    if (*text == '-') negative = !negative;
  }
  const uint64_t magnitude = ParseUnsignedDecimal64(text);
  // Negated in unsigned arithmetic: wraps instead of overflowing.
  return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
}

// ================================================================ time

int32_t SplitTimeValue(uint64_t timeMicros, int32_t* outYear, int32_t* outMonth, int32_t* outDay, int32_t* outHour,
                       int32_t* outMinute, int32_t* outSecond, uint32_t timeType) {
  const time_t seconds = static_cast<time_t>(SecondsOf(timeMicros));
  struct tm fields;
  // A UTC value is shown in local time; a local value already is local time.
  const struct tm* converted =
      timeType == kTimeTypeUtc ? localtime_r(&seconds, &fields) : gmtime_r(&seconds, &fields);
  if (converted == nullptr) return -1;
  *outYear = fields.tm_year + 1900;
  *outMonth = fields.tm_mon;
  *outDay = fields.tm_mday - 1;
  *outHour = fields.tm_hour;
  *outMinute = fields.tm_min;
  *outSecond = fields.tm_sec;
  return 0;
}

String FormatTimeString(uint64_t timeMicros, uint32_t timeType) {
  int32_t year, month, day, hour, minute, second;
  if (SplitTimeValue(timeMicros, &year, &month, &day, &hour, &minute, &second, timeType) != 0) return String();
  char text[96];
  snprintf(text, sizeof(text), "%02i/%02i/%02i %02i:%02i:%02i", year, month + 1, day + 1, hour, minute, second);
  return String(text);
}

uint64_t ParseTimeString(const String& text, uint32_t timeType) {
  long long parts[6] = {0, 0, 0, 0, 0, 0};
  StringTokenizer tokens(text.Cstr(), "/: \t");
  for (long long& part : parts) {
    const char* token = tokens.GetNextToken();
    if (token == nullptr) break;
    part = strtoll(token, nullptr, 10);
  }
  struct tm fields = {};
  const int year = ClampField(parts[0]);
  const int month = ClampField(parts[1]);
  fields.tm_year = year != 0 ? year - 1900 : 0;
  fields.tm_mon = month != 0 ? month - 1 : 0;
  fields.tm_mday = ClampField(parts[2]);
  fields.tm_hour = ClampField(parts[3]);
  fields.tm_min = ClampField(parts[4]);
  fields.tm_sec = ClampField(parts[5]);

  time_t seconds = 0;
  if (timeType == kTimeTypeUtc) {
    // Let the zone rules decide whether daylight saving applies, so that a summer time
    // shown by FormatTimeString parses back to the same instant.
    fields.tm_isdst = -1;
    seconds = mktime(&fields);
  } else {
    // A local-time value counts the shown fields as if they were UTC.
    seconds = timegm(&fields);
  }
  // Unsigned arithmetic: far-off years wrap instead of overflowing.
  return static_cast<uint64_t>(static_cast<int64_t>(seconds)) * static_cast<uint64_t>(kSignedMicrosPerSecond);
}

void CalculateRunTimeFrames(int32_t frameCount, uint8_t* outHours, uint8_t* outMinutes, uint8_t* outSeconds,
                            uint8_t* outFrames) {
  *outFrames = static_cast<uint8_t>(frameCount % 30);
  *outSeconds = static_cast<uint8_t>((frameCount / 30) % 60);
  *outMinutes = static_cast<uint8_t>((frameCount / 1800) % 60);
  *outHours = static_cast<uint8_t>((frameCount / 108000) % 24);
}

int32_t TimeCodeFieldsToFrameCount(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames) {
  return frames + 30 * seconds + 1800 * minutes + 108000 * hours;
}

// ================================================================ text and bytes

int32_t BytesToNibbleLetters(const ByteBuffer& bytes, String* outLetters) {
  return BytesToNibbleLetters(bytes.GetBuffer(), bytes.GetNumBytes(), outLetters);
}

int32_t BytesToNibbleLetters(const uint8_t* bytes, uint32_t numBytes, String* outLetters) {
  return EncodeNibbles(bytes, numBytes, outLetters);
}

int32_t NibbleLettersToBytes(const String& letters, ByteBuffer* outBytes) {
  const uint32_t numBytes = letters.Length() / 2;
  if (outBytes->SetBuffer(numBytes, nullptr) != 0) return -1;
  const char* text = letters.Cstr();
  uint8_t* out = outBytes->GetBuffer();
  for (uint32_t i = 0; i < numBytes; ++i) {
    const uint8_t low = static_cast<uint8_t>(text[2 * i] - 'A');
    const uint8_t high = static_cast<uint8_t>(text[2 * i + 1] - 'A');
    out[i] = static_cast<uint8_t>((high << 4) | low);
  }
  return 0;
}

String StringToNibbleLetters(const String& text) {
  String letters;
  if (EncodeNibbles(reinterpret_cast<const uint8_t*>(text.Cstr()), text.Length(), &letters) != 0) return String();
  return letters;
}

String NibbleLettersToString(const String& letters) {
  ByteBufferRef bytes = ObtainByteBufferFromPool(0);
  if (!bytes || NibbleLettersToBytes(letters, bytes.GetItem()) != 0) return String();
  // The bytes may hold a zero: the text ends there, as any text does.
  return String(reinterpret_cast<const char*>(bytes->GetBuffer()), bytes->GetNumBytes());
}

void StripAnsiEscapes(String& text) {
  const char* in = text.Cstr();
  const uint32_t length = text.Length();
  if (memchr(in, '\x1b', length) == nullptr) return;
  String out;
  if (out.EnsureCapacity(length + 1, false) != 0) return;  // logged; text left as it was
  // One pass: `out` never holds ESC "[", so the leftmost sequence is always either
  // out's last character followed by the next input character, or further on.
  uint32_t i = 0;
  while (i < length) {
    const char c = in[i];
    if (c == '[' && out.Length() > 0 && out.Cstr()[out.Length() - 1] == '\x1b') {
      out.RemoveLastOccurrence('\x1b');  // the last character, as just checked
      uint32_t end = i + 1;
      if (end < length && (in[end] == 'K' || in[end] == 's' || in[end] == 'u')) {
        i = end + 1;
        continue;
      }
      if (end < length && in[end] == '=') ++end;
      while (end < length && ((in[end] >= '0' && in[end] <= '9') || in[end] == ';')) ++end;
      i = end + 1;  // the character that ends the sequence goes with it
      continue;
    }
    (void)out.AppendChar(c);  // capacity reserved
    ++i;
  }
  text.SwapContents(out);
}

const uint8_t* FindByteSequence(const uint8_t* bytes, uint32_t numBytes, const uint8_t* pattern,
                                uint32_t patternBytes) {
  if (patternBytes == 0) return bytes;
  if (bytes == nullptr || pattern == nullptr || patternBytes > numBytes) return nullptr;
  return static_cast<const uint8_t*>(memmem(bytes, numBytes, pattern, patternBytes));
}

}  // namespace msgkit
