// MIDIParser.cpp — turns a MIDI byte stream into channel, system and system-exclusive messages.
#include "zeb9/subsys/MIDIParser.h"

#include "zeb9/subsys/EngineLog.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace msgkit::engine {

namespace {

constexpr const char* kDefaultParserName = "Unnamed Sysex Parser";
constexpr int32_t kRecentBytes = 64;  // a power of two: the ring index wraps by mask
constexpr int32_t kDumpBytesPerLine = 24;

// Program change (0xC) and channel pressure (0xD) carry one data byte, the rest two.
bool TakesOneDataByte(uint8_t status) {
  const uint8_t kind = status >> 4;
  return kind == 0xC || kind == 0xD;
}

// The sum of a word's eight bytes: pairs added into four 16-bit lanes, which one multiply
// then adds into the top lane (no lane can carry into the next).
uint32_t ByteSum(uint64_t word) {
  constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFULL;
  const uint64_t pairs = (word & kLowBytes) + ((word >> 8) & kLowBytes);
  return uint32_t((pairs * 0x0001000100010001ULL) >> 48);
}

// The data bytes at the start of `bytes`, eight at a time while none has its top bit
// set, and their sum modulo 256 in `*sum`.
uint32_t LeadingDataBytes(const uint8_t* bytes, uint32_t count, uint8_t* sum) {
  constexpr uint64_t kTopBits = 0x8080808080808080ULL;
  static_assert(std::endian::native == std::endian::little, "the first byte is the word's lowest");
  uint32_t run = 0;
  uint8_t total = 0;
  while (count - run >= 8) {
    uint64_t word;
    memcpy(&word, bytes + run, sizeof(word));
    const uint64_t top = word & kTopBits;
    if (top != 0) {
      // Only the bytes below the first one with its top bit set belong to the run.
      const uint32_t inside = uint32_t(__builtin_ctzll(top)) / 8;
      const uint64_t kept = inside == 0 ? 0 : word & (~uint64_t(0) >> (64 - 8 * inside));
      *sum = uint8_t(total + ByteSum(kept));
      return run + inside;
    }
    total = uint8_t(total + ByteSum(word));
    run += 8;
  }
  for (; run < count && bytes[run] < 0x80; ++run) total = uint8_t(total + bytes[run]);
  *sum = total;
  return run;
}

}  // namespace

MIDIParser::MIDIParser(const char* name) {
  memset(recent_, 0xFF, sizeof(recent_));
  SetName(name);
}

void MIDIParser::SetName(const char* name) {
  snprintf(name_, sizeof(name_), "%s", name != nullptr ? name : kDefaultParserName);
}

void MIDIParser::Reset() {
  state_ = kWaitingForStatus;
  sysex_.Clear();
  status_ = 0;
  data1_ = 0;
  data2_ = 0;
}

void MIDIParser::Fill(MIDIMessage* out) const {
  out->status = status_;
  out->data1 = data1_;
  out->data2 = data2_;
}

void MIDIParser::WarnAndDump(const char* format, uint32_t a, uint32_t b, uint32_t c) const {
  LogMessage(format, name_, a, b, c);
  DumpRecentBytes();
}

uint32_t MIDIParser::AppendSysexRun(const uint8_t* bytes, uint32_t count) {
  if (state_ != kInSysex) return 0;
  uint8_t sum = 0;
  const uint32_t run = LeadingDataBytes(bytes, count, &sum);
  if (run == 0 || run > kMaxSysexBytes - sysex_.Length()) return 0;
  if (sysex_.Length() + run > sysex_.Capacity() && !sysex_.EnsureRoom(run)) return 0;
  sysex_.AppendSummedBytes(bytes, run, sum);
  return run;
}

uint32_t MIDIParser::TakeSysexRun(const uint8_t* bytes, uint32_t count) {
  const uint32_t run = AppendSysexRun(bytes, count);
  PushRecent(bytes, run);
  return run;
}

uint32_t MIDIParser::WholeSysexEnd(const uint8_t* bytes, uint32_t start, uint32_t count) {
  uint8_t sum = 0;
  const uint32_t run = LeadingDataBytes(bytes + start + 1, count - start - 1, &sum);
  const uint32_t end = start + 1 + run;  // the byte after the data
  if (end >= count || bytes[end] != 0xF7 || run + 2 > kMaxSysexBytes) return 0;
  state_ = kWaitingForStatus;
  sysex_.View(bytes + start, run + 2, sum);
  return end + 1;
}

void MIDIParser::PushRecent(const uint8_t* bytes, uint32_t count) {
  // The ring keeps the last 64 bytes, as if they had come one by one.
  if (count == 0) return;
  const uint32_t kept = count < uint32_t(kRecentBytes) ? count : uint32_t(kRecentBytes);
  const uint8_t* from = bytes + (count - kept);
  const uint32_t toEnd = uint32_t(kRecentBytes - recentIndex_);
  const uint32_t first = kept < toEnd ? kept : toEnd;
  memcpy(recent_ + recentIndex_, from, first);
  memcpy(recent_, from + first, kept - first);
  recentIndex_ = int32_t((uint32_t(recentIndex_) + kept) & uint32_t(kRecentBytes - 1));
}

void MIDIParser::EndChunk(uint32_t count) {
  PushRecent(chunk_, count);
  chunk_ = nullptr;
  chunkUsed_ = 0;
  // The caller's buffer may go once this returns; readers after it see the parser's copy.
  if (sysex_.IsView()) sysex_.TakeBack();
}

bool MIDIParser::ParseByte(uint8_t byte, MIDIMessage* out) {
  recent_[recentIndex_] = byte;
  recentIndex_ = (recentIndex_ + 1) & (kRecentBytes - 1);
  return HandleByte(byte, out);
}

bool MIDIParser::HandleByte(uint8_t byte, MIDIMessage* out) {
  if (byte >= 0xF0) return HandleSystemByte(byte, out);
  if (byte >= 0x80) {
    status_ = byte;
    state_ = TakesOneDataByte(byte) ? kOneDataByte : kFirstOfTwo;
    return false;
  }
  switch (state_) {
    case kWaitingForStatus:
      WarnAndDump("&w%s: While waiting for Status, got 0x%X", byte);
      return false;
    case kOneDataByte:
      data1_ = byte;
      Fill(out);
      return true;
    case kFirstOfTwo:
      data1_ = byte;
      state_ = kSecondOfTwo;
      return false;
    case kSecondOfTwo:
      data2_ = byte;
      state_ = kFirstOfTwo;
      Fill(out);
      return true;
    case kQuarterFrameData:
      state_ = kWaitingForStatus;
      data1_ = byte;
      Fill(out);
      return true;
    case kInSysex:
      // The buffer grows on demand; at the size limit the message is dropped whole
      // rather than written past its storage.
      if (!sysex_.AppendCounted(byte & 0x7F)) {
        LogMessage("&e%s: System exclusive message longer than %u bytes dropped", name_, unsigned(kMaxSysexBytes));
        sysex_.Clear();
        state_ = kDroppingSysex;
      }
      return false;
    case kDroppingSysex:
      return false;
    default:
      WarnAndDump("&e%s: Unknown state %d. Input byte = 0x%X", uint32_t(state_), byte);
      state_ = kWaitingForStatus;
      return false;
  }
}

bool MIDIParser::HandleSystemByte(uint8_t byte, MIDIMessage* out) {
  if (state_ == kInSysex && byte == 0xF0) WarnAndDump("&w%s: While getting data bytes, got System byte 0x%X", byte);
  switch (byte) {
    case 0xF0:
      state_ = kInSysex;
      sysex_.Restart(0xF0);
      return false;
    case 0xF1:
      status_ = 0xF1;
      state_ = kQuarterFrameData;
      return false;
    case 0xF2:
      status_ = 0xF2;
      state_ = kFirstOfTwo;
      return false;
    case 0xF3:
      status_ = 0xF3;
      state_ = kOneDataByte;
      return false;
    case 0xF7:
      if (state_ == kDroppingSysex) {
        state_ = kWaitingForStatus;  // the end of the dropped message: in step again
        return false;
      }
      if (state_ != kInSysex) {
        WarnAndDump("&w%s: Unexpected EOX", 0);
        return false;
      }
      state_ = kWaitingForStatus;
      if (!sysex_.AppendUncounted(0xF7)) {
        LogMessage("&e%s: System exclusive message longer than %u bytes dropped", name_, unsigned(kMaxSysexBytes));
        sysex_.Clear();
        return false;
      }
      sysex_.MarkBodySummed();  // F0 and F7 went in uncounted, every data byte counted
      out->status = 0xF0;
      return true;
    case 0xF6:
    case 0xF8:
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
      out->status = byte;
      return true;
    case 0xFF:
      state_ = kWaitingForStatus;
      return false;
    default:  // 0xF4, 0xF5, 0xFD
      WarnAndDump("&w%s: Got unknown System byte 0x%X", byte);
      state_ = kWaitingForStatus;
      return false;
  }
}

void MIDIParser::DumpRecentBytes() const {
  // Oldest first: the ring, then what ParseBytes has taken of its chunk so far.
  uint8_t last[kRecentBytes];
  const uint32_t fromChunk = chunk_ == nullptr ? 0 : chunkUsed_ < uint32_t(kRecentBytes) ? chunkUsed_ : kRecentBytes;
  const uint32_t fromRing = uint32_t(kRecentBytes) - fromChunk;
  for (uint32_t j = 0; j < fromRing; ++j) {
    last[j] = recent_[(uint32_t(recentIndex_) + fromChunk + j) & uint32_t(kRecentBytes - 1)];
  }
  if (fromChunk > 0) memcpy(last + fromRing, chunk_ + (chunkUsed_ - fromChunk), fromChunk);
  LogMessage("%s:  The most recently received %d incoming MIDI bytes were as follows:\n", name_, kRecentBytes);
  char line[81] = {};
  size_t used = 0;
  int32_t lineStart = 0;
  for (int32_t i = 0; i < kRecentBytes; ++i) {
    if (used == 0) lineStart = i;
    used += size_t(snprintf(line + used, sizeof(line) - used, " %02x", last[i]));
    if (used > 69) {
      LogMessage("@%02d:%s\n", lineStart, line);
      used = 0;
      line[0] = '\0';
    }
  }
  if (used > 0) LogMessage("@%02d:%s\n", lineStart, line);
  static_assert(kDumpBytesPerLine * 3 > 69 && (kDumpBytesPerLine - 1) * 3 <= 69, "a dump line holds 24 bytes");
}

}  // namespace msgkit::engine
