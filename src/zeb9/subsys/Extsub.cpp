// Extsub.cpp — EXTSUB, class 37: external triggers, program-change recall, level controllers, value queries, ack wrapper.
#include "zeb9/subsys/Extsub.h"

#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/IOPoints.h"
#include "zeb9/subsys/MIDIParser.h"
#include "zeb9/subsys/SV4Subsystem.h"
#include "zeb9/subsys/ZarudoduvoMain.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace msgkit::engine {
namespace {

// Serves class 37 through one Extsub instance, which the manager reaches by way of the function
// pointers in its record. HandleSysex configures triggers and level controllers and answers value
// queries, HandleRawMidi matches incoming MIDI against triggers and program changes, and Poll
// watches the hardware inputs and runs the level controllers. Clock, routing, inputs and meters
// can be supplied through inputs_, with emulator functions or the plug-in manager as fallback for
// clock, routing and meters. The queries that send their own acknowledgement return kResultNoAck
// after it.
constexpr int32_t kResultNoPlayer = 24;
// One less than the ring, because TickAlc reads the slot `duration` places behind the one it has
// just written. A duration equal to the ring size would land on the new sample itself.
constexpr int32_t kMaxAlcDuration = kAlcRingSamples - 1;
constexpr int32_t kMaxReplyText = 126;  // with its NUL the length still fits one 7-bit byte
constexpr uint8_t kCmdWrapperAck = 0x44;
constexpr uint8_t kCmdTextReply = 0x17;

// Holds only the bytes between F0 and the checksum; FireTrigger adds the framing when the message
// is sent.
struct BuiltInMessage {
  uint8_t length;
  uint8_t bytes[12];
};
constexpr BuiltInMessage kBuiltInMessages[8] = {
    {5, {0x1F, 0x7E, 0x11, 0x7F, 0x50}},
    {5, {0x1F, 0x7E, 0x11, 0x7F, 0x4D}},
    {5, {0x1F, 0x7E, 0x11, 0x7F, 0x4E}},
    {5, {0x1F, 0x7E, 0x11, 0x7F, 0x4F}},
    {1, {0x00}},
    {1, {0x00}},
    {7, {0x1F, 0x7E, 0x11, 0x7F, 0x1D, 0x00, 0x00}},
    {12, {0x1F, 0x7E, 0x10, 0x7F, 0x09, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

const char* const kDigitalInputNames[4] = {"Digital Input #1", "Digital Input #2", "Digital Input #3",
                                           "Digital Input #4"};
const char* const kAnalogInputNames[2] = {"Analog Input #1", "Analog Input #2"};

ExtsubEngineHooks& ExtHooks() {
  static ExtsubEngineHooks hooks;
  return hooks;
}

// Owns the instance. It is empty before registration and after release, and the forwarding
// functions below test for that.
std::unique_ptr<Extsub>& ExtsubInstance() {
  static std::unique_ptr<Extsub> instance;
  return instance;
}

/// True when byte `index` lies before the checksum and F7.
bool Present(const MIDISysEx& s, uint32_t index) { return uint64_t(index) + 2 < s.Length(); }

// Low seven bits come first: the bytes 5 and 1 give 5 + 128 = 133. Two 7-bit bytes reach at most
// 16383.
int32_t Word14(const MIDISysEx& s, uint32_t at) { return s.At(at) + 128 * s.At(at + 1); }

const char* SafeName(const char* name) { return name != nullptr ? name : "<unknown>"; }

// The manager calls through the record; the one instance answers.
int32_t ExtSysex(SubsystemRecord*, MIDISubSystemManager*, const MIDISysEx* sysex) {
  return ExtsubInstance() ? ExtsubInstance()->HandleSysex(*sysex) : kResultNoSubsystem;
}
int32_t ExtRawMidi(SubsystemRecord*, MIDISubSystemManager*, const uint8_t* message) {
  return ExtsubInstance() ? ExtsubInstance()->HandleRawMidi(message) : kResultNoAck;
}
void ExtReset(SubsystemRecord*, MIDISubSystemManager*) {
  if (ExtsubInstance()) ExtsubInstance()->Reset();
}
void ExtPoll(SubsystemRecord*, MIDISubSystemManager*) {
  if (ExtsubInstance()) ExtsubInstance()->Poll();
}
bool ExtBusy(const SubsystemRecord*) { return ExtsubInstance() != nullptr && ExtsubInstance()->PollBusy(); }
int32_t ExtEnable(SubsystemRecord*, MIDISubSystemManager*, int32_t) { return kResultDone; }

}  // namespace

// The structure is copied, so later changes to the caller's own have no effect.
void SetExtsubEngineHooks(const ExtsubEngineHooks& hooks) { ExtHooks() = hooks; }

// The record is wired to the forwarding functions, not to this object, so they answer for whatever
// ExtsubInstance holds. The manager pointer is used later without a null test and has to outlive
// the instance.
Extsub::Extsub(MIDISubSystemManager* manager, IOPoints* ioPoints) : manager_(manager), ioPoints_(ioPoints) {
  record.sysex = &ExtSysex;
  record.rawMidi = &ExtRawMidi;
  record.reset = &ExtReset;
  record.poll = &ExtPoll;
  record.busy = &ExtBusy;
  record.enable = &ExtEnable;
  record.firstClass = record.lastClass = kClassExtsub;
  record.version = "0.9e";
  for (int32_t a = 0; a < kExtAlcs; ++a) alcs_[a].number = a;
}

uint32_t Extsub::Now() const { return inputs_.clock != nullptr ? inputs_.clock() : EmulatorClockTicks(); }

int32_t Extsub::Route(int32_t target, const MIDISysEx& message) {
  RouteFunction route = inputs_.route != nullptr ? inputs_.route : &EmulatorRouteMidiOutput;
  return route(target, message.Data(), &message, -1);
}

// The answer goes back the way the last message came: over the link, or, when that message was
// marked local, by routing to all targets.
void Extsub::SendOnReplyRoute(const MIDISysEx& message) {
  if (manager_->LastLinkMarker() != kLinkMarkerLocal) {
    (void)manager_->Output(&message);
  } else {
    (void)Route(kRouteAllTargets, message);
  }
}

// The payload names the class, the command and its result, each in 7 bits. Query handlers send it
// after their data, so the requester sees the answer first.
void Extsub::SendSelfAck(uint8_t command, int32_t result) {
  MIDISysEx ack;
  const uint8_t data[3] = {kClassExtsub, uint8_t(command & 0x7F), uint8_t(result & 0x7F)};
  manager_->BuildReplySysex(&ack, kClassManager, kClassManager, 3, data);
  SendOnReplyRoute(ack);
}

void Extsub::Reset() {
  for (ExtTrigger& t : triggers_) {
    // The two data bytes to match survive a reset; everything else in the trigger returns to its
    // defaults.
    const uint8_t data1 = t.matchData1;
    const uint8_t data2 = t.matchData2;
    t = ExtTrigger();
    t.matchData1 = data1;
    t.matchData2 = data2;
  }
  const uint32_t now = Now();
  for (int32_t a = 0; a < kExtAlcs; ++a) {
    alcs_[a] = AlcRecord();
    alcs_[a].number = a;
    // Starting from the present moment makes the first sample wait a full interval instead of
    // closing at once.
    alcs_[a].lastSampleTime = now;
  }
  programChannel_ = kProgramChangeOff;
  // One bit per port: 15 admits ports 0 to 3.
  programPortMask_ = 15;
  bank_ = 0;
}

int32_t Extsub::HandleSysex(const MIDISysEx& s) {
  switch (s.At(5)) {
    case 0: return ConfigureTrigger(s, false);
    case 1: return ConfigureTrigger(s, true);
    case 2: return ConfigureAlc(s);
    case 3: return ConfigurePerform(s);
    case 4:
      // Present wants two more bytes after index 8 for the checksum and F7, so the message needs
      // at least 11 bytes.
      if (s.At(6) < 2 || !Present(s, 8)) return kResultBadLength;
      programChannel_ = s.At(7);
      programPortMask_ = s.At(8);
      // A bank chosen under the previous settings must not shift cue numbers on the new channel.
      bank_ = 0;
      return kResultDone;
    case 5: return Calibrate(s);
    case 6: return AckWrapper(s);
    case 64: return PlayerQuery(s);
    case 65: return GetValue(s);
    case 66: return GetValueRange(s);
    case 67: return GetValueList(s);
    default: return kResultUnknownCommand;
  }
}

// ---- triggers ----

int32_t Extsub::ConfigureTrigger(const MIDISysEx& s, bool builtIn) {
  const int32_t n = s.At(6);
  const int32_t t = s.At(7);
  if (n < 1 || t >= kExtTriggers) return kResultBadLength;
  // Every byte the count announces must be in the message before anything changes.
  if (!Present(s, 6 + uint32_t(n < 9 ? n : 9))) return kResultBadLength;
  ExtTrigger& trigger = triggers_[t];
  int32_t length = trigger.messageLength;
  const uint8_t* bytes = trigger.message;
  if (n > 8) {
    if (builtIn) {
      // The table has eight entries, so 7 is the last valid index.
      if (s.At(15) >= 8) return kResultBadLength;
      length = kBuiltInMessages[s.At(15)].length;
      bytes = kBuiltInMessages[s.At(15)].bytes;
    } else {
      length = s.At(15);
      if (length > kExtTriggerMessageBytes) return kResultBadLength;
      // Sixteen bytes precede the text of the message and two follow it, hence 18: a 5-byte
      // message needs 23 bytes in all.
      if (s.Length() < uint32_t(length) + 18) {
        LogMessage("&eEXTSUB:  Not enough sysex bytes provided for button %d (Expected %d bytes, got %d)\n", t,
                   length, int32_t(s.Length()) - 18);
        trigger.messageLength = 0;  // a half-sent message is never fired
        return kResultBadLength;
      }
      bytes = s.Data() + 16;
    }
  }
  if (n > 1) trigger.enabled = s.At(8) != 0 ? 1 : 0;
  // Pretends the input was already active, so one that is held during configuration does not fire
  // until it has been seen inactive.
  trigger.lastState = 1;
  if (n > 2) {
    // One byte encodes kind, index and polarity. From 64 it is a digital input, from 80 a digital
    // one inverted, from 96 analog and from 112 analog inverted; the low bits give the index. So
    // 82 is digital index 2, inverted, and 113 is analog index 1, inverted. Below 64 it is a mask
    // of MIDI ports.
    const int32_t u = s.At(9);
    trigger.invert = 0;
    trigger.inputIndex = 0;
    if (u >= 112) {
      trigger.source = u, trigger.inputIndex = u & 1, trigger.invert = 1;
    } else if (u >= 96) {
      trigger.source = u, trigger.inputIndex = u & 1;
    } else if (u >= 80) {
      trigger.source = u, trigger.inputIndex = u & 3, trigger.invert = 1;
    } else if (u >= 64) {
      trigger.source = u, trigger.inputIndex = u & 3;
    } else {
      // An empty port mask would never match, so 0 is taken as port 0.
      trigger.source = u == 0 ? 1 : u;
    }
  }
  if (n > 6) {
    // A status byte has its top bit set and cannot travel as one 7-bit byte, so it comes as two
    // halves: 9 and 0 give 0x90.
    trigger.matchStatus = uint8_t(s.At(10) * 16 + s.At(11));
    trigger.matchData1 = s.At(12);
    trigger.matchData2 = s.At(13);
  }
  if (n > 7) trigger.targetDevice = s.At(14);
  if (n > 8) {
    std::memmove(trigger.message, bytes, size_t(length));
    trigger.messageLength = length;
  }
  return kResultDone;
}

// Wraps the stored bytes in F0, checksum and F7 and routes them to the trigger's target. A
// negative target means there is nowhere to send, and a null sourceText only leaves out the log
// line.
void Extsub::FireTrigger(int32_t t, const char* sourceText) {
  const ExtTrigger& trigger = triggers_[t & 127];
  if (trigger.targetDevice < 0) return;
  MIDISysEx message;
  // Room for the three framing bytes is secured with the message, so the appends below can ignore
  // their results.
  if (!message.EnsureRoom(uint32_t(trigger.messageLength) + 3)) return;
  (void)message.AppendUncounted(0xF0);
  message.AppendBytes(trigger.message, trigger.messageLength);
  (void)message.AppendUncounted(uint8_t(-message.Sum() & 0x7F));
  (void)message.AppendUncounted(0xF7);
  if (sourceText != nullptr) LogMessage("External Trigger #%d activated by %s\n", (t & 127) + 1, sourceText);
  (void)Route(trigger.targetDevice, message);
}

// Fires on the change from inactive to active, so an input that is held fires once. Sources below
// 64 are MIDI port masks and are left to HandleRawMidi.
void Extsub::PollTriggerInputs() {
  for (int32_t t = 0; t < kExtTriggers; ++t) {
    ExtTrigger& trigger = triggers_[t];
    if (trigger.enabled == 0 || trigger.source < 64) continue;
    const bool analog = trigger.source >= 96;
    const int32_t index = trigger.inputIndex;
    int32_t value = 0;
    if (analog) {
      value = index <= 1 && inputs_.analog[index] > 0.75f ? 1 : 0;
    } else {
      // Digital inputs sit in bits 8 to 11 of the word: 0x0400 sets index 2.
      value = index <= 3 ? int32_t((inputs_.inputWord >> (8 + index)) & 1u) : 0;
    }
    // Inversion is applied before the edge test, so an inverted trigger fires when its input goes
    // off.
    const int32_t state = value ^ trigger.invert;
    if (state == 1 && trigger.lastState == 0) {
      FireTrigger(t, analog ? kAnalogInputNames[index & 1] : kDigitalInputNames[index & 3]);
    }
    // Stored on every pass, including those that fire; without this the next poll would see the
    // same edge again.
    trigger.lastState = state;
  }
}

// Looks at a short message twice: first as a program change or bank select, then against each
// enabled MIDI trigger. Messages marked local are ignored. It returns kResultNoAck whether or not
// something fired.
int32_t Extsub::HandleRawMidi(const uint8_t* m) {
  if (manager_->LastLinkMarker() == kLinkMarkerLocal || m == nullptr) return kResultNoAck;
  const int32_t port = manager_->LastSourcePort();
  // The port is used as a shift count below, so it has to stay within 0 to 31.
  if (port < 0 || port > 31) return kResultNoAck;
  const uint8_t status = m[0];
  const uint32_t length = ShortMessageLength(status);
  if (programChannel_ != kProgramChangeOff && status >= 0x80 && status < 0xF0 && programChannel_ == (status & 0x0F) &&
      ((programPortMask_ >> port) & 1) != 0) {
    if ((status & 0xF0) == 0xC0) {
      // The cue number is the program plus a hundred per bank: program 5 in bank 2 recalls 205.
      MIDISysEx recall;
      (void)SendProgramChangeCueRecall(&recall, m[1] + 100 * bank_,
                                       inputs_.route != nullptr ? inputs_.route : &EmulatorRouteMidiOutput);
    } else if ((status & 0xF0) == 0xB0 && m[1] == 0) {
      // Controller 0 is the MIDI bank select; the bank is remembered until the next one, a reset
      // or a new command 4.
      bank_ = m[2];
    }
  }
  for (int32_t t = 0; t < kExtTriggers; ++t) {
    const ExtTrigger& trigger = triggers_[t];
    // The source is a port mask here: 5 listens to ports 0 and 2.
    if (trigger.enabled == 0 || trigger.source >= 64 || ((trigger.source >> port) & 1) == 0) continue;
    if (trigger.matchStatus != status || trigger.matchData1 != m[1]) continue;
    // Two-byte messages such as program change have no second data byte, so it is compared only
    // when the length is 3.
    if (length == 3 && trigger.matchData2 != m[2]) continue;
    FireTrigger(t, "EMU???");
  }
  return kResultNoAck;
}

// Reports whether Poll has anything to do. Triggers on MIDI ports do not count, as they are driven
// by incoming messages; a level controller counts as soon as it is valid.
bool Extsub::PollBusy() const {
  for (const ExtTrigger& trigger : triggers_) {
    if (trigger.enabled != 0 && trigger.source >= 64) return true;
  }
  for (const AlcRecord& alc : alcs_) {
    if (alc.valid != 0) return true;
  }
  return false;
}

void Extsub::Poll() {
  PollTriggerInputs();
  for (AlcRecord& alc : alcs_) TickAlc(alc);
}

// ---- automatic level controllers ----

void Extsub::ResetMeasurement(AlcRecord& alc) {
  std::memset(alc.ring, 0, sizeof(alc.ring));
  alc.ringWrite = alc.samples = 0;
  alc.sum = alc.average = alc.accumulator = 0.0f;
  alc.performCountdown = alc.printCountdown = 0;
  alc.lastSampleTime = Now();
}

float Extsub::Spl(const AlcRecord& alc) const {
  // Adding 1 keeps the logarithm defined for silence. An average of 0 gives -80 plus the
  // calibration, and one of 9999 gives 0 plus the calibration.
  return 20.0f * std::log10(std::fabs(alc.average) + 1.0f) - 80.0f + alc.calibration;
}

// A short form with a count of 2 to 20 sets only the enable byte, while a count above 20 must
// bring every field up to index 27. Both forms check the I/O point again and log the result.
int32_t Extsub::ConfigureAlc(const MIDISysEx& s) {
  const int32_t n = s.At(6);
  if (n < 2 || s.At(7) >= kExtAlcs || !Present(s, n > 20 ? 27 : 8)) return kResultBadLength;
  AlcRecord& alc = alcs_[s.At(7)];
  // Has to compare with the old flag before it is overwritten: only switching from off to on
  // restarts the measurement.
  if (alc.enabled == 0 && s.At(8) != 0) ResetMeasurement(alc);
  alc.enabled = s.At(8);
  if (n > 20) {
    alc.ioPointType = s.At(9);
    alc.ioPointChannel = Word14(s, 10);
    int32_t duration = Word14(s, 12);
    if (duration > kMaxAlcDuration) duration = kMaxAlcDuration;  // the ring holds 4095 past samples
    // The running sum belongs to the old window length. If it were kept, TickAlc would subtract
    // samples that do not match it, so sum, ring and count start again.
    if (duration != alc.duration) {
      std::memset(alc.ring, 0, sizeof(alc.ring));
      alc.sum = 0.0f;
      alc.samples = 0;
    }
    alc.duration = duration;
    alc.printPeriod = alc.printCountdown = Word14(s, 14);
    alc.minimumLevel = float(s.At(16));
    alc.maximumLevel = float(s.At(17));
    // Signed values travel with an offset: byte 70 means a calibration of +6, and for the control
    // limits below byte 90 means -10.
    alc.calibration = float(s.At(18) - 64);
    alc.targetCategory = s.At(19);
    alc.targetIndex0 = Word14(s, 20);
    alc.targetIndex1 = Word14(s, 22);
    alc.minimumControl = float(s.At(24) - 100);
    alc.maximumControl = float(s.At(25) - 100);
    alc.fade = Word14(s, 26);
  }
  // Covers a short form sent before any full one, as well as an explicit 0.
  if (alc.duration == 0) alc.duration = 1;
  // TickAlc and PerformAlc skip a controller whose point is not one of the engine's own, so this
  // flag is what admits it.
  alc.valid = ioPoints_ != nullptr && ioPoints_->IsOwnIOPoint(alc.ioPointType, alc.ioPointChannel) ? 1 : 0;
  DumpAlc(alc);
  return kResultDone;
}

// A disabled or invalid controller is logged with its number and enable flag only.
void Extsub::DumpAlc(const AlcRecord& alc) const {
  LogMessage("EXTSUB DUMP: ALC #%d", alc.number);
  LogMessage("en:   %d", alc.enabled);
  if (alc.enabled == 0 || alc.valid == 0) return;
  LogMessage("iop_type: %d", alc.ioPointType);
  LogMessage("iop_chan: %d", alc.ioPointChannel);
  LogMessage("dur : %d", alc.duration);
  LogMessage("a.pp: %d", alc.printPeriod);
  LogMessage("mins: %f", double(alc.minimumLevel));
  LogMessage("maxs: %f", double(alc.maximumLevel));
  LogMessage("cal : %f", double(alc.calibration));
  LogMessage("tcat: %d", alc.targetCategory);
  LogMessage("tci0: %d", alc.targetIndex0);
  LogMessage("tci1: %d", alc.targetIndex1);
  LogMessage("minc: %f", double(alc.minimumControl));
  LogMessage("maxc: %f", double(alc.maximumControl));
  LogMessage("fade: %d", alc.fade);
  LogMessage("doen: %d", alc.performEnabled);
  LogMessage("dopr: %d", alc.printPerform);
  LogMessage("dotm: %d", alc.performPeriod);
  LogMessage("avg : %f", double(alc.average));
}

// Besides storing the settings it performs once immediately when the controller is valid, even if
// periodic performing is switched off. The period counts samples, not polls, and 0 means no
// periodic run.
int32_t Extsub::ConfigurePerform(const MIDISysEx& s) {
  if (s.At(6) < 2 || s.At(7) >= kExtAlcs || !Present(s, 12)) return kResultBadLength;
  AlcRecord& alc = alcs_[s.At(7)];
  alc.performEnabled = s.At(8) != 0 ? 1 : 0;
  alc.printPerform = s.At(9) != 0 ? 1 : 0;
  alc.send = s.At(10) != 0 ? 1 : 0;
  alc.performPeriod = alc.performCountdown = Word14(s, 11);
  if (alc.valid != 0) {
    PerformAlc(alc);
    DumpAlc(alc);
  }
  return kResultDone;
}

// Changes nothing; it only logs the calibration that would make the present average read as the
// given level. The measurement uses the formula of Spl without its calibration. An average of 9999
// measures about 0, so byte 84, meaning 20, asks for about 20.
int32_t Extsub::Calibrate(const MIDISysEx& s) {
  if (s.At(6) < 2 || s.At(7) >= kExtAlcs || !Present(s, 8)) return kResultBadLength;
  const AlcRecord& alc = alcs_[s.At(7)];
  if (alc.valid != 0) {
    const float measured = 20.0f * std::log10(std::fabs(alc.average) + 1.0f) - 80.0f;
    LogMessage("[INFO] ALC #%d:\tRequired calibration value: %d", alc.number,
               int32_t(float(s.At(8) - 64) - measured));
  }
  return kResultDone;
}

// Runs on each poll. Meter readings are added up until the sample interval has passed; then one
// sample is taken from the total and enters a moving average over the last `duration` samples.
// Printing and performing count these samples.
void Extsub::TickAlc(AlcRecord& alc) {
  if (alc.valid == 0) return;
  float level = 0.0f;
  if (inputs_.meterValue != nullptr) {
    if (inputs_.meterValue(alc.ioPointType, alc.ioPointChannel, &level)) alc.accumulator += level;
  } else if (DSPPlugInManager* plugIns = GetPlugInManager()) {
    plugIns->GetMeterValue(alc.ioPointType, alc.ioPointChannel, &level, 0);
    alc.accumulator += level;
  }
  const uint32_t now = Now();
  // The unsigned difference stays correct when the tick counter wraps past its maximum.
  if (now - alc.lastSampleTime <= kAlcSampleTicks) return;
  alc.lastSampleTime = now;
  const float sample = alc.accumulator * 0.01f;
  alc.accumulator = 0.0f;
  const int32_t duration = alc.duration < 1 ? 1 : alc.duration;
  const int32_t oldWrite = alc.ringWrite;
  alc.sum += sample;
  alc.ring[oldWrite] = sample;
  alc.ringWrite = (oldWrite + 1) % kAlcRingSamples;
  // Takes out the sample that has just left the window, or a zero while the ring is still filling.
  // The second addition and remainder are needed because % keeps the sign in C++: with write slot
  // 2 and duration 5 the result is -3, which becomes the third slot from the end.
  alc.sum -= alc.ring[((oldWrite - duration) % kAlcRingSamples + kAlcRingSamples) % kAlcRingSamples];
  // Grows to `duration` and stays there, so early averages divide by the samples taken so far. It
  // is at least 1 here, which keeps the division below defined.
  alc.samples = alc.samples + 1 < duration ? alc.samples + 1 : duration;
  alc.average = alc.sum / float(alc.samples);
  // With a period of 3 a line is printed on every third sample. The period is tested first, so at
  // 0 the countdown does not move.
  if (alc.printPeriod > 0 && --alc.printCountdown <= 0) {
    alc.printCountdown = alc.printPeriod;
    LogMessage("ALC #%d:\tspl=%f", alc.number, double(Spl(alc)));
  }
  if (alc.performEnabled != 0 && alc.performPeriod > 0 && --alc.performCountdown <= 0) {
    alc.performCountdown = alc.performPeriod;
    PerformAlc(alc);
  }
}

// Maps the measured level onto the control range along a straight line and sends the result as a
// parameter value. With levels 60 to 90 and controls 0 to -30 the slope is -1, so a level of 70
// gives a gain of -10 and index (-10 + 100) * 20 = 1800.
void Extsub::PerformAlc(AlcRecord& alc) {
  if (alc.valid == 0) return;
  LogMessage("ALC_PerformDo ENTER");
  if (std::fabs(alc.maximumControl - alc.minimumControl) < 0.001f ||
      std::fabs(alc.maximumLevel - alc.minimumLevel) < 0.001f) {
    LogMessage("&e[ERROR] ALC #%d:\tinvalid range", alc.number);
    // Equal limits would make the slope divide by almost zero or leave nothing to control, so
    // periodic performing is turned off until it is configured again.
    alc.performEnabled = 0;
    return;
  }
  const float slope = (alc.maximumControl - alc.minimumControl) / (alc.maximumLevel - alc.minimumLevel);
  // Either range may be given in reverse, so the bounds are sorted before clamping, while the
  // slope keeps the original direction.
  const float lowLevel = std::fmin(alc.minimumLevel, alc.maximumLevel);
  const float highLevel = std::fmax(alc.minimumLevel, alc.maximumLevel);
  const float n = std::fmin(std::fmax(Spl(alc), lowLevel), highLevel);
  const float lowControl = std::fmin(alc.minimumControl, alc.maximumControl);
  const float highControl = std::fmax(alc.minimumControl, alc.maximumControl);
  const float gain = std::fmin(std::fmax((n - alc.minimumLevel) * slope + alc.minimumControl, lowControl), highControl);
  // The index moves in steps of 0.05 dB from -100 dB. The last one, 2199, stands for 9.95 dB, and
  // higher gains are held there.
  int32_t index = int32_t((gain + 100.0f) * 20.0f);
  index = index < 0 ? 0 : (index > 2199 ? 2199 : index);
  const int32_t value =
      ExtHooks().standardPositionAtIndex != nullptr ? int32_t(ExtHooks().standardPositionAtIndex(index)) : 0;
  if (alc.printPerform != 0) {
    LogMessage("ALC #%d:\tn=%f spl, gain=%f db DOIT=%d", alc.number, double(n), double(gain), alc.send);
  }
  if (alc.send != 0) {
    LogMessage("ALC_PerformDo Sending message...");
    MIDISysEx message;
    (void)SendFrameSysexToTarget(kRouteAllTargets, &message, 0x3F, 0x10, 0x09, alc.targetCategory, alc.targetIndex0,
                                 alc.targetIndex1, value,
                                 inputs_.route != nullptr ? inputs_.route : &EmulatorRouteMidiOutput);
  }
  LogMessage("ALC_PerformDo EXIT");
}

// ---- acknowledged wrapper ----

int32_t Extsub::AckWrapper(const MIDISysEx& s) {
  // Twelve bytes come before the wrapped part and two after it, so 14 is the length with nothing
  // wrapped.
  if (s.Length() < 14) return kResultBadLength;
  // The wrapper may sit in a buffer that what it carries writes to: work on a copy.
  MIDISysEx wrapper;
  wrapper = s;
  // Differing lengths mean the copy did not succeed, so nothing is dispatched from it.
  if (wrapper.Length() != s.Length()) return kResultBadLength;
  // Read before dispatching, because the wrapped messages pass through the same manager. Each is
  // then handled as if it had come from the wrapper's own port and link.
  const int32_t source = manager_->LastSourcePort();
  const int32_t marker = manager_->LastLinkMarker();
  const uint8_t ackDevice = wrapper.At(6) & 0x3F;
  // F0, the wrapped bytes, their checksum computed anew, F7.
  const uint32_t end = wrapper.Length() - 2;
  uint8_t sum = 0;
  // The bytes 1F 7E 11 7F 50 add up to 381, which is 125 in eight bits, and the checksum 3 brings
  // that to 128.
  for (uint32_t i = 12; i < end; ++i) sum = uint8_t(sum + wrapper.At(i));
  const uint8_t head = 0xF0;
  const uint8_t tail[2] = {uint8_t(-sum & 0x7F), 0xF7};
  MIDIParser parser("Ack wrapper batch parser");
  auto dispatch = [&](const MIDIMessage& message) {
    (void)manager_->DispatchMidiMessage(&parser.Sysex(), message.Bytes(), source, marker);
  };
  // The three calls feed a single parser, which carries its state from one to the next, so they
  // have to stay in this order.
  parser.ParseBytes(&head, 1, dispatch);
  parser.ParseBytes(wrapper.Data() + 12, end - 12, dispatch);
  parser.ParseBytes(tail, 2, dispatch);
  const int32_t own = manager_->OwnDevice();
  // The wrapped bytes are dispatched in any case; this test only decides whether this device
  // acknowledges them.
  if (ackDevice == 63 || ackDevice == 59 || ackDevice == 60 || ackDevice == (own & 0x3F)) {
    MIDISysEx ack;
    (void)ack.AppendUncounted(0xF0);
    const uint8_t head[6] = {0x1F, 0x7E, kClassExtsub, kDeviceReply, uint8_t(own & 0x7F), kCmdWrapperAck};
    ack.AppendBytes(head, 6);
    // Echoes bytes 7 to 11 of the wrapper, so the sender can match the acknowledgement to its
    // request. The results of the dispatched messages are not reported.
    ack.Append7BitBytes(wrapper.Data() + 7, 5);
    (void)ack.AppendUncounted(uint8_t(-ack.Sum() & 0x7F));
    (void)ack.AppendUncounted(0xF7);
    (void)manager_->Output(&ack);
  }
  return kResultDone;
}

// ---- queries ----

int32_t Extsub::PlayerQuery(const MIDISysEx& s) {
  const int32_t player = s.Length() >= 11 ? s.At(8) : 0;
  int32_t cue = -1;
  if (ExtHooks().playerLastCue == nullptr || !ExtHooks().playerLastCue(player, &cue)) {
    if (ExtHooks().verbose != nullptr && ExtHooks().verbose()) {
      LogMessage("&eCue List Player %d not found. (%s:%d)\n", player + 1, __FILE__, __LINE__);
    }
    return kResultNoPlayer;
  }
  int32_t result = kResultBadLength;
  if (s.At(6) != 0 && Present(s, 7)) {
    const int32_t value = cue < 0 ? 0 : cue;
    // The cue goes out low seven bits first: 300 becomes 44 and 2. A negative cue was turned into
    // 0 above.
    const uint8_t data[3] = {s.At(7), uint8_t(value & 0x7F), uint8_t((value >> 7) & 0x7F)};
    MIDISysEx reply;
    manager_->BuildReplySysex(&reply, kClassExtsub, 64, 3, data);
    SendOnReplyRoute(reply);
    result = kResultDone;
  }
  SendSelfAck(64, result);
  return kResultNoAck;
}

void Extsub::SendTextReply(const MIDISysEx& s, int32_t space, int32_t category, int32_t index0, int32_t index1,
                           const char* text) {
  size_t length = std::strlen(text);
  // Longer texts are cut, because the length field is one 7-bit byte and counts the NUL as well:
  // "abc" is announced as 4.
  if (length > kMaxReplyText) length = kMaxReplyText;
  MIDISysEx reply;
  (void)reply.AppendUncounted(0xF0);
  const uint8_t head[9] = {0x1F,           0x7E,           kClassExtsub,           kDeviceReply, uint8_t(manager_->OwnDevice() & 0x7F),
                           kCmdTextReply, s.At(7), uint8_t(space & 0x7F), uint8_t(category & 0x7F)};
  reply.AppendBytes(head, 9);
  reply.AppendValue7Bit(index0, 2);
  reply.AppendValue7Bit(index1, 2);
  reply.AppendValue7Bit(int32_t(length + 1), 1);
  reply.Append7BitBytes(reinterpret_cast<const uint8_t*>(text), int32_t(length));
  reply.AppendValue7Bit(0, 1);
  (void)reply.AppendUncounted(uint8_t(-reply.Sum() & 0x7F));
  (void)reply.AppendUncounted(0xF7);
  SendOnReplyRoute(reply);
}

int32_t Extsub::GetValue(const MIDISysEx& s) {
  if (s.At(6) < 6 || !Present(s, 12)) {
    SendSelfAck(65, kResultBadLength);
    return kResultNoAck;
  }
  const int32_t category = s.At(8);
  const int32_t index0 = Word14(s, 9);
  const int32_t index1 = Word14(s, 11);
  // The space byte is optional: index 13 is read only if the checksum and F7 still follow it,
  // which takes 16 bytes. Otherwise space 0 is meant.
  const int32_t space = s.Length() >= 16 ? s.At(13) : 0;
  IEngineValueAccess* access = GetEngineValueAccess();
  EngineValue value;
  const EngineAddress address{uint8_t(space), uint8_t(category), uint16_t(index0), uint16_t(index1), false};
  if (access == nullptr || !access->GetEngineValue(address, false, &value)) {
    LogMessage("&eGetValue:  Unknown CP space=%s cat=%s i0=%d i1=%d",
               SafeName(ExtHooks().spaceName != nullptr ? ExtHooks().spaceName(space) : nullptr),
               SafeName(ExtHooks().categoryName != nullptr ? ExtHooks().categoryName(category) : nullptr), index0, index1);
  } else if (value.hasText) {
    SendTextReply(s, space, category, index0, index1, value.text.Cstr());
  } else {
    const int32_t v = int32_t(value.number) < 0 ? 0 : int32_t(value.number);
    // Repeats the requested address ahead of the value, so the requester can tell answers apart.
    // The value is cut to 14 bits.
    const uint8_t data[9] = {s.At(7),  s.At(8),  s.At(9),  s.At(10), s.At(11),
                             s.At(12), uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F), uint8_t(space & 0x7F)};
    MIDISysEx reply;
    manager_->BuildReplySysex(&reply, kClassExtsub, 65, 9, data);
    SendOnReplyRoute(reply);
  }
  // Sent for an unknown address too: the requester then gets this acknowledgement without a value
  // before it.
  SendSelfAck(65, kResultDone);
  return kResultNoAck;
}

void Extsub::LogBadRange(const char* which, const MIDISysEx& s) const {
  // Only the bytes the message has are shown.
  char dump[16 * 3 + 1] = {};
  int32_t at = 0;
  // Each byte prints as a space and two characters, so 16 of them and the NUL fill the buffer
  // exactly.
  for (uint32_t i = 0; i < 16 && i < s.Length(); ++i) at += std::snprintf(dump + at, sizeof(dump) - size_t(at), " %2X", s.At(i));
  LogMessage("&eBad %s:%s", which, dump);
}

int32_t Extsub::GetValueRange(const MIDISysEx& s) {
  if (s.At(6) < 10 || !Present(s, 16)) {
    LogBadRange("GetValue2", s);
    SendSelfAck(66, kResultBadLength);
    return kResultNoAck;
  }
  const int32_t category = s.At(8);
  const int32_t first0 = Word14(s, 9), first1 = Word14(s, 11);
  const int32_t last0 = Word14(s, 13), last1 = Word14(s, 15);
  // Only one of the two indices may run. From (3, 0) to (7, 0) the first one does, giving five
  // values; if both ends are equal, the second index is used and one value results.
  const bool overIndex0 = first0 != last0;
  const int32_t from = overIndex0 ? first0 : first1;
  const int32_t to = overIndex0 ? last0 : last1;
  if ((overIndex0 && first1 != last1) || to < from || to - from + 1 > kMaxGetValueRange) {
    LogBadRange("GetValue1", s);
    SendSelfAck(66, kResultBadLength);
    return kResultNoAck;
  }
  const int32_t space = s.Length() >= 20 ? s.At(17) : 0;
  IEngineValueAccess* access = GetEngineValueAccess();
  auto read = [&](int32_t i, EngineValue* value) {
    const EngineAddress address{uint8_t(space), uint8_t(category), uint16_t(overIndex0 ? i : first0),
                                uint16_t(overIndex0 ? first1 : i), false};
    return access != nullptr && access->GetEngineValue(address, false, value);
  };
  EngineValue firstValue;
  // The first value decides the form of the whole answer. If it is text, each readable address
  // gets its own reply, with an empty text for a number, and unreadable ones are skipped.
  // Otherwise one reply holds all values, and a failed read takes the place of a 0.
  if (read(from, &firstValue) && firstValue.hasText) {
    for (int32_t i = from; i <= to; ++i) {
      EngineValue value;
      if (!read(i, &value)) continue;
      SendTextReply(s, space, category, overIndex0 ? i : first0, overIndex0 ? first1 : i,
                    value.hasText ? value.text.Cstr() : "");
    }
  } else {
    // Ten bytes repeated from the request, two for each value and one for the space.
    uint8_t data[10 + 2 * kMaxGetValueRange + 1];
    int32_t length = 0;
    for (uint32_t i = 7; i <= 16; ++i) data[length++] = s.At(i);
    for (int32_t i = from; i <= to; ++i) {
      EngineValue value;
      const uint32_t v = read(i, &value) ? value.number : 0;
      data[length++] = uint8_t(v & 0x7F);
      data[length++] = uint8_t((v >> 7) & 0x7F);
    }
    data[length++] = uint8_t(space & 0x7F);
    MIDISysEx reply;
    manager_->BuildReplySysex(&reply, kClassExtsub, 66, uint8_t(length), data);
    SendOnReplyRoute(reply);
  }
  SendSelfAck(66, kResultDone);
  return kResultNoAck;
}

// Answers a list of unrelated addresses in a single message, sent to the target named in byte 7 of
// the request. Unlike the other value queries it sends no acknowledgement of its own and returns
// the result instead.
int32_t Extsub::GetValueList(const MIDISysEx& s) {
  const int32_t count = s.At(6);
  const int32_t n = s.At(11);
  // Five bytes precede the entries and each entry takes five: with n = 2 the count must be at
  // least 15 and the last byte used is index 21.
  if (count <= 4 || count < 5 * n + 5 || !Present(s, uint32_t(11 + 5 * n))) return kResultBadLength;
  IEngineValueAccess* access = GetEngineValueAccess();
  uint8_t data[3 + 2 * 127];
  int32_t length = 0;
  data[length++] = uint8_t(manager_->OwnDevice() & 0x7F);
  data[length++] = uint8_t(n);
  data[length++] = s.At(10);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t at = 12 + 5 * uint32_t(i);
    const EngineAddress address{0, s.At(at), uint16_t(Word14(s, at + 1)), uint16_t(Word14(s, at + 3)), false};
    EngineValue value;
    // An address that cannot be read still takes its place in the answer, with all 14 bits set, so
    // the values stay in the order of the request.
    int32_t v = 16383;
    if (access != nullptr && access->GetEngineValue(address, false, &value)) {
      v = int32_t(value.number) < 0 ? 0 : int32_t(value.number);
    }
    data[length++] = uint8_t(v & 0x7F);
    data[length++] = uint8_t((v >> 7) & 0x7F);
  }
  MIDISysEx answer;
  BuildSysex(&answer, s.At(8), s.At(7), s.At(9), length, data);
  (void)Route(s.At(7), answer);
  return kResultDone;
}

// ---- registration ----

bool RegisterExtsub(MIDISubSystemManager* manager, IOPoints* ioPoints) {
  // The new instance is built before the old one is destroyed. If memory runs out the old one is
  // gone as well, and the forwarding functions find nothing to call.
  ExtsubInstance().reset(new (std::nothrow) Extsub(manager, ioPoints));
  if (!ExtsubInstance()) return false;
  if (!manager->RegisterSubsystem(&ExtsubInstance()->record, "EXTSUB")) {
    ExtsubInstance().reset();
    return false;
  }
  return true;
}

Extsub* GetExtsub() { return ExtsubInstance().get(); }

// The record is part of the instance, so the manager must not use it after this, and pointers from
// GetExtsub become invalid.
void ReleaseExtsub() { ExtsubInstance().reset(); }

}  // namespace msgkit::engine
