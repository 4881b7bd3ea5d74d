// MIDISubSystemManager.cpp — the simulated card's subsystem registry: dispatch by class, time code, ticks, replies.
#include "zeb9/subsys/MIDISubSystemManager.h"

#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MSCReception.h"

namespace msgkit::engine {

namespace {

// Routes each message that reaches the card through DispatchMidiMessage, which bounds nesting, to
// DispatchAtDepth, which tries time code, then short messages, then sysex. Frame sysexes go on to
// DispatchFrameSysex, where the device byte decides between a reply to pass on, a message for this
// card and one for another card. Setup empties the registry, so it has to run before
// RegisterSubsystem fills the class map and the per-callback lists. Handlers may send and dispatch
// again from inside a call, so the last port, the link marker and the reply buffer are shared by
// nested messages.
constexpr uint8_t kManufacturer = 0x1F;
constexpr uint8_t kFrameMarker = 0x7E;
constexpr uint8_t kUniversalRealTime = 0x7F;
constexpr uint8_t kShowControl = 0x02;
constexpr uint8_t kDeviceOtherReply = 126;
constexpr uint8_t kClassClock = 20;
constexpr uint32_t kClockReplyMinBytes = 12;
constexpr uint32_t kClockValueOffset = 6;
// Time code that moves by more than this many seconds at once is a jump, not play.
constexpr int32_t kTimeCodeJumpSeconds = 4;

// The range test comes first because shifting by a negative count or by 32 and more is undefined.
// Port -1 therefore gives false, and callers that let local input through test for it separately.
// A mask of 63 admits ports 0 to 5.
bool PortBitSet(uint32_t mask, int32_t port) { return port >= 0 && port < 32 && (mask & (1u << port)) != 0; }

}  // namespace

// Five groups of 7 bits make 35, so the top three bits of the last byte fall off the 32-bit
// result. Bytes 44, 2, 0, 0, 0 give 44 + 2 * 128 = 300.
uint32_t ReadFiveByteValue(const MIDISysEx& sysex, uint32_t offset) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < 5; ++i) value |= uint32_t(sysex.At(offset + i) & 0x7F) << (7 * i);
  return value;
}

// Takes the buffer's running sum when it is marked as covering the body; otherwise adds the bytes
// between the leading F0 and the last byte, checksum included.
bool FrameChecksumOk(const MIDISysEx& sysex) {
  if (sysex.Length() < 3) return false;
  if (sysex.IsBodySummed()) return (sysex.Sum() & 0x7F) == 0;
  uint32_t sum = 0;
  for (uint32_t i = 1; i + 1 < sysex.Length(); ++i) sum += sysex.Data()[i];
  return (sum & 0x7F) == 0;
}

// Drops the filter and all registrations, so SetFilter and RegisterSubsystem have to follow this
// call.
void MIDISubSystemManager::Setup(int32_t ownDevice, void* outputTarget, OutputFunction output, void* cubrelay) {
  reply_.Clear();
  assembler_.Reset();
  ownDevice_ = ownDevice;
  outputTarget_ = outputTarget;
  output_ = output;
  cubrelay_ = cubrelay;
  count_ = 0;
  acksOn_ = true;
  timeCodePortMask_ = 63;
  rawMidiPortMask_ = 63;
  for (bool& e : echo_) e = false;
  options_[0] = options_[1] = 0;
  filter_ = nullptr;
  filterArgument_ = nullptr;
  currentTimeCode_.Clear();
  for (int32_t i = 0; i < kMaxSubsystems; ++i) {
    all_[i] = timeCodeList_[i] = rawMidiList_[i] = pollList_[i] = nullptr;
  }
  timeCodeCount_ = rawMidiCount_ = pollCount_ = 0;
  for (SubsystemRecord*& entry : classMap_) entry = nullptr;
}

bool MIDISubSystemManager::RegisterSubsystem(SubsystemRecord* record, const char* name) {
  record->name = name;
  if (count_ >= kMaxSubsystems) return false;
  // These bounds also keep the loop below inside the 128 entries of classMap_.
  if (record->firstClass < 0 || record->lastClass > 127 || record->firstClass > record->lastClass) return false;
  record->manager = this;
  all_[count_++] = record;
  if (record->poll != nullptr) pollList_[pollCount_++] = record;
  if (record->timeCode != nullptr) timeCodeList_[timeCodeCount_++] = record;
  if (record->rawMidi != nullptr) rawMidiList_[rawMidiCount_++] = record;
  // Where ranges overlap, the later registration takes the class here, while FindSubsystemIndex
  // still returns the earlier one.
  for (int32_t c = record->firstClass; c <= record->lastClass; ++c) classMap_[c] = record;
  // Reset runs last, so the handler already finds its manager pointer set and its classes mapped.
  if (record->reset != nullptr) record->reset(record, this);
  return true;
}

int32_t MIDISubSystemManager::EnableSubsystem(int32_t classByte, int32_t on) {
  SubsystemRecord* record = SubsystemForClass(classByte);
  if (record == nullptr) return -1;
  if (record->enable == nullptr) {
    record->enabled = on != 0 ? 1 : 0;
    return -1;
  }
  // The handler runs while the flag still holds the old state.
  const int32_t result = record->enable(record, this, on);
  if (result == 0) record->enabled = on != 0 ? 1 : 0;
  return result;
}

void MIDISubSystemManager::ResetAllSubsystems() {
  for (int32_t i = 0; i < count_; ++i) {
    if (all_[i]->reset != nullptr) all_[i]->reset(all_[i], this);
  }
}

int32_t MIDISubSystemManager::FindSubsystemIndex(int32_t classByte) const {
  for (int32_t i = 0; i < count_; ++i) {
    if (classByte >= all_[i]->firstClass && classByte <= all_[i]->lastClass) return i;
  }
  return -1;
}

// An index of 255 reaches every record with a notify handler; other values are positions as
// FindSubsystemIndex returns them. Disabled subsystems are notified too.
void MIDISubSystemManager::NotifySubsystems(int32_t index, int32_t a, int32_t b, int32_t c) {
  for (int32_t i = 0; i < count_; ++i) {
    if ((index == 255 || index == i) && all_[i]->notify != nullptr) all_[i]->notify(all_[i], this, a, b, c);
  }
}

void MIDISubSystemManager::Tick() {
  TimeCode stopped;
  if (assembler_.CheckHold(&stopped)) {
    // Cleared before the handlers run, so one that asks for CurrentTimeCode no longer sees the old
    // position. The null time code tells them it has stopped.
    currentTimeCode_.Clear();
    for (int32_t i = 0; i < timeCodeCount_; ++i) {
      if (timeCodeList_[i]->enabled != 0) timeCodeList_[i]->timeCode(timeCodeList_[i], this, nullptr);
    }
  }
  for (int32_t i = 0; i < pollCount_; ++i) {
    if (pollList_[i]->enabled != 0) pollList_[i]->poll(pollList_[i], this);
  }
}

bool MIDISubSystemManager::HasWorkDue() const {
  if (assembler_.HoldPending()) return true;
  for (int32_t i = 0; i < pollCount_; ++i) {
    const SubsystemRecord* record = pollList_[i];
    if (record->enabled != 0 && (record->busy == nullptr || record->busy(record))) return true;
  }
  return false;
}

void MIDISubSystemManager::DistributeTimeCode(const TimeCode* timeCode, int32_t port) {
  if (port != -1 && !PortBitSet(timeCodePortMask_, port)) return;
  const TimeCode* handed = timeCode;
  if (timeCode != nullptr) {
    const int32_t difference = timeCode->TotalSeconds() - currentTimeCode_.TotalSeconds();
    // Stored even for a jump, so the next time code is measured from the new position. Going from
    // 10 s to 15 s differs by 5 and hands out null; another at 15 s differs by 0 and is handed on.
    // A difference of exactly 4 still counts as play.
    currentTimeCode_ = *timeCode;
    if (difference < -kTimeCodeJumpSeconds || difference > kTimeCodeJumpSeconds) handed = nullptr;
  }
  for (int32_t i = 0; i < timeCodeCount_; ++i) {
    if (timeCodeList_[i]->enabled != 0) timeCodeList_[i]->timeCode(timeCodeList_[i], this, handed);
  }
}

int32_t MIDISubSystemManager::DispatchMidiMessage(const MIDISysEx* sysex, const uint8_t* message, int32_t sourcePort,
                                                  int32_t linkMarker) {
  // Handlers send to this card (device 59, all cards) and unpack batches, each of which
  // comes back here; a bound on the depth keeps a message that loops from exhausting the stack.
  if (depth_ >= kMaxDispatchDepth) {
    ++droppedForDepth_;
    LogMessage("&eMessage dropped: dispatch nested deeper than %d levels", kMaxDispatchDepth);
    return kResultNoAck;
  }
  // DispatchAtDepth has many returns, so the count is kept out here, where one decrement matches
  // each increment.
  ++depth_;
  const int32_t result = DispatchAtDepth(sysex, message, sourcePort, linkMarker);
  --depth_;
  return result;
}

int32_t MIDISubSystemManager::DispatchAtDepth(const MIDISysEx* sysex, const uint8_t* message, int32_t sourcePort,
                                              int32_t linkMarker) {
  // Kept for handlers to query; a nested dispatch overwrites both, so a handler that needs them
  // afterwards must read them first.
  lastSourcePort_ = sourcePort;
  lastLinkMarker_ = linkMarker;
  // Only a quarter frame or a universal real-time sysex can carry time code.
  const bool mayBeTimeCode = (message != nullptr && message[0] == 0xF1) ||
                             ((message == nullptr || message[0] == 0xF0) && sysex != nullptr &&
                              sysex->At(1) == kUniversalRealTime);
  if (mayBeTimeCode && (linkMarker == kLinkMarkerLocal || PortBitSet(timeCodePortMask_, linkMarker))) {
    TimeCode timeCode;
    // Only a message for which the assembler returns true ends here; other quarter frames go on to
    // the echo and raw handlers below.
    if (assembler_.HandleMessage(message, sysex, &timeCode)) {
      DistributeTimeCode(&timeCode, sourcePort);
      return kResultDone;
    }
  }
  if (message != nullptr && message[0] != 0xF0) {
    // The first flag echoes ports 0 and 1, the second 0 and 2, the third port 0 alone. The echo
    // precedes the port mask, so input the mask blocks is still echoed.
    const bool echo = (echo_[0] && (sourcePort == 0 || sourcePort == 1)) ||
                      (echo_[1] && (sourcePort == 0 || sourcePort == 2)) || (echo_[2] && sourcePort == 0);
    if (echo) (void)Output(nullptr, message);
    if (linkMarker != kLinkMarkerLocal && !PortBitSet(rawMidiPortMask_, linkMarker)) return kResultNoAck;
    for (int32_t i = 0; i < rawMidiCount_; ++i) {
      SubsystemRecord* record = rawMidiList_[i];
      if (record->enabled == 0) continue;
      const int32_t result = record->rawMidi(record, this, message);
      // The first handler to return something other than -1 consumes the message; later ones don't
      // see it.
      if (result != -1) return result;
    }
    return kResultNoAck;
  }
  if (sysex == nullptr || sysex->Length() < 2) return kResultNoAck;
  // The filter sees sysexes of any kind, before the header is examined, and what it consumes gets
  // no ack.
  if (filter_ != nullptr && filter_(filterArgument_, sysex)) return kResultNoAck;
  if (sysex->At(1) == kManufacturer && sysex->At(2) == kFrameMarker) {
    return DispatchFrameSysex(sysex, sourcePort, linkMarker);
  }
  if (sysex->At(1) == kUniversalRealTime && sysex->At(3) == kShowControl) {
    return HandleMSCSysex(*sysex);
  }
  return kResultNoAck;
}

int32_t MIDISubSystemManager::DispatchFrameSysex(const MIDISysEx* sysex, int32_t sourcePort, int32_t linkMarker) {
  // Class, device and command read at once when the message holds them (zeros past its end).
  const uint8_t* bytes = sysex->Data();
  const bool full = sysex->Length() >= 6;
  const uint8_t classByte = full ? bytes[3] : sysex->At(3);
  const uint8_t command = full ? bytes[5] : sysex->At(5);
  uint8_t device = full ? bytes[4] : sysex->At(4);
  // Device 59 turns into the own number only for input without a source port or from the port
  // equal to that number; otherwise it stays 59 and is handled as another device.
  if (device == kDeviceThisCard && (sourcePort < 0 || sourcePort == ownDevice_)) device = uint8_t(ownDevice_);
  // 126 is 62 with the skip-checksum bit set, so this test must come before that bit is stripped.
  // Long enough clock replies go to the sync callback and are not written out.
  if (device == kDeviceReply || device == kDeviceOtherReply) {
    if (classByte == kClassClock && sysex->Length() >= kClockReplyMinBytes) {
      if (clockSync_ != nullptr) clockSync_(ReadFiveByteValue(*sysex, kClockValueOffset));
    } else {
      (void)Output(sysex);
    }
    return kResultNoAck;
  }
  bool checkSum = true;
  // The bit is removed before the device is compared: 127 becomes 63, all cards, with no checksum
  // test.
  if ((device & kDeviceSkipChecksum) != 0) {
    checkSum = false;
    device &= uint8_t(~kDeviceSkipChecksum);
  }
  if (device == kDeviceAllCards || device == ownDevice_) {
    // Stands when the class has no subsystem, or one that is disabled or lacks a sysex handler.
    int32_t result = kResultNoSubsystem;
    if (checkSum && !FrameChecksumOk(*sysex)) {
      result = kResultBadChecksum;
    } else if (classByte == kClassManager) {
      result = HandleManagerCommand(sysex);
    } else {
      SubsystemRecord* record = SubsystemForClass(classByte);
      if (record != nullptr && record->enabled != 0 && record->sysex != nullptr) {
        result = record->sysex(record, this, sysex);
      }
    }
    if (acksOn_ && result != kResultNoAck && linkMarker != kLinkMarkerLocal) {
      // A local buffer leaves whatever the handler built in reply_ untouched.
      MIDISysEx ack;
      SendSubsystemAck(&ack, classByte, command, result);
    }
    return result;
  }
  // From here on the message is for another device. Local input gets no answer; for the rest, a
  // bad checksum is reported even with acks off.
  if (linkMarker == kLinkMarkerLocal) return kResultNoAck;
  const bool badSum = checkSum && !FrameChecksumOk(*sysex);
  if (badSum || acksOn_) {
    MIDISysEx ack;
    SendForeignAck(&ack, device, classByte, command, badSum ? kResultBadChecksum : kResultDone);
  }
  return kResultNoAck;
}

// The 10 extra bytes are F0, seven head bytes, checksum and F7. F0 must stay out of the running
// sum because FrameChecksumOk starts at the byte after it.
void MIDISubSystemManager::BuildReplySysex(MIDISysEx* buffer, uint8_t classByte, uint8_t command, uint8_t length,
                                           const uint8_t* data) const {
  buffer->Clear();
  if (!buffer->EnsureRoom(uint32_t(length) + 10)) return;
  (void)buffer->AppendUncounted(0xF0);
  const uint8_t head[] = {kManufacturer, kFrameMarker, classByte, kDeviceReply, uint8_t(ownDevice_ & 0x7F), command,
                          uint8_t(length & 0x7F)};
  buffer->AppendBytes(head, sizeof(head));
  buffer->Append7BitBytes(data, length);
  (void)buffer->AppendUncounted(uint8_t(-buffer->Sum() & 0x7F));
  (void)buffer->AppendUncounted(0xF7);
}

void MIDISubSystemManager::SendSubsystemAck(MIDISysEx* buffer, uint8_t classByte, uint8_t command, int32_t result) {
  const uint8_t data[] = {uint8_t(classByte & 0x7F), uint8_t(command & 0x7F), uint8_t(result & 0x7F)};
  BuildReplySysex(buffer, kClassManager, kClassManager, sizeof(data), data);
  (void)Output(buffer);
}

// Has the layout of SendSubsystemAck but carries the addressed device's number instead of this
// card's. For device 0, class 20, command 1 and code 0 the body adds up to 497, so the checksum is
// 15 and the total 512, a multiple of 128.
void MIDISubSystemManager::SendForeignAck(MIDISysEx* buffer, uint8_t device, uint8_t classByte, uint8_t command,
                                          uint8_t code) {
  buffer->Clear();
  (void)buffer->AppendUncounted(0xF0);
  const uint8_t body[] = {kManufacturer, kFrameMarker, kClassManager, kDeviceReply, uint8_t(device & 0x7F),
                          kClassManager, 3, uint8_t(classByte & 0x7F), uint8_t(command & 0x7F), uint8_t(code & 0x7F)};
  buffer->AppendBytes(body, sizeof(body));
  (void)buffer->AppendUncounted(uint8_t(-buffer->Sum() & 0x7F));
  (void)buffer->AppendUncounted(0xF7);
  (void)Output(buffer);
}

int32_t MIDISubSystemManager::Output(const MIDISysEx* sysex, const uint8_t* message) {
  if (output_ == nullptr) return 0;
  // An empty sysex is what BuildReplySysex leaves when the buffer can't grow; it is skipped with
  // the same 0 as a missing output function.
  if (sysex != nullptr && message == nullptr && sysex->Length() == 0) return 0;
  return output_(outputTarget_, sysex, message);
}

// Each call overwrites the shared reply_, also when made from a nested dispatch.
int32_t MIDISubSystemManager::SendReply(uint8_t classByte, uint8_t command, uint8_t length, const uint8_t* data) {
  BuildReplySysex(&reply_, classByte, command, length, data);
  return Output(&reply_);
}

}  // namespace msgkit::engine
