// OrvLogEntry.cpp — archive, restore, equality and texts of show-log entries.
#include "db/OrvLogEntry.h"

#include "db/OrvDBObjectInternal.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// Both fields are written only when they differ from their defaults.
constexpr const char* kSeverityField = "le_sev";
constexpr const char* kSourceField = "le_src";

// Sources 0 to 63 are shown as "DSP 1" to "DSP 64" and 64 to 127 as "Tapx 1" to "Tapx 64". 56 and
// 120 lie inside those ranges but have names of their own, so they must be tested before the
// ranges.
constexpr int32_t kCueEngineSource = 56;
constexpr int32_t kVirtualTapxSource = 120;
constexpr int32_t kFirstTapxSource = 64;
constexpr int32_t kLastTapxSource = 127;
constexpr int32_t kLastDspSource = 63;

// Plain ASCII ranges, so the result doesn't depend on the locale; each byte of a multi-byte
// character fails the test.
bool IsFileNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

// "<prefix><n>" with n written as the display writes it (decimal, no sign, no leading
// zero); n, or -1 for any other text.
int64_t NumberAfterPrefix(const char* text, const char* prefix) {
  const size_t length = strlen(prefix);
  if (strncmp(text, prefix, length) != 0) return -1;
  const char* digits = text + length;
  // Refuses an empty number, a sign and a leading zero in one test, so 0 is never returned.
  if (digits[0] < '1' || digits[0] > '9') return -1;
  int64_t n = 0;
  for (const char* c = digits; *c != '\0'; ++c) {
    // The limit is tested before the multiplication, so n can't pass 10009 however long the text
    // is. The callers accept at most 64.
    if (*c < '0' || *c > '9' || n > 1000) return -1;
    n = n * 10 + (*c - '0');
  }
  return n;
}

}  // namespace

// The log text is kept as the object's name. The creation time stays 0 until it is set, and
// FormatLogEntryLine then prints its unknown-time text.
OrvLogEntry::OrvLogEntry(uint8_t severity, const String& text, int32_t source)
    : severity_(severity), source_(source) {
  SetName(text);
}

int32_t OrvLogEntry::SaveToMessage(Message& archive) const {
  if (OrvDBObject::SaveToMessage(archive) != 0) return -1;
  if (severity_ != kDefaultSeverity && archive.AppendInt8(kSeverityField, int8_t(severity_)) != 0) return -1;
  if (source_ != kNoSource && archive.AppendInt32(kSourceField, source_) != 0) return -1;
  return 0;
}

int32_t OrvLogEntry::SetFromMessage(const Message& archive) {
  // The base call refuses a wrong what-code before anything changes; nothing after it can fail.
  if (OrvDBObject::SetFromMessage(archive) != 0) return -1;
  int8_t severity = int8_t(kDefaultSeverity);
  int32_t source = kNoSource;
  (void)archive.ReadInt8(kSeverityField, severity);  // missing or mistyped: the default
  (void)archive.ReadInt32(kSourceField, source);
  // The severity travels as a signed byte and is cast back: 200 is archived as -56 and restores as
  // 200.
  severity_ = uint8_t(severity);
  source_ = source;
  return 0;
}

bool OrvLogEntry::IsEqualTo(const OrvDBObject& other) const {
  const OrvLogEntry* entry = dynamic_cast<const OrvLogEntry*>(&other);
  return entry != nullptr && CommonFieldsEqual(other) && severity_ == entry->severity_ && source_ == entry->source_;
}

String OrvLogEntry::ToString() const {
  using namespace dbinternal;
  String text = OrvDBObject::ToString();
  // The source prints unsigned, as the log has always shown it (-1 as 4294967295).
  (void)text.AppendString(FillPlaceholders(" severity=[%1] sourceID=[%2]",
                                           {UnsignedText(severity_), UnsignedText(uint32_t(source_))}));
  return text;
}

String GetLogEntrySourceName(int32_t source) {
  using namespace dbinternal;
  // The named sources come first, because 56 and 120 would otherwise be shown as "DSP 57" and
  // "Tapx 57".
  switch (source) {
    case -4: return "tkd";
    case -3: return "cued";
    case -2: return "ravozo";
    case -1: return "n/a";
    case kCueEngineSource: return "zizirer";
    case kVirtualTapxSource: return "VTapx";
    default: break;
  }
  if (source >= 0 && source <= 63) return FillPlaceholders("DSP %1", {UnsignedText(uint32_t(source) + 1)});
  if (source >= 64 && source <= 127) return FillPlaceholders("Tapx %1", {UnsignedText(uint32_t(source) - 63)});
  // Whatever is left is read as an IPv4 address, including negative values below -4, which are
  // addresses with the top bit set.
  return FormatIPAddressString(uint32_t(source));
}

// The reverse of GetLogEntrySourceName: it accepts the texts that function writes for named and
// numbered sources, as well as dotted addresses. `outSource` is written only on success.
int32_t ParseLogEntrySourceName(const char* text, int32_t& outSource) {
  static const struct {
    const char* name;
    int32_t source;
  } kNamedSources[] = {{"tkd", -4}, {"cued", -3}, {"ravozo", -2}, {"n/a", -1}, {"zizirer", kCueEngineSource},
                       {"VTapx", kVirtualTapxSource}};
  if (text == nullptr) return -1;
  for (const auto& named : kNamedSources) {
    if (strcmp(text, named.name) == 0) {
      outSource = named.source;
      return 0;
    }
  }
  // Numbers the display never writes ("DSP 57" is "zizirer", "Tapx 57" is "VTapx") name no source.
  if (const int64_t n = NumberAfterPrefix(text, "DSP "); n >= 1) {
    // "DSP 64" gives 63, the last of the range. "DSP 65" is refused here and doesn't go on to the
    // address test.
    if (n > kLastDspSource + 1 || n - 1 == kCueEngineSource) return -1;
    outSource = int32_t(n - 1);
    return 0;
  }
  if (const int64_t n = NumberAfterPrefix(text, "Tapx "); n >= 1) {
    if (n > kLastTapxSource - kFirstTapxSource + 1 || n + 63 == kVirtualTapxSource) return -1;
    // Display numbers start at 1 and this range at 64, so "Tapx 1" gives 64 and "Tapx 64" gives
    // 127.
    outSource = int32_t(n + 63);
    return 0;
  }
  if (!LooksLikeDottedIPAddress(text)) return -1;
  const uint32_t address = ParseDottedIPAddress(text);
  // Addresses 0.0.0.0 to 0.0.0.127 are shown by their DSP and playback names, and
  // 255.255.255.252 to .255 by the daemon names: as addresses they name nothing.
  if (address <= uint32_t(kLastTapxSource) || (int32_t(address) < 0 && int32_t(address) >= -4)) return -1;
  outSource = int32_t(address);
  return 0;
}

// Turns a name into text usable inside a file name, cut after kMaxLogNamePartChars bytes. Path
// separators become "_" and the result never holds "..": "a/../b" gives "a_.__b".
String CleanLogNamePart(const String& name) {
  String out;
  char previous = 0;
  const char* text = name.Cstr();
  for (uint32_t i = 0; text[i] != '\0' && i < kMaxLogNamePartChars; ++i) {
    char c = text[i];
    if (!IsFileNameChar(c) || (c == '.' && previous == '.')) c = '_';
    if (out.AppendChar(c) != 0) return String();  // out of memory, logged by String
    // Keeps the original character, not its replacement, so in "..." both the second and the third
    // dot are replaced, giving ".__".
    previous = text[i];
  }
  return out;
}

// The separators of the formatted time are replaced because "/" and ":" can't be used in file
// names everywhere. An empty or fully failed name part still leaves a file name, with two
// underscores in a row.
String MakeLogFileName(const String& name, uint64_t wallTimeMicros) {
  String time = FormatTimeString(wallTimeMicros, kTimeTypeUtc);
  (void)time.ReplaceCharacter('/', '_');
  (void)time.ReplaceCharacter(':', '_');
  (void)time.ReplaceCharacter(' ', '_');
  String file("Sonavo_Log_");
  (void)file.AppendString(CleanLogNamePart(name));
  (void)file.AppendChar('_');
  (void)file.AppendString(time);
  (void)file.AppendChars(".txt");
  return file;
}

// The entry's name is the message text, and the comment part appears only when there is a comment.
// An entry from source 0 reads "<time>: [DSP 1] [<severity>] [<text>]". A null `severityName`
// falls back to the log level's keyword.
String FormatLogEntryLine(const OrvLogEntry& entry, const char* severityName, const char* unknownTime,
                          bool asStored) {
  const uint64_t time = entry.GetCreationTime();
  // A UTC value is shown in local time; one taken as local is shown as it is.
  String line = time == 0 ? String(unknownTime) : FormatTimeString(time, asStored ? kTimeTypeLocal : kTimeTypeUtc);
  (void)line.AppendChars(": [");
  (void)line.AppendString(GetLogEntrySourceName(entry.GetSource()));
  (void)line.AppendChars("] [");
  (void)line.AppendChars(severityName != nullptr ? severityName : LogLevelKeyword(entry.GetSeverity()));
  (void)line.AppendChars("] [");
  (void)line.AppendString(entry.GetName());
  (void)line.AppendChar(']');
  if (entry.GetComment().Length() > 0) {
    (void)line.AppendChars(" [");
    (void)line.AppendString(entry.GetComment());
    (void)line.AppendChar(']');
  }
  return line;
}

}  // namespace msgkit
