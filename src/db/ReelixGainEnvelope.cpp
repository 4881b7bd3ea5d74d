// ReelixGainEnvelope.cpp — envelope points, "RLge" bytes, envelope text and the fader taper.
#include "db/ReelixGainEnvelope.h"

#include "controlpoints/ControlPointValue.h"
#include "db/ReelixDeckInternal.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/CompareFunctions.h"
#include "msgkit/util/StringTokenizer.h"
#include "util/SMPTEDisplayNormalizer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

using reelixinternal::Format;

// The second byte of the flattened envelope picks the layout of the rest, so both values are part
// of the stored data and must keep their meaning.
constexpr uint8_t kFormConstant = 0;
constexpr uint8_t kFormPointTables = 1;
// Type byte, form byte and one 4-byte float.
constexpr uint32_t kConstantFormBytes = 6;
constexpr uint32_t kPointBytes = 12;  // int64 time + float gain

// Segment markers of the text form, by table.
constexpr const char* kSegmentMarkers[3] = {"@", "@L+", "@O+"};

bool ContainsAnyOf(const String& text, const char* characters) {
  for (const char* c = characters; *c != '\0'; ++c) {
    if (text.IndexOfChar(*c) >= 0) return true;
  }
  return false;
}

// Sorted keys are what let the rest of the code take GetFirstKey as the earliest time, compare two
// tables in step and write points out in time order.
void MakeTimeOrdered(Hashtable<int64_t, float>& table) {
  table.SetKeyCompareFunction(CompareInt64Values);
  table.SetAutoSortMode(kAutoSortByKey, true);
}

}  // namespace

// Ordering is set up on construction, so no envelope table exists unordered except while Unflatten
// has it switched off.
GainPointTable::GainPointTable() { MakeTimeOrdered(*this); }

ReelixGainEnvelope::ReelixGainEnvelope() = default;

ReelixGainEnvelope::ReelixGainEnvelope(const ReelixGainEnvelope& other)
    : FlatCountable(other), type_(other.type_) {
  for (uint32_t s = 0; s < 3; ++s) tables_[s] = other.tables_[s];
}

ReelixGainEnvelope& ReelixGainEnvelope::operator=(const ReelixGainEnvelope& other) {
  if (this == &other) return *this;
  type_ = other.type_;
  for (uint32_t s = 0; s < 3; ++s) tables_[s] = other.tables_[s];
  return *this;
}

// The modulo keeps the index inside the three tables: segment 4 lands in table 1. The callers here
// take any result other than 0 as a failed put.
int32_t ReelixGainEnvelope::PutPoint(uint32_t segment, int64_t time, float gainDb) {
  return tables_[segment % 3].PutValue(time, gainDb);
}

// Removes the points only; type_ stays as it was.
void ReelixGainEnvelope::ClearPoints() {
  for (GainPointTable& table : tables_) table.Clear();
}

// Passing false lets points be appended without sorting. It has to be paired with a later call
// passing true, because the readers rely on time order.
void ReelixGainEnvelope::SetTablesOrdered(bool ordered) {
  for (GainPointTable& table : tables_) {
    if (ordered) {
      MakeTimeOrdered(table);
    } else {
      table.SetAutoSortMode(kAutoSortOff);
    }
  }
}

// True when a single gain describes the envelope: no points at all (0 dB), or one point at time 0
// in the first table. A lone point at, say, 480 does not count, since the constant form has no
// room for its time. gainDb may be null and is written only when the result is true.
bool ReelixGainEnvelope::IsConstant(bool firstTableOnly, float* gainDb) const {
  const GainPointTable& first = tables_[0];
  if (first.GetNumItems() > 1) return false;
  if (first.GetNumItems() == 1 && *first.GetFirstKey() != 0) return false;
  // The caller's wish to ignore the loop tables is honoured for the simple type only; with any
  // other type, points in them still make the envelope non-constant.
  const bool onlyFirst = firstTableOnly && type_ == kGainEnvelopeSimple;
  if (!onlyFirst && (tables_[1].HasItems() || tables_[2].HasItems())) return false;
  if (gainDb != nullptr) *gainDb = first.HasItems() ? *first.GetFirstValue() : 0.0f;
  return true;
}

// Stricter than IsConstant: an explicit 0 dB point at time 0, or the simple type, already makes
// the envelope non-default.
bool ReelixGainEnvelope::IsDefault() const {
  return type_ == kGainEnvelopeLoopAware && tables_[0].IsEmpty() && tables_[1].IsEmpty() &&
         tables_[2].IsEmpty();
}

// Only a point at exactly time 0 counts. With a first point of -6 dB at 480 the result is 0 dB,
// not -6.
float ReelixGainEnvelope::GetInitialGain() const {
  const int64_t* firstTime = tables_[0].GetFirstKey();
  return (firstTime != nullptr && *firstTime == 0) ? *tables_[0].GetFirstValue() : 0.0f;
}

// The counts are checked first, so the two iterators run out together; as both tables are
// time-ordered, equal contents meet pair by pair. Gains must match exactly, and a NaN gain equals
// nothing, itself included.
bool ReelixGainEnvelope::operator==(const ReelixGainEnvelope& other) const {
  if (type_ != other.type_) return false;
  for (uint32_t s = 0; s < 3; ++s) {
    const GainPointTable& a = tables_[s];
    const GainPointTable& b = other.tables_[s];
    if (a.GetNumItems() != b.GetNumItems()) return false;
    auto ia = a.MakeIterator(kHashtableIteratorNoRegister);
    auto ib = b.MakeIterator(kHashtableIteratorNoRegister);
    const int64_t* ta;
    const int64_t* tb;
    float* ga;
    float* gb;
    while (ia.GetNextKeyAndValue(ta, ga) == 0 && ib.GetNextKeyAndValue(tb, gb) == 0) {
      if (*ta != *tb || !(*ga == *gb)) return false;
    }
  }
  return true;
}

// Has to pick the same form and table count as Flatten, or the buffer sized from it would not fit
// what is written. Two points in the first table alone give 2 + 4 + 2 * 12 = 30 bytes.
uint32_t ReelixGainEnvelope::FlattenedSize() const {
  if (IsConstant()) return kConstantFormBytes;
  uint32_t tableCount = 3;
  while (tableCount > 0 && tables_[tableCount - 1].IsEmpty()) --tableCount;
  uint32_t size = 2;
  for (uint32_t s = 0; s < tableCount; ++s) size += 4 + kPointBytes * tables_[s].GetNumItems();
  return size;
}

void ReelixGainEnvelope::Flatten(uint8_t* buffer) const {
  buffer[0] = type_;
  float constantGain = 0.0f;
  if (IsConstant(false, &constantGain)) {
    buffer[1] = kFormConstant;
    WriteLittleFloat(buffer + 2, constantGain);
    return;
  }
  // Trailing empty tables are dropped, but an empty one before a filled one is still written with
  // a count of 0, because a table is known only by its position. One point in table 1 alone gives
  // the counts 0 and 1.
  buffer[1] = kFormPointTables;
  uint32_t tableCount = 3;
  while (tableCount > 0 && tables_[tableCount - 1].IsEmpty()) --tableCount;
  uint8_t* out = buffer + 2;
  for (uint32_t s = 0; s < tableCount; ++s) {
    WriteLittle32(out, tables_[s].GetNumItems());
    out += 4;
    auto it = tables_[s].MakeIterator(kHashtableIteratorNoRegister);
    const int64_t* time;
    float* gain;
    while (it.GetNextKeyAndValue(time, gain) == 0) {
      WriteLittle64(out, uint64_t(*time));
      WriteLittleFloat(out + 8, *gain);
      out += kPointBytes;
    }
  }
}

// A bad size or type byte is refused before anything changes; later failures leave the type set
// and whatever points were read up to then.
int32_t ReelixGainEnvelope::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  if (numBytes < 2 || bytes[0] > kGainEnvelopeLoopAware) return -1;
  ClearPoints();
  type_ = bytes[0];
  const uint8_t form = bytes[1];
  if (form == kFormConstant) {
    if (numBytes < kConstantFormBytes) return -1;
    const float gain = ReadLittleFloat(bytes + 2);
    // 0 dB needs no point, since IsConstant reports an empty envelope as 0 dB.
    if (gain == 0.0f) return 0;
    return PutPoint(0, 0, gain);
  }
  if (form != kFormPointTables) return -1;

  // Points are appended as they come and each table sorted once at the end, so a file
  // that lists them out of order costs n log n, not a sorted insert per point.
  SetTablesOrdered(false);
  int32_t result = 0;
  uint32_t offset = 2;
  // Running out of bytes exactly between tables is a normal end: the tables Flatten dropped simply
  // stay empty. One to three leftover bytes cannot hold a count and fail.
  for (uint32_t s = 0; s < 3 && offset < numBytes; ++s) {
    if (numBytes - offset < 4) {
      result = -1;
      break;
    }
    const uint32_t claimed = ReadLittle32(bytes + offset);
    offset += 4;
    // The claim is only trusted as far as the bytes go: the points that are there are
    // read (and kept), then a short table is refused.
    const uint32_t present = (numBytes - offset) / kPointBytes;
    // With 5 points claimed and 30 bytes left, present is 2: both are stored, then the result is
    // -1.
    const uint32_t count = claimed < present ? claimed : present;
    for (uint32_t i = 0; i < count; ++i) {
      const int64_t time = int64_t(ReadLittle64(bytes + offset));
      const float gain = ReadLittleFloat(bytes + offset + 8);
      offset += kPointBytes;
      if (PutPoint(s, time, gain) != 0) {
        result = -1;
        break;
      }
    }
    if (result != 0 || count < claimed) {
      result = -1;
      break;
    }
  }
  // Failures inside the loop break instead of returning so that this line is reached and the
  // tables are ordered again in every case.
  SetTablesOrdered(true);
  return result;
}

// A source of the same class is copied directly, without a trip through bytes; any other goes to
// the base class.
int32_t ReelixGainEnvelope::CopyFromFlattenable(const Flattenable& source) {
  if (const auto* envelope = dynamic_cast<const ReelixGainEnvelope*>(&source)) {
    *this = *envelope;
    return 0;
  }
  return FlatCountable::CopyFromFlattenable(source);
}

// Round brackets stand for the simple type, which is how SetFromString recovers it. A constant
// envelope of the other type is written as the bare gain, with no brackets.
String ReelixGainEnvelope::ToString(int32_t timeFormat) const {
  const bool simple = type_ == kGainEnvelopeSimple;
  float constantGain = 0.0f;
  if (IsConstant(false, &constantGain)) {
    const String text = GetGainText(constantGain);
    return simple ? String("(") + text + ")" : text;
  }
  String out(simple ? "(" : "[");
  bool first = true;
  for (uint32_t s = 0; s < 3; ++s) {
    auto it = tables_[s].MakeIterator(kHashtableIteratorNoRegister);
    const int64_t* time;
    float* gain;
    while (it.GetNextKeyAndValue(time, gain) == 0) {
      if (!first) (void)out.AppendChars(", ");
      first = false;
      (void)out.AppendString(GetGainText(*gain));
      (void)out.AppendChars(kSegmentMarkers[s]);
      (void)out.AppendString(SamplesToTimeText(*time, timeFormat));
    }
  }
  (void)out.AppendChar(simple ? ')' : ']');
  return out;
}

int32_t ReelixGainEnvelope::SetFromString(const String& text, int32_t timeFormat) {
  ClearPoints();
  type_ = kGainEnvelopeLoopAware;
  // One round bracket anywhere is enough to select the simple type; square brackets or none leave
  // it loop-aware.
  if (text.IndexOfChar('(') >= 0 || text.IndexOfChar(')') >= 0) {
    type_ = kGainEnvelopeSimple;
  }

  String bare;
  for (uint32_t i = 0; i < text.Length(); ++i) {
    const char c = text.Cstr()[i];
    if (c == '(' || c == ')' || c == '[' || c == ']') continue;
    if (bare.AppendChar(c) != 0) return -1;
  }
  const String trimmed = bare.TrimmedCopy();
  StringTokenizer tokenizer(trimmed.Cstr(), ", ");
  for (const char* raw = tokenizer.GetNextToken(); raw != nullptr; raw = tokenizer.GetNextToken()) {
    const String token = String(raw).TrimmedCopy();
    // A token without "@" is a point at time 0 of the first table, so a plain "-6dB" gives a
    // constant envelope.
    uint32_t segment = 0;
    int64_t time = 0;
    const int32_t at = token.IndexOfChar('@');
    if (at >= 0) {
      const char marker = token.Cstr()[at + 1];
      if (marker == 'L' || marker == 'l') segment = 1;
      if (marker == 'O' || marker == 'o') segment = 2;
      // Skips the rest of the marker up to the first digit, so "@L+" never reaches the time
      // parser, and neither does a minus sign.
      uint32_t digit = uint32_t(at) + 1;
      while (digit < token.Length() && (token.Cstr()[digit] < '0' || token.Cstr()[digit] > '9')) ++digit;
      time = TimeTextToSamples(token.Substring(digit), timeFormat);
    }
    if (time < 0) time = 0;
    if (PutPoint(segment, time, ParseGainText(token)) != 0) return -1;
  }
  float constantGain = 0.0f;
  // A lone 0 dB point is dropped, so "0dB" gives the same empty tables as an empty text.
  if (IsConstant(false, &constantGain) && constantGain == 0.0f) ClearPoints();
  return 0;
}

// Rounded to one decimal, so reading the text back can lose precision. The "+" on boosts is
// required, as ParseGainText takes an unsigned number for a cut.
String GetGainText(float gainDb) {
  if (gainDb <= kGainFloorDb) return String("-inf");
  return Format("%s%.01fdB", gainDb > 0.0f ? "+" : "", double(gainDb));
}

float ParseGainText(const String& text) {
  const int32_t at = text.IndexOfChar('@');
  // The part from "@" on is cut off first; otherwise the "+" of "@L+" would count as the sign of
  // the gain.
  const String part = at >= 0 ? text.GetRange(0, uint32_t(at)) : text;
  // Any "i" marks the text as "-inf", whatever else it holds.
  if (ContainsAnyOf(part, "iI")) return kGainFloorDb;
  const char* start = part.Cstr();
  char* end = nullptr;
  double value = strtod(start, &end);
  // No number, or a "nan" spelled without an "i": both read as 0 dB rather than a
  // gain that every comparison would pass through.
  if (end == start || std::isnan(value)) value = 0.0;
  // An unsigned number means attenuation: "6" gives -6 dB, "+6" gives 6 dB.
  if (value > 0.0 && part.IndexOfChar('+') < 0) value = -value;
  if (value < kGainFloorDb) value = kGainFloorDb;
  if (value > kGainCeilingDb) value = kGainCeilingDb;
  return float(value);
}

// Here a is the distance from the top of the fader in percent, in straight pieces that meet at
// -10, -40 and -60 dB (a = 48, 84, 96). 0 dB gives a = 24 and position 760; -40 dB gives 160.
// Gains above 10 dB stick at 1000, those at or below -100 dB at 0.
float GainToTaperPosition(float gainDb) {
  float a;
  if (gainDb > -10.0f) {
    a = 2.4f * (10.0f - gainDb);
  } else if (gainDb > -40.0f) {
    a = 48.0f - 1.2f * (gainDb + 10.0f);
  } else if (gainDb > -60.0f) {
    a = 84.0f - 0.6f * (gainDb + 40.0f);
  } else if (gainDb > -100.0f) {
    a = 96.0f - 0.1f * (gainDb + 60.0f);
  } else {
    a = 100.0f;
  }
  float position = 10.0f * (100.0f - a);
  if (position < 0.0f) position = 0.0f;
  if (position > 1000.0f) position = 1000.0f;
  return position;
}

// Inverse of GainToTaperPosition: the breakpoints are the same and each slope is the reciprocal,
// such as 0.41666666 for 2.4, so the two must be changed together. Position 760 gives a = 24 and
// 10 - 24 * 0.41666666, about 0 dB.
float TaperPositionToGain(float position) {
  const float a = 100.0f - position / 10.0f;
  float gain;
  if (a <= 0.0f) {
    gain = 10.0f;
  } else if (a < 48.0f) {
    gain = 10.0f - a * 0.41666666f;
  } else if (a < 84.0f) {
    gain = -10.0f - (a - 48.0f) * 0.8333333f;
  } else if (a < 96.0f) {
    gain = -40.0f - (a - 84.0f) * 1.6666666f;
  } else if (a < 100.0f) {
    gain = -60.0f - 10.0f * (a - 96.0f);
  } else {
    gain = -100.0f;
  }
  if (gain < -100.0f) gain = -100.0f;
  if (gain > 10.0f) gain = 10.0f;
  return gain;
}

// A format outside 0 to 6 is treated as 0. The text is empty when there is no normalizer or it
// yields something other than a string.
String SamplesToTimeText(int64_t samples, int32_t timeFormat) {
  if (timeFormat < 0 || timeFormat > 6) timeFormat = 0;
  const ControlPointValueNormalizerRef normalizer = GetSampleSMPTEDisplayNormalizer(timeFormat);
  if (!normalizer) return String();
  const ControlPointValue text = normalizer->Normalize(ControlPointValue(samples));
  return text.GetType() == kValueTypeString ? String(text.GetString()) : String();
}

// Returns 0 when the text cannot be converted to an int64, which a caller cannot tell from a real
// time of 0.
int64_t TimeTextToSamples(const String& text, int32_t timeFormat) {
  if (timeFormat < 0 || timeFormat > 6) timeFormat = 0;
  const ControlPointValueNormalizerRef normalizer = GetSampleSMPTEDisplayNormalizer(timeFormat);
  if (!normalizer) return 0;
  const ControlPointValue value = normalizer->Denormalize(ControlPointValue(text));
  return value.GetType() == kValueTypeInt64 ? value.GetInt64() : 0;
}

}  // namespace msgkit
