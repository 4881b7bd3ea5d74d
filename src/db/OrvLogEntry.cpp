// OrvLogEntry.cpp — archive, restore, equality and texts of show-log entries.
#include "db/OrvLogEntry.h"

#include "db/OrvDBObjectInternal.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

namespace msgkit {

namespace {

constexpr const char* kSeverityField = "le_sev";
constexpr const char* kSourceField = "le_src";

constexpr int32_t kCueEngineSource = 56;
constexpr int32_t kVirtualTapxSource = 120;

}  // namespace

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
  if (OrvDBObject::SetFromMessage(archive) != 0) return -1;
  int8_t severity = int8_t(kDefaultSeverity);
  int32_t source = kNoSource;
  (void)archive.ReadInt8(kSeverityField, severity);  // missing or mistyped: the default
  (void)archive.ReadInt32(kSourceField, source);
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
  return FormatIPAddressString(uint32_t(source));
}

}  // namespace msgkit
