// TKControlLogicSysex.cpp — the console-control sysex commands of the control logic.
#include "support/TKControlLogic.h"

#include "support/TKControlLogicInternal.h"
#include "support/ConsoleControlSettings.h"

namespace msgkit {

namespace {

constexpr uint8_t kConsoleControlClass = 0x32;
// The single target field starts at byte 6 and takes 12 characters, so module data begins right
// after it, at byte 18.
constexpr uint32_t kModuleDataOffset = 18;
// Where forwarded sysexes name further targets, 12 bytes apart.
constexpr uint32_t kFurtherTargetsOffset = 30;

// Sub-commands with their own handling.
constexpr uint8_t kMovePageGroup = 0;
constexpr uint8_t kModuleControlKinds = 1;
constexpr uint8_t kPageGroupRange = 5;
constexpr uint8_t kForwardToModules = 6;
constexpr uint8_t kDebounceTime = 7;
constexpr uint8_t kBrightness = 9;
constexpr uint8_t kConsoleLock = 10;
constexpr uint8_t kCommunicationsMethod = 11;
constexpr uint8_t kIPAliasTable = 12;
constexpr uint8_t kDiagnostics = 13;
constexpr uint8_t kForwardToModulesAlso = 14;
constexpr uint8_t kPeakHoldTime = 15;

constexpr uint32_t kAllOnes = 0xFFFFFFFF;

// Joins two 7-bit bytes, low one first, so 0x01 0x02 reads as 1 + 2 * 128 = 257. The masks drop
// the top bits, which keeps the result within 0..16383.
uint16_t Read14(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] & 0x7F) | ((bytes[1] & 0x7F) << 7)); }
// The midpoint 8192 stands for zero: raw 0 gives -8192 and raw 16383 gives 8191, so every result
// fits int16.
int16_t ReadSigned14(const uint8_t* bytes) { return static_cast<int16_t>(Read14(bytes) - 8192); }

// Empty text also counts as all digits. The caller only blanks the alias on true, so an empty one
// stays empty.
bool IsAllDigits(const String& text) {
  for (uint32_t i = 0; i < text.Length(); ++i) {
    if (text.Cstr()[i] < '0' || text.Cstr()[i] > '9') return false;
  }
  return true;
}

}  // namespace

// Dispatches on the sub-command in byte 4. Each case checks its own minimum length before it or
// its helper reads fixed offsets, so a helper that reads further needs a larger minimum here too.
// Sysexes that are too short or of another class are dropped silently.
void TKControlLogic::HandleControlSysex(const uint8_t* payload, uint32_t length) {
  if (payload == nullptr || length <= 4 || payload[2] != kConsoleControlClass) return;
  Queue<uint32_t> addresses;
  switch (payload[4]) {
    case kMovePageGroup:
      if (length < 11) return;
      MovePageGroupFromSysex(payload, length);
      PublishPageGroup(payload[5]);
      return;
    case kModuleControlKinds:
      // The target field covers bytes 8 to 19, hence at least 20 bytes. One target may resolve to
      // several addresses, and each gets the command.
      if (length < 20) return;
      ResolveTarget(payload + 8, addresses);
      for (uint32_t i = 0; i < addresses.GetNumItems(); ++i) {
        SendModuleControlKinds(payload[5], Read14(payload + 6), addresses[i]);
      }
      return;
    case kPageGroupRange:
      if (length < 14) return;
      SetPageGroupRangeFromSysex(payload, length);
      PublishPageGroup(payload[5]);
      return;
    case kForwardToModules:
    case kForwardToModulesAlso:
      if (length < kModuleDataOffset) return;
      if (length > kFurtherTargetsOffset) {
        // Further targets are served before the main one at byte 6. With length 50 the offsets
        // tried are 30 and 42; the field at 42 would end at 54, so ForwardToModules skips it.
        for (uint32_t offset = kFurtherTargetsOffset; offset < length; offset += kIPAliasFieldChars) {
          ForwardToModules(payload, length, offset);
        }
      }
      ForwardToModules(payload, length, 6);
      return;
    case kDebounceTime: {
      if (length < 10) return;
      const uint32_t micros = SevenBitBytesToValue(payload + 5, 5);
      // All ones is a request for the built-in default, not a time.
      SetDefaultDebounceTime(micros == kAllOnes ? kDefaultDebounceMicros : micros);
      return;
    }
    case kBrightness:
      if (length < 7) return;
      SetBrightnessFromSysex(payload);
      return;
    case kConsoleLock:
      if (length < 6) return;
      SetLockFromSysex(payload);
      return;
    case kCommunicationsMethod:
      if (length < 20) return;
      ResolveTarget(payload + 8, addresses);
      for (uint32_t i = 0; i < addresses.GetNumItems(); ++i) SetCommunicationsMethod(Read14(payload + 6), addresses[i]);
      return;
    case kIPAliasTable:
      if (length < 6) return;
      ParseIPAliasTableFromSysex(aliases_, payload + 5, length - 5);
      return;
    case kDiagnostics:
      if (length < 6) return;
      PrintDiagnosticsFromSysex(payload, length);
      return;
    case kPeakHoldTime:
      if (length < 23) return;
      SetPeakHoldFromSysex(payload);
      return;
    // Sub-commands without their own case go to the main target only; bytes from 30 on are not
    // read as further targets here.
    default:
      if (length < kModuleDataOffset) return;
      ForwardToModules(payload, length, 6);
      return;
  }
}

void TKControlLogic::ResolveTarget(const uint8_t* target, Queue<uint32_t>& out) const {
  // Outside bytes: read exactly the field, never up to a terminator that may not exist.
  const String text(reinterpret_cast<const char*>(target), kIPAliasFieldChars);
  (void)ResolveIPAddressList(text.Cstr(), aliases_, "module", out);  // -1 only out of memory, logged
}

void TKControlLogic::ForwardToModules(const uint8_t* payload, uint32_t length, uint32_t targetOffset) {
  // Widened to 64 bits so that a large offset cannot wrap round and pass the length check.
  const uint64_t needed = uint64_t{targetOffset} + kIPAliasFieldChars;
  if (length < needed || length < kModuleDataOffset) return;
  Queue<uint32_t> addresses;
  ResolveTarget(payload + targetOffset, addresses);
  // A target of digits only is a plain address, not an alias.
  String alias = String(reinterpret_cast<const char*>(payload + targetOffset), kIPAliasFieldChars).TrimmedCopy();
  if (IsAllDigits(alias)) alias = "";
  for (uint32_t i = 0; i < addresses.GetNumItems(); ++i) {
    const AbstractReflectSessionRef session = CreateModuleSession(addresses[i], alias);
    ITKModuleSession* module = tk_internal::AsModuleSession(session);
    // A null session, or one that is not a console module, skips this address only; the remaining
    // ones are still served.
    if (module == nullptr) continue;
    // The data runs from byte 18 to the end for every target, so the names of further targets are
    // passed along with it.
    module->HandleControlMessage(payload[4], payload[5], payload + kModuleDataOffset, length - kModuleDataOffset,
                                 aliases_);
  }
}

// Mode 0 moves relative to the current page; any other mode takes x and y as the new page with a
// zero delta. An axis not given stays put in both modes. Because raw 0 is reserved for that, an
// explicit zero has to be sent as raw 8192, and -8192 cannot be sent at all.
void TKControlLogic::MovePageGroupFromSysex(const uint8_t* payload, uint32_t length) {
  if (master_ == nullptr) return;
  const uint8_t group = payload[5];
  const uint8_t mode = payload[6];
  // A raw field of 0 means "not given".
  const bool hasX = Read14(payload + 7) != 0;
  const bool hasY = Read14(payload + 9) != 0;
  const int16_t x = ReadSigned14(payload + 7);
  const int16_t y = ReadSigned14(payload + 9);
  // The wrap byte is optional; without it no axis wraps and the move is held at the group's
  // limits.
  const uint8_t wrapBits = length > 11 ? payload[11] : 0;
  const PageGroupPoint current = master_->GetPageGroupPage(group);
  PageGroupPoint base;
  PageGroupPoint delta;
  if (mode == 0) {
    base = current;
    delta.x = hasX ? x : 0;
    delta.y = hasY ? y : 0;
  } else {
    base.x = hasX ? x : current.x;
    base.y = hasY ? y : current.y;
  }
  master_->StepPageGroup(group, base, delta, wrapBits);
}

void TKControlLogic::SetPageGroupRangeFromSysex(const uint8_t* payload, uint32_t length) {
  if (master_ == nullptr) return;
  const PageGroupPoint minimum{ReadSigned14(payload + 6), ReadSigned14(payload + 8), 0};
  const PageGroupPoint maximum{ReadSigned14(payload + 10), ReadSigned14(payload + 12), 0};
  // Each size axis is optional and falls back to 1: a 14-byte sysex gives 1 by 1, a 16-byte one
  // sets x only.
  const PageGroupPoint size{length >= 16 ? ReadSigned14(payload + 14) : int16_t{1},
                            length >= 18 ? ReadSigned14(payload + 16) : int16_t{1}, 1};
  master_->SetPageGroupLimits(payload[5], minimum, maximum, size);
}

void TKControlLogic::SetBrightnessFromSysex(const uint8_t* payload) {
  const bool relative = payload[5] != 0;
  // The byte is centred on 64. A value of 70 means +6: from a current 10 it gives 16 when
  // relative, and 6 when absolute, before clamping.
  const int32_t offset = int32_t{payload[6]} - 64;
  const int32_t current = GetLEDBrightnessSteps();
  int32_t steps = (relative ? current : 0) + offset;
  if (steps < kMinLEDBrightnessSteps) steps = kMinLEDBrightnessSteps;
  if (steps > kMaxLEDBrightnessSteps) steps = kMaxLEDBrightnessSteps;
  // Compared after clamping, so stepping further at either limit does not redraw the modules.
  if (steps == current) return;
  SetLEDBrightnessSteps(steps);
  RefreshAllModules(false, 0x80);
}

void TKControlLogic::SetLockFromSysex(const uint8_t* payload) {
  const bool current = IsConsoleLocked();
  bool locked = current;
  switch (payload[5]) {
    case 0: locked = false; break;
    case 1: locked = true; break;
    case 2: locked = !current; break;
    // Unknown values leave the lock as it is.
    default: return;
  }
  if (locked == current) return;
  SetConsoleLocked(locked);
  // The state is set before the refresh, and the first argument is true only when unlocking.
  RefreshAllModules(!locked, 0x80);
}

void TKControlLogic::PrintDiagnosticsFromSysex(const uint8_t* payload, uint32_t length) {
  const uint8_t flags = payload[5];
  if ((flags & 0x01) != 0 && master_ != nullptr) master_->LogCumulativeErrorCounts();
  // The cumulative counts need no target, so a short sysex can still ask for them; the per-module
  // logs need the whole field at bytes 6 to 17.
  if (length < 18) return;
  Queue<uint32_t> addresses;
  ResolveTarget(payload + 6, addresses);
  for (uint32_t i = 0; i < addresses.GetNumItems(); ++i) {
    PrintModuleEventLogs(addresses[i], (flags & 0x02) != 0, (flags & 0x04) != 0);
  }
}

void TKControlLogic::SetPeakHoldFromSysex(const uint8_t* payload) {
  // Widened before the multiplication, which could overflow 32 bits. A field of 250 becomes 250000
  // microseconds.
  const uint64_t micros = uint64_t{SevenBitBytesToValue(payload + 6, 5)} * 1000;
  // A nonzero byte 5 also stores the time as the default; the addressed modules are set either
  // way.
  if (payload[5] != 0) defaultPeakHoldMicros_ = micros;
  Queue<uint32_t> addresses;
  ResolveTarget(payload + 11, addresses);
  for (uint32_t i = 0; i < addresses.GetNumItems(); ++i) SetModulePeakHoldTime(micros, addresses[i]);
}

}  // namespace msgkit
