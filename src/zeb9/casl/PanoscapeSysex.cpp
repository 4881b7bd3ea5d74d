// PanoscapeSysex.cpp — class 18: the frame sysex commands that build and drive the Panoscape maps, trajectories and buses.
#include "zeb9/casl/PanoscapeSysex.h"

#include "zeb9/casl/CaslErrors.h"
#include "zeb9/casl/FaderBank.h"
#include "zeb9/casl/Panoscape.h"
#include "zeb9/casl/Taper.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/MIDISysEx.h"

#include <new>

namespace msgkit::engine {
namespace {

// Scales a 7-bit value to the range 0 to 1: 127 times this is about 1.
constexpr float kByteFraction = 0.007874016f;
constexpr int32_t kUnityFaderPosition = 760;
// Arguments begin after F0 1F 7E class device command; every message ends with checksum and F7.
constexpr uint32_t kTrailerBytes = 2;

/// Reads the arguments of one message. A message "has" an argument when its last byte
/// lies before the checksum.
class Args {
 public:
  explicit Args(const MIDISysEx& s) : s_(s) {}

  // lastByte counts from F0 at 0. For argument byte 7 the message needs 10 bytes: 0 to 7, the
  // checksum and F7.
  [[nodiscard]] bool Has(uint32_t lastByte) const { return s_.Length() >= lastByte + 1 + kTrailerBytes; }
  [[nodiscard]] int32_t Byte(uint32_t at) const { return s_.At(at) & 0x7F; }
  // The low seven bits come first: bytes 0x10, 0x01 give 16 + 128 = 144. The largest value is
  // 16383.
  [[nodiscard]] int32_t Word14(uint32_t at) const { return Byte(at) | Byte(at + 1) << 7; }
  [[nodiscard]] float Coordinate(uint32_t at) const {
    // 21 bits in thousandths, shifted so that negative positions fit: raw 0 is -1000, raw 1000000
    // (bytes 64, 4, 61) is 0 and the largest raw value is about 1097.15.
    return float(Byte(at) | Byte(at + 1) << 7 | Byte(at + 2) << 14) * 0.001f - 1000.0f;
  }
  [[nodiscard]] int64_t Number35(uint32_t at) const {
    int64_t v = 0;
    // Each group is widened before the shift, because the fifth one moves up by 28 bits and would
    // not fit in 32.
    for (uint32_t i = 0; i < 5; ++i) v |= int64_t(Byte(at + i)) << (7 * i);
    return v;
  }
  // Maps 0 to -1, 8192 to 0 and 16383 to just below 1.
  [[nodiscard]] float Offset(uint32_t at) const { return float(Word14(at)) / 8192.0f - 1.0f; }
  [[nodiscard]] float Fraction(uint32_t at) const { return float(Byte(at)) * kByteFraction; }
  [[nodiscard]] int32_t FaderPosition(uint32_t at) const {
    const int32_t v = Word14(at);
    // Fourteen bits reach 16383, so larger values are held at 2000 before they get to the taper.
    return v > 2000 ? 2000 : v;
  }
  [[nodiscard]] uint32_t Length() const { return s_.Length(); }

 private:
  // Only a reference is kept, so an Args object must not outlive its message.
  const MIDISysEx& s_;
};

/// Speaker gain of a fader position: the power of its decibels on the standard taper.
float SpeakerGain(int32_t position) {
  const Taper* standard = GetTaper(kTaperStandard);
  return standard != nullptr ? PowerFromDecibels(standard->DecibelsAt(float(position))) : 1.0f;
}

/// A trajectory point's gain: the standard taper's amplitude at the position.
float PointGain(int32_t position) {
  const Taper* standard = GetTaper(kTaperStandard);
  return standard != nullptr ? standard->GainAt(float(position)) : 1.0f;
}

/// The speaker position of commands 2 and 36 (760 when the message stops before it).
int32_t OptionalSpeakerPosition(const Args& a) { return a.Has(20) ? a.FaderPosition(19) : kUnityFaderPosition; }

// Reads through byte 25 without checking; LastArgumentByte guarantees that length for commands 4,
// 20 and 35.
PanoscapePointValues PointValues(const Args& a) {
  PanoscapePointValues v;
  v.x = a.Coordinate(9);
  v.y = a.Coordinate(12);
  v.crossfade = a.Offset(15);
  v.divergence = a.Offset(17);
  v.gain = PointGain(a.FaderPosition(19));
  v.duration = float(a.Number35(21));
  return v;
}

/// The point index of commands 4, 20 and 35: -1 (append) when the message stops before it.
int64_t PointIndex(const Args& a) { return a.Has(30) ? a.Number35(26) : -1; }

/// Map of the message (at 6-7), logged with code 18 when missing.
PanoscapeEngineMap* MapOf(const Args& a, int32_t* result) {
  // The result is written only on failure, so callers start it at 0 and return it when they get
  // null.
  const int32_t id = a.Word14(6);
  PanoscapeEngineMap* map = GetPanoscape().FindMap(id);
  if (map == nullptr) *result = CASL_ERROR(CaslError::kPanoscape, id);
  return map;
}

/// Map at 6-7 and speaker at 8-9, logged with code 18 or 22 when missing.
PanoscapeEngineSpeaker* SpeakerOf(const Args& a, PanoscapeEngineMap** outMap, int32_t* result) {
  PanoscapeEngineMap* map = MapOf(a, result);
  if (map == nullptr) return nullptr;
  const int32_t id = a.Word14(8);
  PanoscapeEngineSpeaker* speaker = map->FindSpeaker(id);
  if (speaker == nullptr) *result = CASL_ERROR(CaslError::kSpeaker, id);
  // The map is handed out even when the speaker is missing; callers go by the returned speaker.
  if (outMap != nullptr) *outMap = map;
  return speaker;
}

PanoscapeEngineTrajectory* TrajectoryOf(const Args& a, int32_t* result) {
  const int32_t id = a.Word14(6);
  PanoscapeEngineTrajectory* t = GetPanoscape().FindTrajectory(id);
  if (t == nullptr) *result = CASL_ERROR(CaslError::kTrajectory, id);
  return t;
}

/// The last argument byte each command needs; -1 for commands without a fixed need.
int32_t LastArgumentByte(int32_t command) {
  // Must stay in step with the offsets the handlers read. Command 3, for example, reads its three
  // corners at 10, 12 and 14, two bytes each, so it needs byte 15. Optional arguments are not
  // counted here; their readers test Has themselves.
  switch (command) {
    case 0: case 1: case 5: case 22: case 29: return 7;
    case 2: case 36: return 18;
    case 3: return 15;
    case 4: case 20: case 35: return 25;
    case 6: case 7: return 9;
    case 8: case 27: return 17;
    case 9: case 13: case 14: return 15;
    case 10: case 30: return 10;
    case 11: return 8;
    case 15: case 16: case 18: case 37: return 11;
    case 17: case 19: return 15;
    case 24: case 25: return 10;
    case 26: return 13;
    case 28: return 18;
    default: return -1;
  }
}

/// F0 1F 7E 12 3E own-device command first(2) count(2) checksum F7, to device 62.
void SendRangeReply(MIDISubSystemManager* manager, int32_t command, int32_t first, int32_t count) {
  if (manager == nullptr) return;
  MIDISysEx& reply = manager->ReplyBuffer();
  reply.Clear();
  // F0, ten body bytes, the checksum and F7 make 13. Without that room no reply is sent.
  if (!reply.EnsureRoom(13)) return;
  const uint8_t body[10] = {0x1F,
                            0x7E,
                            kClassPanoscape,
                            kDeviceReply,
                            uint8_t(manager->OwnDevice() & 0x7F),
                            uint8_t(command),
                            uint8_t(first & 0x7F),
                            uint8_t((first >> 7) & 0x7F),
                            uint8_t(count & 0x7F),
                            uint8_t((count >> 7) & 0x7F)};
  // F0 stays out of the sum. The checksum is the negated sum in seven bits, so body and checksum
  // together end in seven zero bits: a sum of 0x1F0 gives 0x10, and 0x1F0 + 0x10 = 0x200.
  uint32_t sum = 0;
  (void)reply.AppendUncounted(0xF0);  // room ensured above
  for (uint8_t b : body) {
    (void)reply.AppendUncounted(b);
    sum += b;
  }
  (void)reply.AppendUncounted(uint8_t(-int32_t(sum) & 0x7F));
  (void)reply.AppendUncounted(0xF7);
  (void)manager->Output(&reply);  // a reply the link cannot take is lost like any other output
}

// Modifying keeps the links that the new type allows; adding stores a fresh speaker, which drops
// the links of an earlier one with the same id.
int32_t AddSpeaker(const Args& a, bool modify) {
  int32_t result = 0;
  PanoscapeEngineMap* map = nullptr;
  if (modify) {
    PanoscapeEngineSpeaker* speaker = SpeakerOf(a, &map, &result);
    if (speaker == nullptr) return result;
    (void)map->ModifySpeaker(speaker->id, a.Byte(10), a.Word14(11), a.Coordinate(13), a.Coordinate(16),
                             SpeakerGain(OptionalSpeakerPosition(a)));  // found just above
    return 0;
  }
  if ((map = MapOf(a, &result)) == nullptr) return result;
  PanoscapeEngineSpeaker speaker;
  speaker.id = a.Word14(8);
  speaker.type = a.Byte(10);
  speaker.output = a.Word14(11);
  speaker.x = a.Coordinate(13);
  speaker.y = a.Coordinate(16);
  speaker.gain = SpeakerGain(OptionalSpeakerPosition(a));
  return map->AddSpeaker(speaker) ? 0 : CASL_CREATE_FAILED("Speaker");
}

// Buses linked to `t` while it had no points stand nowhere: once it has its first point,
// they stand on it as a fresh link would put them.
void PlaceBusesOnFirstPoint(PanoscapeRuntime& runtime, PanoscapeEngineTrajectory* t) {
  for (int32_t b = 0; b < runtime.BusCount(); ++b) {
    PanoscapeEngineBus* bus = runtime.Bus(b);
    // Buses already standing on a point of this trajectory are left where they are.
    if (bus->trajectory != t || bus->current != nullptr) continue;
    // nesting is raised only around Reseek and is back at its old value when Render runs.
    ++bus->nesting;
    bus->Reseek();
    --bus->nesting;
    bus->Render();
  }
}

// Serves commands 4, 20 and 35, which share one layout; only command 20 uses byte 8, as the bus to
// move.
int32_t AddPoint(const Args& a, bool move, bool modify) {
  int32_t result = 0;
  PanoscapeRuntime& runtime = GetPanoscape();
  const PanoscapePointValues v = PointValues(a);
  if (move) {
    // The bus moves before the trajectory is looked up, so it takes the new position even when the
    // command then fails on a missing trajectory. An unknown bus is passed over.
    if (PanoscapeEngineBus* bus = runtime.Bus(a.Byte(8))) bus->SetPosition(v.x, v.y, v.crossfade, v.divergence, v.gain);
  }
  PanoscapeEngineTrajectory* t = TrajectoryOf(a, &result);
  if (t == nullptr) return result;
  // When the index is absent, -1 appends for an add but matches no point for a modify, so command
  // 35 without an index changes nothing and still returns 0.
  const int64_t index = PointIndex(a);
  if (modify) {
    (void)t->ModifyPoint(v, index, &runtime);  // no point at the index: nothing to modify
    return 0;
  }
  if (!t->AddPoint(v, index)) return CASL_CREATE_FAILED("Trajectory");
  PlaceBusesOnFirstPoint(runtime, t);
  return 0;
}

int32_t AddLink(const Args& a, bool derived) {
  int32_t result = 0;
  PanoscapeEngineSpeaker* speaker = SpeakerOf(a, nullptr, &result);
  if (speaker == nullptr) return result;
  // The weight arrives in hundredths: 150 means 1.5, and the largest is 163.83.
  const float weight = float(a.Word14(14)) * 0.01f;
  const bool added = derived ? speaker->AddDerivedLink(a.Word14(10), a.Word14(12), weight)
                             : speaker->AddVirtualLink(a.Word14(10), a.Word14(12), weight);
  // A link that could not be made is logged; the command still counts as done.
  if (!added) (void)CASL_CREATE_FAILED(derived ? "derived link" : "virtual link");
  return 0;
}

int32_t RemoveLink(const Args& a, bool derived) {
  int32_t result = 0;
  PanoscapeEngineSpeaker* speaker = SpeakerOf(a, nullptr, &result);
  if (speaker == nullptr) return result;
  const int32_t link = a.Word14(10);
  const bool removed = derived ? speaker->RemoveDerivedLink(link) : speaker->RemoveVirtualLink(link);
  return removed ? 0 : CASL_ERROR(CaslError::kSpeakerWeight, link);
}

// Only verifies that the speakers of each pair exist; the map is not changed. The caller has
// already checked that the message holds all the pairs byte 8 announces.
int32_t CheckPairs(const Args& a) {
  int32_t result = 0;
  PanoscapeEngineMap* map = MapOf(a, &result);
  if (map == nullptr) return result;
  const int32_t pairs = a.Byte(8);
  bool failed = false;
  for (int32_t p = 0; p < pairs; ++p) {
    // A pair takes four bytes, two per speaker id: pair 0 starts at byte 9 and pair 2 at 17, with
    // its ids at 17 and 19.
    const uint32_t at = 9 + 4 * uint32_t(p);
    for (uint32_t side = 0; side < 2; ++side) {
      const int32_t id = a.Word14(at + 2 * side);
      if (map->FindSpeaker(id) != nullptr) continue;
      (void)CASL_ERROR(CaslError::kSpeaker, id);  // the pair's first missing speaker only
      failed = true;
      break;
    }
  }
  // The missing speakers were logged one by one above, so the plain code is returned without
  // another log entry.
  return failed ? int32_t(CaslError::kSpeaker) : 0;
}

int32_t StartOnBus(const Args& a) {
  int32_t result = 0;
  PanoscapeRuntime& runtime = GetPanoscape();
  // Without output gains for bus 0 the command counts as done, and not even a missing trajectory
  // is reported.
  if (runtime.OutputGains(0) == nullptr) return 0;
  const int32_t busIndex = a.Byte(10);
  PanoscapeEngineBus* bus = runtime.Bus(busIndex);
  if (bus != nullptr) {
    // This happens before the trajectory is looked up, so it takes effect even if nothing is
    // started afterwards.
    if (FaderBank* gains = runtime.OutputGains(busIndex)) gains->FreezeOwner(-1);
  }
  PanoscapeEngineTrajectory* t = TrajectoryOf(a, &result);
  if (t == nullptr) return result;
  // A missing map is not reported here; the pointer goes to StartTrajectory as it is, possibly
  // null.
  PanoscapeEngineMap* map = runtime.FindMap(a.Word14(8));
  const int32_t owner = a.Has(11) ? a.Byte(11) : -1;
  // At least two points are needed to start; with fewer the command does nothing and returns 0.
  if (bus != nullptr && t->Count() > 1) bus->StartTrajectory(map, t, owner);
  return 0;
}

/// Commands 23, 33 and 34: the bus range (first 0 and count 0, all, when absent), the
/// operation, then the reply.
int32_t BusRange(MIDISubSystemManager* manager, const Args& a, int32_t command) {
  const int32_t first = a.Has(7) ? a.Word14(6) : 0;
  const int32_t count = a.Has(9) ? a.Word14(8) : 0;
  PanoscapeRuntime& runtime = GetPanoscape();
  // The reply carries the number returned by the operation, not the count that was asked for.
  const int32_t n = command == 23 ? runtime.StopBuses(-1, first, count) : runtime.PauseBuses(command == 33, first, count);
  SendRangeReply(manager, command, first, n);
  return 0;
}

}  // namespace

int32_t HandlePanoscapeSysex(MIDISubSystemManager* manager, const MIDISysEx& sysex) {
  const Args a(sysex);
  // The shortest message has the six bytes up to the command plus the trailer; anything shorter
  // has no command to read.
  if (sysex.Length() < 6 + kTrailerBytes) return kResultBadLength;
  const int32_t command = sysex.At(5);
  const int32_t last = LastArgumentByte(command);
  // The sign is tested before the cast, as -1 would otherwise become a huge unsigned index and
  // refuse every command without a fixed need.
  if (last >= 0 && !a.Has(uint32_t(last))) return kResultBadLength;
  // Command 11 varies in length: two pairs end at byte 16. Byte 8 can be read here because the
  // check above has already required it.
  if (command == 11 && !a.Has(8 + 4 * uint32_t(a.Byte(8)))) return kResultBadLength;
  PanoscapeRuntime& runtime = GetPanoscape();
  int32_t result = 0;
  switch (command) {
    case 0: {
      // The nothrow form turns a failed allocation into an error code for the sender instead of an
      // exception.
      std::unique_ptr<PanoscapeEngineTrajectory> t(new (std::nothrow) PanoscapeEngineTrajectory(a.Word14(6)));
      if (!t) return CASL_CREATE_FAILED("Trajectory");
      runtime.PutTrajectory(a.Word14(6), std::move(t));
      return 0;
    }
    case 1: {
      std::unique_ptr<PanoscapeEngineMap> map(new (std::nothrow) PanoscapeEngineMap(a.Word14(6)));
      if (!map) return CASL_CREATE_FAILED("Panoscape");
      runtime.PutMap(a.Word14(6), std::move(map));
      return 0;
    }
    case 2: return AddSpeaker(a, false);
    case 36: return AddSpeaker(a, true);
    case 3: {
      PanoscapeEngineMap* map = MapOf(a, &result);
      if (map == nullptr) return result;
      PanoscapeEngineTriset triset;
      triset.id = a.Word14(8);
      // Corner ids are not checked against the map, so a triset may be sent before its speakers;
      // HitTest ignores it until all three exist.
      for (int32_t k = 0; k < 3; ++k) triset.corner[k] = a.Word14(10 + 2 * uint32_t(k));
      return map->AddTriset(triset) ? 0 : CASL_CREATE_FAILED("Triset");
    }
    case 4: return AddPoint(a, false, false);
    case 20: return AddPoint(a, true, false);
    case 35: return AddPoint(a, false, true);
    case 5:
      // A null map takes the place of the old one. An unknown id is not an error, and the same
      // holds for command 29.
      runtime.PutMap(a.Word14(6), nullptr);
      return 0;
    case 29:
      runtime.PutTrajectory(a.Word14(6), nullptr);
      return 0;
    case 6: {
      PanoscapeEngineMap* map = nullptr;
      PanoscapeEngineSpeaker* speaker = SpeakerOf(a, &map, &result);
      if (speaker == nullptr) return result;
      (void)map->RemoveSpeaker(speaker->id);  // found just above
      return 0;
    }
    case 7: {
      PanoscapeEngineMap* map = MapOf(a, &result);
      if (map == nullptr) return result;
      return map->RemoveTriset(a.Word14(8)) ? 0 : CASL_ERROR(CaslError::kTriset, a.Word14(8));
    }
    case 8: {
      PanoscapeEngineTrajectory* t = TrajectoryOf(a, &result);
      if (t == nullptr) return result;
      // First index, then the number of points. The runtime goes along so that buses on deleted
      // points are moved on.
      t->DeletePoints(a.Number35(8), a.Number35(13), &runtime);
      return 0;
    }
    case 9: {
      PanoscapeEngineSpeaker* speaker = SpeakerOf(a, nullptr, &result);
      if (speaker == nullptr) return result;
      speaker->x = a.Coordinate(10);
      speaker->y = a.Coordinate(13);
      return 0;
    }
    case 10: {
      PanoscapeEngineSpeaker* speaker = SpeakerOf(a, nullptr, &result);
      if (speaker == nullptr) return result;
      speaker->SetType(a.Byte(10));
      return 0;
    }
    case 11: return CheckPairs(a);
    case 13: return AddLink(a, false);
    case 14: return AddLink(a, true);
    case 15: return RemoveLink(a, false);
    case 16: return RemoveLink(a, true);
    case 17:
    case 19:
      // These values go straight to the bus: all three fractions run from 0 to 1 and the gain
      // bypasses the taper, unlike the point layout of command 20. An unknown bus is ignored.
      if (PanoscapeEngineBus* bus = runtime.Bus(a.Byte(6))) {
        bus->SetPosition(a.Coordinate(7), a.Coordinate(10), a.Fraction(13), a.Fraction(14), a.Fraction(15));
      }
      return 0;
    case 18: {
      PanoscapeEngineSpeaker* speaker = SpeakerOf(a, nullptr, &result);
      if (speaker == nullptr) return result;
      speaker->output = a.Word14(10);
      return 0;
    }
    case 22: {
      PanoscapeEngineTrajectory* t = TrajectoryOf(a, &result);
      if (t == nullptr) return result;
      (void)runtime.StopBuses(-1, 0, 0);
      // The buses are stopped before the points go away; Clear then takes the ones on this
      // trajectory off their points.
      t->Clear(&runtime);
      return 0;
    }
    case 23:
    case 33:
    case 34: return BusRange(manager, a, command);
    case 24:
      runtime.SetBusMap(a.Byte(6), a.Word14(7), 0);
      runtime.SetBusMap(a.Byte(6), a.Word14(9), 1);
      return 0;
    case 25: return StartOnBus(a);
    // Changes virtual links only. The weight is read in thousandths here, so 500 means 0.5,
    // whereas AddLink reads hundredths.
    case 26: {
      PanoscapeEngineSpeaker* speaker = SpeakerOf(a, nullptr, &result);
      if (speaker == nullptr) return result;
      // A missing link is logged; the command still counts as done.
      if (!speaker->SetVirtualLinkWeight(a.Word14(10), float(a.Word14(12)) * 0.001f)) {
        (void)CASL_ERROR(CaslError::kSpeakerWeight, a.Word14(10));
      }
      return 0;
    }
    case 27: {
      PanoscapeEngineTrajectory* t = TrajectoryOf(a, &result);
      if (t == nullptr) return result;
      t->SetPointDuration(a.Number35(8), float(a.Number35(13)), &runtime);
      return 0;
    }
    case 28: {
      PanoscapeEngineTrajectory* t = TrajectoryOf(a, &result);
      if (t == nullptr) return result;
      t->SetPointPosition(a.Number35(8), a.Coordinate(13), a.Coordinate(16));
      return 0;
    }
    case 30:
      // The hook is optional; without one the command is accepted and does nothing.
      if (runtime.DocumentHooks().enableSyncMaps != nullptr) {
        runtime.DocumentHooks().enableSyncMaps(a.Word14(6), a.Word14(8), a.Byte(10) != 0);
      }
      return 0;
    // Looks up map and speaker directly instead of through SpeakerOf, so nothing is logged when
    // one is missing and the only sign is the result.
    case 37: {
      PanoscapeEngineMap* map = runtime.FindMap(a.Word14(6));
      PanoscapeEngineSpeaker* speaker = map != nullptr ? map->FindSpeaker(a.Word14(8)) : nullptr;
      if (speaker == nullptr) return kResultNoAck;
      const int32_t link = a.Word14(10);
      // Derived links are tried first, and the virtual ones only if none was removed. If both
      // tables hold the id, one command removes just the derived link.
      return speaker->RemoveDerivedLink(link) || speaker->RemoveVirtualLink(link) ? 0 : kResultNoAck;
    }
    default: return 0;  // 12, 21, 31, 32 and unlisted commands do nothing
  }
}

}  // namespace msgkit::engine
