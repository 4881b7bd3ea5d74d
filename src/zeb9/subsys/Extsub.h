// Extsub.h — EXTSUB, class 37: external triggers, program-change recall, level controllers, value queries, ack wrapper.
#pragma once

#include "zeb9/subsys/FrameSysexSenders.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/MIDISysEx.h"

#include <cstdint>

namespace msgkit::engine {

class IOPoints;

constexpr uint8_t kClassExtsub = 37;
constexpr int32_t kExtTriggers = 128;
constexpr int32_t kExtTriggerMessageBytes = 20;
constexpr int32_t kExtAlcs = 8;
constexpr int32_t kAlcRingSamples = 4096;
/// Emulated clock ticks between two level samples (one second).
constexpr uint32_t kAlcSampleTicks = 38'000'000;
/// Most points one range query answers.
constexpr int32_t kMaxGetValueRange = 32;
/// Program change channel that switches the mapping off.
constexpr int32_t kProgramChangeOff = 16;

/// One external trigger: what fires it and the frame sysex it sends.
struct ExtTrigger {
  uint8_t enabled = 0;
  int32_t source = 1;  // < 64 MIDI port mask, 64-95 digital input, 96-127 analog input
  int32_t inputIndex = 0;
  int32_t lastState = 0;
  int32_t invert = 0;
  uint8_t matchStatus = 255;
  uint8_t matchData1 = 0;
  uint8_t matchData2 = 0;
  int32_t targetDevice = -1;
  int32_t messageLength = 0;
  uint8_t message[kExtTriggerMessageBytes] = {};  // without F0, checksum and F7
};

/// One automatic level controller: measures an I/O point's level as a moving average of
/// one-second samples and drives a control point from it.
struct AlcRecord {
  int32_t number = 0;
  int32_t enabled = 0;
  int32_t ioPointType = 0;
  int32_t ioPointChannel = 0;
  int32_t duration = 0;  // samples averaged; 0 counts as 1
  int32_t printPeriod = 0;
  float minimumLevel = 0.0f;
  float maximumLevel = 100.0f;
  float calibration = 0.0f;
  int32_t targetCategory = 0;
  int32_t targetIndex0 = 0;
  int32_t targetIndex1 = 0;
  float minimumControl = -100.0f;
  float maximumControl = -100.0f;
  int32_t fade = 0;
  uint8_t performEnabled = 0;
  uint8_t printPerform = 0;
  int32_t performPeriod = 0;
  uint8_t send = 0;
  float ring[kAlcRingSamples] = {};
  int32_t ringWrite = 0;
  int32_t samples = 0;
  float accumulator = 0.0f;
  uint32_t lastSampleTime = 0;
  int32_t performCountdown = 0;
  int32_t printCountdown = 0;
  float average = 0.0f;
  float sum = 0.0f;
  uint8_t valid = 0;
};

/// What EXTSUB asks of the cue engine, which lives in the library above; the engine
/// installs them at its registration. Each may be null: queries then find nothing.
struct ExtsubEngineHooks {
  /// The last cue a player recalled; false when the player does not exist.
  bool (*playerLastCue)(int32_t player, int32_t* cue) = nullptr;
  /// Whether the engine logs its verbose lines.
  bool (*verbose)() = nullptr;
  /// Standard taper position at a position-by-decibels index (0..2199).
  float (*standardPositionAtIndex)(int32_t index) = nullptr;
  /// Names of an address space and of a category, for log lines.
  const char* (*spaceName)(int32_t space) = nullptr;
  const char* (*categoryName)(int32_t category) = nullptr;
};
void SetExtsubEngineHooks(const ExtsubEngineHooks& hooks);

/// Sources the simulator has no hardware for, and its clock; tests replace them.
struct ExtsubInputs {
  /// The card's input word (digital inputs are bits 8..11) and the two analog levels.
  uint32_t inputWord = 0;
  float analog[2] = {0.0f, 0.0f};
  /// The level of an I/O point added to an ALC's accumulator each poll; null reads the
  /// plug-in manager's meter (nothing without one).
  bool (*meterValue)(int32_t type, int32_t channel, float* value) = nullptr;
  /// Emulated clock ticks; null uses the simulator's clock.
  uint32_t (*clock)() = nullptr;
  /// Where EXTSUB's own messages go; null uses the simulator's routing.
  RouteFunction route = nullptr;
};

/// The external-control subsystem of the simulated card. Created by RegisterExtsub and
/// reached through GetExtsub; engine thread only. Malformed requests answer 124 before
/// anything changes, unknown commands 126.
class Extsub {
 public:
  SubsystemRecord record;  // what the manager knows

  Extsub(MIDISubSystemManager* manager, IOPoints* ioPoints);
  Extsub(const Extsub&) = delete;
  Extsub& operator=(const Extsub&) = delete;

  [[nodiscard]] int32_t HandleSysex(const MIDISysEx& s);
  /// Offered every short message; always -1 so other subsystems see it too.
  int32_t HandleRawMidi(const uint8_t* message);
  void Reset();
  void Poll();
  /// True while a poll has work: an ALC measuring or a trigger watching an input.
  [[nodiscard]] bool PollBusy() const;

  [[nodiscard]] const ExtTrigger& Trigger(int32_t t) const { return triggers_[t & 127]; }
  [[nodiscard]] const AlcRecord& Alc(int32_t a) const { return alcs_[a & 7]; }
  [[nodiscard]] int32_t ProgramChangeChannel() const { return programChannel_; }
  [[nodiscard]] int32_t ProgramChangePortMask() const { return programPortMask_; }
  [[nodiscard]] int32_t Bank() const { return bank_; }
  [[nodiscard]] ExtsubInputs& Inputs() { return inputs_; }

  /// Fires a trigger as its source would (skipped without a target device).
  void FireTrigger(int32_t t, const char* sourceText);
  /// One measurement step of an ALC and, when due, its print and perform.
  void TickAlc(AlcRecord& alc);
  void PerformAlc(AlcRecord& alc);

 private:
  int32_t ConfigureTrigger(const MIDISysEx& s, bool builtIn);
  int32_t ConfigureAlc(const MIDISysEx& s);
  int32_t ConfigurePerform(const MIDISysEx& s);
  int32_t Calibrate(const MIDISysEx& s);
  int32_t AckWrapper(const MIDISysEx& s);
  int32_t PlayerQuery(const MIDISysEx& s);
  int32_t GetValue(const MIDISysEx& s);
  int32_t GetValueRange(const MIDISysEx& s);
  int32_t GetValueList(const MIDISysEx& s);
  void PollTriggerInputs();
  void DumpAlc(const AlcRecord& alc) const;
  void ResetMeasurement(AlcRecord& alc);
  [[nodiscard]] float Spl(const AlcRecord& alc) const;
  [[nodiscard]] uint32_t Now() const;
  int32_t Route(int32_t target, const MIDISysEx& message);
  /// Sends on the reply route: the link for link-side input, else every target.
  void SendOnReplyRoute(const MIDISysEx& message);
  void SendSelfAck(uint8_t command, int32_t result);
  void SendTextReply(const MIDISysEx& s, int32_t space, int32_t category, int32_t index0, int32_t index1,
                     const char* text);
  void LogBadRange(const char* which, const MIDISysEx& s) const;

  MIDISubSystemManager* manager_;
  IOPoints* ioPoints_;
  ExtTrigger triggers_[kExtTriggers];
  int32_t programChannel_ = kProgramChangeOff;
  int32_t programPortMask_ = 15;
  int32_t bank_ = 0;
  AlcRecord alcs_[kExtAlcs];
  MIDISysEx out_;
  ExtsubInputs inputs_;
};

/// Creates EXTSUB ("EXTSUB", class 37, "0.9e") and registers it; false when memory is
/// short or the manager is full.
[[nodiscard]] bool RegisterExtsub(MIDISubSystemManager* manager, IOPoints* ioPoints);
/// The subsystem, or null before RegisterExtsub.
[[nodiscard]] Extsub* GetExtsub();
void ReleaseExtsub();

}  // namespace msgkit::engine
