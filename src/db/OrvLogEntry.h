// OrvLogEntry.h — one line of the show log, with its severity and the part that wrote it.
#pragma once

#include "db/OrvDBObject.h"

#include <cstdint>

namespace msgkit {

/// A show-log line (a child of "log/"); the text is the object's name. Keeps dates.
/// Severity is a log level (4 = informational); source says who wrote the line (see
/// GetLogEntrySourceName). Plain value, one thread at a time. Restore fails (-1,
/// unchanged) only for another kind's what-code.
class OrvLogEntry : public OrvDBObject {
 public:
  static constexpr uint8_t kDefaultSeverity = 4;
  static constexpr int32_t kNoSource = -1;

  OrvLogEntry() = default;
  OrvLogEntry(uint8_t severity, const String& text, int32_t source);
  OrvLogEntry(const OrvLogEntry&) = default;
  OrvLogEntry& operator=(const OrvLogEntry&) = default;

  /// The common fields, then "le_sev" when not 4 and "le_src" when not -1.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const override;
  [[nodiscard]] int32_t SetFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvLogEntryTypeCode; }
  [[nodiscard]] bool KeepsDates() const override { return true; }
  [[nodiscard]] bool IsEqualTo(const OrvDBObject& other) const override;
  [[nodiscard]] String ToString() const override;
  [[nodiscard]] const char* GetClassName() const override { return "OrvLogEntry"; }

  [[nodiscard]] uint8_t GetSeverity() const { return severity_; }
  void SetSeverity(uint8_t severity) { severity_ = severity; }
  [[nodiscard]] int32_t GetSource() const { return source_; }
  void SetSource(int32_t source) { source_ = source; }

 private:
  uint8_t severity_ = kDefaultSeverity;
  int32_t source_ = kNoSource;
};

/// Who a log source id names: "tkd", "cued", "ravozo", "n/a", "zizirer", "DSP n",
/// "VTapx", "Tapx n", or otherwise the id read as a dotted IPv4 address.
[[nodiscard]] String GetLogEntrySourceName(int32_t source);

/// The source id whose GetLogEntrySourceName is exactly `text`, into `outSource`; -1
/// (unchanged) for any other text, such as "mixerd", "DSP 57" (that is "zizirer") or an
/// address that is not four dotted numbers.
[[nodiscard]] int32_t ParseLogEntrySourceName(const char* text, int32_t& outSource);

/// Settings sub-folder that receives the log files.
constexpr const char* kLogFolderName = "Quil_Logs";
/// Longest name part kept in a log file name (file names must stay well under 255 bytes).
constexpr uint32_t kMaxLogNamePartChars = 112;

/// `name` made safe as a node name, a path pattern and a file-name part: characters
/// other than letters, digits, ".", "-" and "_", and every dot that follows a dot, become
/// "_", and the text is cut at `kMaxLogNamePartChars`.
[[nodiscard]] String CleanLogNamePart(const String& name);

/// "Sonavo_Log_<name>_<time>.txt": the UTC wall-clock time in local time, every "/", ":"
/// and " " of it turned into "_"; the name part is cleaned (CleanLogNamePart), so the
/// result is always a plain file name.
[[nodiscard]] String MakeLogFileName(const String& name, uint64_t wallTimeMicros);

/// One file line for `entry`: "<time>: [<source>] [<severity>] [<text>]", then
/// " [<comment>]" when it has one. The time is converted to local time, or with
/// `asStored` shown as stored; `unknownTime` stands for a time of 0. `severityName` null:
/// the level's log keyword ("warnings").
[[nodiscard]] String FormatLogEntryLine(const OrvLogEntry& entry, const char* severityName = nullptr,
                                        const char* unknownTime = "Unknown", bool asStored = false);

}  // namespace msgkit
