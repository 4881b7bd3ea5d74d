// caslsx.cpp — the engine's class 16 control commands and class 31 alert commands.
#include "zeb9/casl/caslsx.h"

#include "zeb9/casl/CaslErrors.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/EngineValues.h"
#include "zeb9/casl/FrameConfiguration.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/SV4Subsystem.h"
#include "zeb9/subsys/ZarudoduvoMain.h"

#include <cmath>
#include <string>

namespace msgkit::engine {
// Named, so that its helpers never meet the other engine files' in a unity build.
namespace control_commands {
namespace {

// Decodes class 16 and class 31 messages and turns them into player stops, engine value sets,
// stored settings and replies. Control takes the command from byte 5, has NeededLength prove that
// the bytes the command reads are there, then hands over to one helper per larger command, so the
// helpers index the message without checks of their own. Values leave through SetValue or the
// mixer core, and settings stay in the shared ControlSettings. Replies are framed by BeginReply
// and EndReply, in that order, and leave through Send.
constexpr int32_t kAllPlayers = 127;
constexpr uint32_t kFrameBytes = 2;  // checksum and F7 after the payload
constexpr int32_t kMaxWord14 = 0x3FFF;

// These are the command bytes of the wire, so a changed number changes the protocol. FixedLength
// needs an entry for a command that reads payload bytes.
enum ControlCommand : uint8_t {
  kConfigureMixer = 0,
  kSetPlayerMode = 1,
  kStopPlayerEvents = 2,
  kSetValueOfKind = 3,
  kSetForAll = 4,
  kSetForAllToo = 5,
  kSetValue = 9,
  kSetForAllEchoed = 10,
  kStopPlayers = 13,
  kSetValueWithTimes = 14,
  kSetValueList = 15,
  kSetCountdown = 21,
  kSetTimeLimit = 22,
  kSetText = 23,
  kRelay = 24,
  kDocumentStatus = 26,
};
// The same number as kSetForAll: command 10 is echoed as a command 4.
constexpr uint8_t kEchoCommand = 0x04;
constexpr uint8_t kStatusCommand = 0x1B;
constexpr uint8_t kAlertSetOutput = 3;
constexpr uint8_t kAlertTest = 6;

ControlOutput controlOutput = nullptr;
void* controlTarget = nullptr;

// Joins two 7-bit bytes, low half first: 0x10 0x02 gives 16 + 2 × 128 = 272. The largest result is
// 16383.
uint32_t Word14At(const MIDISysEx& m, uint32_t at) { return uint32_t(m.At(at) & 0x7F) | uint32_t(m.At(at + 1) & 0x7F) << 7; }

/// The bytes a command reads at fixed positions, with checksum and F7 (0: none fixed).
uint32_t FixedLength(uint8_t command) {
  switch (command) {
    case kSetPlayerMode: return 7 + kFrameBytes;
    case kSetValueOfKind:
    case kSetForAll:
    case kSetForAllToo:
    case kSetValue:
    case kSetForAllEchoed: return 13 + kFrameBytes;
    case kSetValueWithTimes: return 17 + kFrameBytes;
    case kSetValueList: return 8 + kFrameBytes;
    case kSetCountdown: return 10 + kFrameBytes;
    case kSetTimeLimit: return 9 + kFrameBytes;
    case kSetText: return 14 + kFrameBytes;
    default: return 6 + kFrameBytes;
  }
}

/// Whole length including the counted records (value list groups, text bytes).
uint32_t NeededLength(const MIDISysEx& m, uint8_t command) {
  const uint32_t fixed = FixedLength(command);
  // Tested first because the count bytes read below lie inside the fixed part; a shorter message
  // already fails the caller's test against this value.
  if (m.Length() < fixed) return fixed;
  // Each list group takes 8 bytes, so 3 groups need 10 + 24 = 34 bytes.
  if (command == kSetValueList) return fixed + 8u * m.At(7);
  if (command == kSetText) return fixed + m.At(13);
  return fixed;
}

// Reads five bytes from `at`: the parameter, then two 14-bit indexes. The kind comes from the
// caller because its place differs between commands.
EngineAddress AddressAt(const MIDISysEx& m, uint8_t kind, uint32_t at) {
  EngineAddress a;
  a.kind = kind;
  a.parameter = uint8_t(m.At(at) & 0x7F);
  a.index1 = uint16_t(Word14At(m, at + 1));
  a.index2 = uint16_t(Word14At(m, at + 3));
  return a;
}

// Without a value access the value is dropped silently, and the command still returns its usual
// result.
void SetValue(const EngineAddress& a, uint32_t number, const char* text, int32_t wait, int32_t fade) {
  if (IEngineValueAccess* access = GetEngineValueAccess()) access->SetEngineValue(a, number, text, wait, fade, -1);
}

void Send(const MIDISysEx& message) {
  if (controlOutput != nullptr) return controlOutput(controlTarget, kControlPortLetter, message);
  (void)EmulatorRouteMidiOutput(kControlPortLetter, message.Data(), &message, -1);
}

// F0 stays out of the checksum. The command lands at byte 6 of a reply, whereas requests carry
// theirs at byte 5.
void BeginReply(MIDISysEx* out, int32_t device, uint8_t command) {
  out->Clear();
  (void)out->AppendUncounted(0xF0);
  const uint8_t head[6] = {0x1F, 0x7E, kClassControl, 0x3E, uint8_t(device & 0x7F), command};
  out->Append7BitBytes(head, 6);
}

// The checksum brings the counted bytes to a multiple of 128: a sum of 262 gives 122, and 262 +
// 122 = 384. Nothing may be appended afterwards.
void EndReply(MIDISysEx* out) {
  (void)out->AppendUncounted(uint8_t(-out->Sum() & 0x7F));
  (void)out->AppendUncounted(0xF7);
}

// Player bytes from 6 up to the checksum; none listed: `whenNone` alone.
template <class Visit>
void ForEachPlayerByte(const MIDISysEx& m, int32_t whenNone, Visit visit) {
  // Cannot wrap below zero, since Control has already required at least 8 bytes.
  const uint32_t end = m.Length() - kFrameBytes;
  if (end <= 6) return visit(whenNone);
  for (uint32_t i = 6; i < end; ++i) visit(int32_t(m.At(i)));
}

int32_t SetPlayerModeCommand(const MIDISysEx& m) {
  // Codes 0 and 1 both mean running; codes from 4 up are ignored but still return 0.
  static constexpr PlayerMode kModes[4] = {PlayerMode::kRunning, PlayerMode::kRunning, PlayerMode::kStop,
                                           PlayerMode::kComplete};
  const uint8_t code = m.At(6);
  if (code >= 4) return 0;
  // The player byte is optional: a 9-byte message has its checksum at byte 7, so only a longer one
  // is read for a player.
  const int32_t player = m.Length() > 7 + kFrameBytes ? m.At(7) : kAllPlayers;
  GetMixerCore().SetPlayerMode(kModes[code], player == kAllPlayers ? -1 : player);
  return 0;
}

int32_t EchoSetForAll(const MIDISysEx& m) {
  MIDISysEx echo;
  BeginReply(&echo, OwnDeviceNumber(), kEchoCommand);
  uint8_t fields[7];
  // Bytes 6 to 12 are the address and the value, repeated just as they arrived.
  for (uint32_t i = 0; i < 7; ++i) fields[i] = m.At(6 + i);
  echo.Append7BitBytes(fields, 7);
  EndReply(&echo);
  Send(echo);
  return kResultNoAck;
}

int32_t SetValueList(const MIDISysEx& m) {
  const uint8_t parameter = m.At(6);
  const uint32_t count = m.At(7);
  // One parameter serves the whole list. A group is index 1, index 2, value and fade, two bytes
  // each, and the wait is 0.
  for (uint32_t g = 0, at = 8; g < count; ++g, at += 8) {
    EngineAddress a;
    a.parameter = parameter;
    a.index1 = uint16_t(Word14At(m, at));
    a.index2 = uint16_t(Word14At(m, at + 2));
    SetValue(a, Word14At(m, at + 4), nullptr, 0, int32_t(Word14At(m, at + 6)));
  }
  return kResultNoAck;
}

int32_t SetCountdown(const MIDISysEx& m) {
  int32_t slot = m.At(6);
  // A slot outside 1..5 falls back to slot 1, not to the nearest: 9 writes slot 1.
  if (slot < 1 || slot > kCountdownSlots) slot = 1;
  ControlSettings& settings = GetControlSettings();
  settings.countdownRates[slot - 1] = int32_t(Word14At(m, 7)) * 50;
  settings.countdownFactors[slot - 1] = m.At(9);
  return 0;
}

int32_t SetTimeLimit(const MIDISysEx& m) {
  ControlSettings& settings = GetControlSettings();
  const int64_t t = int64_t(Word14At(m, 6)) * 100;
  // Needs 64 bits: the largest word, 16383, gives 62,255,400,000. A zero word means no limit.
  settings.timeLimit = t != 0 ? t * 38000 : -1;
  // Byte 8 is an attenuation in decibels: 0 gives 2^31, the full level, and 20 gives a tenth,
  // 214748364. Both settings are overwritten by every such command.
  settings.globalLevel = int64_t(std::pow(10.0, m.At(8) / -20.0) * double(int64_t(1) << 31));
  return 0;
}

int32_t SetText(const MIDISysEx& m) {
  // The error is reported but its result discarded, so the sender gets no acknowledgement, unlike
  // commands 9, 10, 21 and 22, which return it.
  if (GetCueDocument() == nullptr) {
    (void)CASL_ERROR(CaslError::kNoDocument, 0);
    return kResultNoAck;
  }
  const uint32_t length = m.At(13);
  std::string text;
  for (uint32_t i = 0; i < length; ++i) text.push_back(char(m.At(14 + i)));
  // The kind is at byte 7 and the address at 8 to 12. An empty text is passed as null, not as an
  // empty string.
  SetValue(AddressAt(m, m.At(7), 8), uint32_t(-1), length != 0 ? text.c_str() : nullptr, -1, -1);
  return kResultNoAck;
}

int32_t Relay(const MIDISysEx& m) {
  if (GetCueDocument() == nullptr) return 0;
  MIDISysEx out;
  (void)out.AppendUncounted(0xF0);
  // The payload brings its own header; only F0, a fresh checksum and F7 are put around it. A
  // 20-byte message relays 12 bytes.
  out.Append7BitBytes(m.Data() + 6, int32_t(m.Length() - 6 - kFrameBytes));
  EndReply(&out);
  Send(out);
  return 0;
}

int32_t ConfigureMixer(const MIDISysEx& m) {
  // The I/O points arrive before the mixer configuration: take this frame's channels now.
  if (ZarudoduvoEngine* engine = ZarudoduvoEngine::Current()) {
    FillFrameConfiguration(&engine->Points(), &GetFrameConfiguration());
  }
  return GetMixerCore().ConfigureFromSysex(m);
}

// A count has two 7-bit bytes in the reply, so a larger one is held at 16383 instead of losing its
// high bits.
int32_t Clamp14(size_t n) { return n > size_t(kMaxWord14) ? kMaxWord14 : int32_t(n); }

void BuildStatus(MIDISysEx* out, int32_t device) {
  int32_t counts[9] = {};
  if (const CueDocument* doc = GetCueDocument()) {
    const CueDocumentCounts c = CountCueDocument(*doc);
    // This order is the order of the counts in the reply.
    const size_t each[9] = {c.subcues,      c.cues,        c.cueLists,      c.maps,           c.trajectories,
                            c.syncMaps,     c.listEntries, c.subcueEntries, c.externalCommands};
    for (size_t i = 0; i < 9; ++i) counts[i] = Clamp14(each[i]);
  }
  BeginReply(out, device, kStatusCommand);
  for (int32_t count : counts) out->AppendValue7Bit(count, 2);
  EndReply(out);
}

int32_t Control(const MIDISysEx& m) {
  const uint8_t command = m.At(5);
  // Handled ahead of the length test, as FixedLength has no entry of its own for this command.
  if (command == kConfigureMixer) return ConfigureMixer(m);
  if (m.Length() < NeededLength(m, command)) return kResultBadLength;
  switch (command) {
    case kSetPlayerMode: return SetPlayerModeCommand(m);
    case kStopPlayerEvents:
      ForEachPlayerByte(m, kAllPlayers, [](int32_t p) { GetMixerCore().StopPlayerEvents(p); });
      return 0;
    case kSetValueOfKind: {
      // The kind is optional too: in a 15-byte message byte 13 is the checksum, so it is read only
      // from 16 bytes up, and is otherwise 0.
      const uint8_t kind = m.Length() >= 16 ? m.At(13) : 0;
      SetValue(AddressAt(m, kind, 6), Word14At(m, 11), nullptr, -1, -1);
      return kResultNoAck;
    }
    case kSetForAll:
    case kSetForAllToo:
    case kSetForAllEchoed:
      // Only the echoed form needs a document; commands 4 and 5 go ahead without one.
      if (command == kSetForAllEchoed && GetCueDocument() == nullptr) return CASL_ERROR(CaslError::kNoDocument, 0);
      GetEngineValues().SetParameterForAll(AddressAt(m, 0, 6), Word14At(m, 11));
      return command == kSetForAllEchoed ? EchoSetForAll(m) : kResultNoAck;
    case kSetValue:
      if (GetCueDocument() == nullptr) return CASL_ERROR(CaslError::kNoDocument, 0);
      SetValue(AddressAt(m, 0, 6), Word14At(m, 11), nullptr, -1, -1);
      return 0;
    case kStopPlayers:
      // An empty list passes -1 here, but 127 for command 2.
      ForEachPlayerByte(m, -1, [](int32_t p) { GetMixerCore().StopPlayer(p); });
      return 0;
    case kSetValueWithTimes:
      SetValue(AddressAt(m, 0, 6), Word14At(m, 11), nullptr, int32_t(Word14At(m, 13)), int32_t(Word14At(m, 15)));
      return kResultNoAck;
    case kSetValueList: return SetValueList(m);
    case kSetCountdown:
      if (GetCueDocument() == nullptr) return CASL_ERROR(CaslError::kNoDocument, 0);
      return SetCountdown(m);
    case kSetTimeLimit:
      if (GetCueDocument() == nullptr) return CASL_ERROR(CaslError::kNoDocument, 0);
      return SetTimeLimit(m);
    case kSetText: return SetText(m);
    case kRelay: return Relay(m);
    case kDocumentStatus: {
      MIDISysEx status;
      BuildStatus(&status, OwnDeviceNumber());
      Send(status);
      return 0;
    }
    default: return 0;
  }
}

int32_t Alert(const MIDISysEx& m) {
  switch (m.At(5)) {
    case kAlertSetOutput:
      // Alerts do not pass through NeededLength, so this command tests its own length.
      if (m.Length() < 7 + kFrameBytes) return kResultBadLength;
      GetControlSettings().alertOutput = m.At(6);
      return 0;
    case kAlertTest: LogMessage("Alert Test 1,2,3..."); return 0;
    default: return 0;
  }
}

}  // namespace
}  // namespace control_commands

ControlSettings& GetControlSettings() {
  // One instance for the whole process, created on first use; callers get a reference and share
  // its state.
  static ControlSettings settings;
  return settings;
}

// A null output restores the default route whatever the target is.
void SetControlOutput(ControlOutput output, void* target) {
  control_commands::controlOutput = output;
  control_commands::controlTarget = target;
}

void BuildDocumentStatus(MIDISysEx* out, int32_t device) { control_commands::BuildStatus(out, device); }

int32_t HandleControlCommand(const MIDISysEx& message) { return control_commands::Control(message); }

int32_t HandleAlertCommand(const MIDISysEx& message) { return control_commands::Alert(message); }

}  // namespace msgkit::engine
