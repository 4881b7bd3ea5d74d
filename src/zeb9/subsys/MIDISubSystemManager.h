// MIDISubSystemManager.h — the simulated card's subsystem registry: dispatch by class, time code, ticks, replies.
#pragma once

#include "zeb9/subsys/MIDISysEx.h"
#include "zeb9/subsys/TimeCode.h"

#include <cstdint>

namespace msgkit::engine {

class MIDISubSystemManager;
struct SubsystemRecord;

/// Result codes of every subsystem: done, done without an ack, bad count or length,
/// no such (enabled) subsystem, unknown command, checksum error.
constexpr int32_t kResultDone = 0;
constexpr int32_t kResultNoAck = -1;
constexpr int32_t kResultBadLength = 124;
constexpr int32_t kResultNoSubsystem = 125;
constexpr int32_t kResultUnknownCommand = 126;
constexpr int32_t kResultBadChecksum = 127;

constexpr int32_t kMaxSubsystems = 16;
/// Dispatch re-entered from handlers (looped-back sends, batches inside sysexes) stops here.
constexpr int32_t kMaxDispatchDepth = 8;
/// The link marker of input that came over the link or was looped back locally.
constexpr int32_t kLinkMarkerLocal = -1;

constexpr uint8_t kClassManager = 127;
constexpr uint8_t kDeviceThisCard = 59;
constexpr uint8_t kDeviceReply = 62;
constexpr uint8_t kDeviceAllCards = 63;
constexpr uint8_t kDeviceSkipChecksum = 0x40;

/// Writes a sysex (or a short message when `message` is given and is not a sysex) to the
/// link; the result of the send.
using OutputFunction = int32_t (*)(void* target, const MIDISysEx* sysex, const uint8_t* message);
/// Optional pre-filter: true consumes the sysex.
using FilterFunction = bool (*)(void* argument, const MIDISysEx* sysex);
/// Told the frame's tick count that a card's clock reply carried.
using ClockSyncFunction = void (*)(uint32_t frameTicks);

using SysexHandler = int32_t (*)(SubsystemRecord* record, MIDISubSystemManager* manager, const MIDISysEx* sysex);
using RawMidiHandler = int32_t (*)(SubsystemRecord* record, MIDISubSystemManager* manager, const uint8_t* message);
using ResetHandler = void (*)(SubsystemRecord* record, MIDISubSystemManager* manager);
using PollHandler = void (*)(SubsystemRecord* record, MIDISubSystemManager* manager);
/// True while the next poll has work (a poller without one counts as always busy).
using BusyHandler = bool (*)(const SubsystemRecord* record);
using EnableHandler = int32_t (*)(SubsystemRecord* record, MIDISubSystemManager* manager, int32_t on);
using TimeCodeHandler = void (*)(SubsystemRecord* record, MIDISubSystemManager* manager, const TimeCode* timeCode);
using NotifyHandler = void (*)(SubsystemRecord* record, MIDISubSystemManager* manager, int32_t a, int32_t b,
                               int32_t c);

/// The head of every emulated subsystem: its handlers, the range of class bytes it owns,
/// its name and version and whether it is enabled. The subsystem's own data follows in
/// the structure that embeds it; the subsystem owns the record, the manager only points
/// to it.
struct SubsystemRecord {
  SysexHandler sysex = nullptr;
  RawMidiHandler rawMidi = nullptr;
  ResetHandler reset = nullptr;
  PollHandler poll = nullptr;
  BusyHandler busy = nullptr;
  EnableHandler enable = nullptr;
  TimeCodeHandler timeCode = nullptr;
  NotifyHandler notify = nullptr;
  uint8_t enabled = 0;
  int32_t firstClass = 0;
  int32_t lastClass = 0;
  const char* name = "";
  const char* version = "";
  MIDISubSystemManager* manager = nullptr;
};

/// Registers up to 16 subsystems, routes every message that reaches the simulated card
/// to the subsystem owning its class, answers the management commands of class 127,
/// assembles and distributes MIDI time code and runs each subsystem's poll once per
/// tick. One per simulator, owned by the program; engine thread only. Results travel
/// as the codes above; nothing here fails otherwise.
class MIDISubSystemManager {
 public:
  MIDISubSystemManager() = default;
  MIDISubSystemManager(const MIDISubSystemManager&) = delete;
  MIDISubSystemManager& operator=(const MIDISubSystemManager&) = delete;

  void Setup(int32_t ownDevice, void* outputTarget, OutputFunction output, void* cubrelay);
  [[nodiscard]] bool RegisterSubsystem(SubsystemRecord* record, const char* name);
  /// -1 for a class without subsystem, or (without an enable handler) after setting the
  /// flag; otherwise the handler's result, the flag changing only when it is 0.
  [[nodiscard]] int32_t EnableSubsystem(int32_t classByte, int32_t on);
  void ResetAllSubsystems();
  [[nodiscard]] int32_t FindSubsystemIndex(int32_t classByte) const;
  void NotifySubsystems(int32_t index, int32_t a, int32_t b, int32_t c);
  void Tick();
  /// True while a tick would do work: time code waiting to be declared stopped, or an
  /// enabled poller that is busy.
  [[nodiscard]] bool HasWorkDue() const;
  /// Routes one message: `message` is a short MIDI message or a buffer starting with
  /// 0xF0, `sysex` the complete sysex. The result code of the handler, -1 for nothing.
  int32_t DispatchMidiMessage(const MIDISysEx* sysex, const uint8_t* message, int32_t sourcePort,
                              int32_t linkMarker);
  void DistributeTimeCode(const TimeCode* timeCode, int32_t port);

  /// F0 1F 7E class 3E own-device command length data checksum F7, into `buffer`
  /// (left empty when it cannot hold length + 10 bytes).
  void BuildReplySysex(MIDISysEx* buffer, uint8_t classByte, uint8_t command, uint8_t length,
                       const uint8_t* data) const;
  void SendSubsystemAck(MIDISysEx* buffer, uint8_t classByte, uint8_t command, int32_t result);
  void SendForeignAck(MIDISysEx* buffer, uint8_t device, uint8_t classByte, uint8_t command, uint8_t code);
  /// Writes through the output function; 0 without one.
  int32_t Output(const MIDISysEx* sysex, const uint8_t* message = nullptr);
  /// Builds a reply into the reply buffer and writes it.
  int32_t SendReply(uint8_t classByte, uint8_t command, uint8_t length, const uint8_t* data);

  void SetFilter(FilterFunction filter, void* argument) {
    filter_ = filter;
    filterArgument_ = argument;
  }
  void SetClockSync(ClockSyncFunction sync) { clockSync_ = sync; }

  [[nodiscard]] int32_t OwnDevice() const { return ownDevice_; }
  [[nodiscard]] int32_t SubsystemCount() const { return count_; }
  [[nodiscard]] SubsystemRecord* SubsystemAt(int32_t index) const {
    return index >= 0 && index < count_ ? all_[index] : nullptr;
  }
  [[nodiscard]] SubsystemRecord* SubsystemForClass(int32_t classByte) const {
    return classByte >= 0 && classByte < 128 ? classMap_[classByte] : nullptr;
  }
  [[nodiscard]] bool AcksOn() const { return acksOn_; }
  [[nodiscard]] const TimeCode& CurrentTimeCode() const { return currentTimeCode_; }
  [[nodiscard]] int32_t LastSourcePort() const { return lastSourcePort_; }
  [[nodiscard]] int32_t LastLinkMarker() const { return lastLinkMarker_; }
  [[nodiscard]] MIDISysEx& ReplyBuffer() { return reply_; }
  [[nodiscard]] uint32_t DroppedForDepth() const { return droppedForDepth_; }

 private:
  int32_t DispatchAtDepth(const MIDISysEx* sysex, const uint8_t* message, int32_t sourcePort, int32_t linkMarker);
  int32_t DispatchFrameSysex(const MIDISysEx* sysex, int32_t sourcePort, int32_t linkMarker);
  int32_t HandleManagerCommand(const MIDISysEx* sysex);
  void SendIdentity(uint8_t command);

  OutputFunction output_ = nullptr;
  void* outputTarget_ = nullptr;
  FilterFunction filter_ = nullptr;
  void* filterArgument_ = nullptr;
  ClockSyncFunction clockSync_ = nullptr;
  MIDISysEx reply_;
  int32_t ownDevice_ = 0;
  int32_t count_ = 0;
  bool acksOn_ = true;
  uint32_t timeCodePortMask_ = 63;
  uint32_t rawMidiPortMask_ = 63;
  bool echo_[3] = {};
  uint8_t options_[2] = {};
  int32_t commandElevenValue_ = 0;
  int32_t lastSourcePort_ = -1;
  int32_t lastLinkMarker_ = -1;
  MTCAssembler assembler_;
  TimeCode currentTimeCode_;
  void* cubrelay_ = nullptr;
  SubsystemRecord* all_[kMaxSubsystems] = {};
  SubsystemRecord* timeCodeList_[kMaxSubsystems] = {};
  int32_t timeCodeCount_ = 0;
  SubsystemRecord* rawMidiList_[kMaxSubsystems] = {};
  int32_t rawMidiCount_ = 0;
  SubsystemRecord* pollList_[kMaxSubsystems] = {};
  int32_t pollCount_ = 0;
  SubsystemRecord* classMap_[128] = {};
  int32_t depth_ = 0;
  uint32_t droppedForDepth_ = 0;
};

/// The 32-bit value of five 7-bit bytes at `offset`, least significant first (0 for bytes past the end).
[[nodiscard]] uint32_t ReadFiveByteValue(const MIDISysEx& sysex, uint32_t offset);
/// True when the bytes from s[1] to the checksum sum to 0 modulo 128.
[[nodiscard]] bool FrameChecksumOk(const MIDISysEx& sysex);

}  // namespace msgkit::engine
