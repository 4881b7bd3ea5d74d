// MapValues.cpp — the Panoscape values of engine addresses of kinds 3 and 7: one runtime record per bus.
#include "zeb9/casl/MapValues.h"

#include "zeb9/casl/Panoscape.h"

#include <algorithm>
#include <cmath>

namespace msgkit::engine {
namespace {

// Translates between the float fields of a bus record and 32-bit wire numbers, in both directions.
// ReadMapValue and SetMapValue switch over the same value numbers and use paired converters, so a
// change to one wire form has to be made on both sides. ReadMapMotion and SetMapMotion keep raw
// wire numbers in storedMotion, which SetMapValue consults when values 3 or 4 arrive as 2.
// Position, trajectory and playback changes run inside Quietly, so the bus shows them once the
// caller renders it.
enum : int32_t {
  kPosition = 1,
  kTrajectory = 2,
  kRepetitions = 3,
  kPlayTime = 4,
  kPositionPercent = 5,
  kTimePosition = 6,
  kRotation = 7,
  kScale = 8,
  kOffset = 9,
  kRate = 10,
  kCrossfade = 11,
  kDivergence = 12,
  kLevel = 13,
  kEnable = 14,
  kMap = 15,
  kHold = 16,
  kIsolation = 17,
};
// Motion states of values 3 and 4 below their numeric range.
constexpr uint32_t kEndless = 0;
constexpr uint32_t kStopped = 1;
constexpr uint32_t kStored = 2;
constexpr uint32_t kMotionBase = 3;
constexpr double kFraction = 10000.0;

// Rounds to nearest, so a float just under its decimal value still comes out right: 0.35f × 10000
// is slightly below 3500 and gives 3500. Negative input gives 0, and the upper test comes before
// the conversion so that large values saturate instead of wrapping.
uint32_t Wire(double v) {
  if (!(v > 0.0)) return 0;  // also NaN
  return v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(std::llround(v));
}
// Steps of 1/32 from -1000 up to about 1047.97; 0 becomes 32000. The clamp keeps a coordinate
// outside that range from spilling into the other half of the packed position.
uint32_t PointHalf(float coordinate) {
  return uint32_t(std::clamp(std::trunc((double(coordinate) + 1000.0) * 32.0), 0.0, 65535.0));
}
// The mask lets a caller pass the whole packed number to get its low half. 48000 gives 500.
float HalfPoint(uint32_t half) { return float(double(half & 0xFFFF) / 32.0 - 1000.0); }
// 100010000 gives 1.0. The subtraction is done in double because a float near 10001 has steps of
// about 0.001, which would lose the last decimals.
float Offset10000(uint32_t number) { return float(double(number) / kFraction - 10000.0); }
uint32_t ToOffset10000(float v) { return Wire((double(v) + 10000.0) * kFraction); }
// The cast comes before the addition, so an id of -1 wraps to 0, the number for none.
uint32_t IdPlusOne(int32_t id) { return uint32_t(id) + 1u; }

// Runs `edit` with the bus's rendering held back (the caller renders once at the end).
template <class Edit>
void Quietly(PanoscapeEngineBus& bus, Edit edit) {
  // A count and not a flag, so a nested call leaves an outer hold in force.
  ++bus.nesting;
  edit();
  --bus.nesting;
}

// Re-evaluates the position after a change of the transform (buses on a trajectory only).
void Reposition(PanoscapeEngineBus& bus) {
  if (bus.trajectory != nullptr) Quietly(bus, [&] { bus.Reseek(); });
}

// The sign of playLeft carries the state: negative is endless, zero is stopped, positive is what
// remains in trajectory units. With 30 units left on a trajectory of 20, passes read 15003 and
// play time reads 33. Without a usable length, passes read 3, which still differs from stopped.
// The number 2 is not returned from here.
uint32_t ReadMotion(const PanoscapeEngineBus& bus, bool passes) {
  if (bus.playLeft < 0.0f) return kEndless;
  if (bus.playLeft == 0.0f) return kStopped;
  if (!passes) return Wire(bus.playLeft) + kMotionBase;
  const float total = bus.trajectory != nullptr ? bus.trajectory->Total() : 0.0f;
  return total > 0.0f ? Wire(bus.playLeft / total * kFraction) + kMotionBase : kMotionBase;
}

void SetMotion(PanoscapeEngineBus& bus, bool passes, uint32_t number) {
  switch (number) {
    case kEndless: bus.playLeft = -1.0f; return;
    case kStopped:
      bus.playLeft = 0.0f;
      // Stopping also gives up the owner; the other motion settings leave it alone.
      bus.owner = -1;
      return;
    // Reached when the stored setting is itself 2; the motion then stays as it is.
    case kStored: return;  // resolved by the caller
    default: break;
  }
  // The switch has taken 0 to 2, so the unsigned subtraction cannot wrap.
  const double amount = double(number - kMotionBase);
  if (passes) {
    // Passes go to ApplyPending as a multiple of the trajectory's length: 15003 becomes 1.5. Play
    // time needs no length and is written directly.
    bus.pendingPlayFraction = float(amount / kFraction);
    Quietly(bus, [&] { bus.ApplyPending(); });
  } else {
    bus.playLeft = float(amount);
  }
}

}  // namespace

// On false, out is left untouched.
bool ReadMapValue(const PanoscapeRuntime& runtime, int32_t busIndex, int32_t value, int32_t index2, uint32_t* out) {
  const PanoscapeEngineBus* bus = runtime.Bus(busIndex);
  if (bus == nullptr) return false;
  const float total = bus->trajectory != nullptr ? bus->trajectory->Total() : 0.0f;
  switch (value) {
    case kPosition: *out = PointHalf(bus->x) << 16 | PointHalf(bus->y); return true;
    case kTrajectory: *out = bus->trajectory != nullptr ? IdPlusOne(bus->trajectory->Id()) : 0; return true;
    case kRepetitions: *out = ReadMotion(*bus, true); return true;
    case kPlayTime: *out = ReadMotion(*bus, false); return true;
    // The added 1 keeps 0 free for its special meaning in SetMapValue. Time 20 on a trajectory of
    // 80 reads 2501; without a trajectory the result is 1.
    case kPositionPercent: *out = (total > 0.0f ? Wire(bus->time / total * kFraction) : 0) + 1; return true;
    case kTimePosition: *out = Wire(bus->time) + 1; return true;
    case kRotation: *out = ToOffset10000(bus->rotation); return true;
    case kScale:
    case kOffset:
      if (index2 > 1) return false;
      if (value == kScale) {
        *out = ToOffset10000(index2 == 0 ? bus->scaleX : bus->scaleY);
      } else {
        *out = ToOffset10000(index2 == 0 ? bus->offsetX : bus->offsetY);
      }
      return true;
    case kRate: *out = Wire(double(bus->speed) / 100.0 * kFraction); return true;
    case kCrossfade: *out = Wire(bus->crossfadeBase * kFraction); return true;
    case kDivergence: *out = Wire(bus->divergenceBase * kFraction); return true;
    case kLevel: *out = Wire(bus->gainBase * kFraction); return true;
    case kEnable: *out = bus->paused ? 0 : 1; return true;
    case kMap:
      if (index2 > 1) return false;
      *out = bus->map[index2] != nullptr ? IdPlusOne(bus->map[index2]->Id()) : 0;
      return true;
    case kHold: *out = bus->held ? 1 : 0; return true;
    case kIsolation: *out = uint32_t(bus->isolation); return true;
    default: return false;
  }
}

// True means the number was accepted, not that something changed: value 6 with 0 returns true and
// does nothing.
bool SetMapValue(PanoscapeRuntime& runtime, int32_t busIndex, int32_t value, int32_t index2, uint32_t number) {
  PanoscapeEngineBus* bus = runtime.Bus(busIndex);
  if (bus == nullptr) return false;
  PanoscapeEngineBus& b = *bus;
  const float total = b.trajectory != nullptr ? b.trajectory->Total() : 0.0f;
  switch (value) {
    case kPosition:
      Quietly(b, [&] {
        // Passing the bus's own base values back in makes this a change of the point alone.
        b.SetPosition(HalfPoint(number >> 16), HalfPoint(number), b.crossfadeBase, b.divergenceBase, b.gainBase);
      });
      return true;
    case kTrajectory: {
      PanoscapeEngineTrajectory* t = number == 0 ? nullptr : runtime.FindTrajectory(int32_t(number - 1));
      if (number != 0 && t == nullptr) {
        // A trajectory made a moment ago may reach the runtime after its link: the bus
        // takes it when it arrives.
        b.awaitedTrajectory = int32_t(number - 1);
        // False, although the id has been remembered for later.
        return false;
      }
      // A link that resolves, or an unlink with 0, drops an id still awaited, so a late arrival
      // cannot replace the newer choice.
      b.awaitedTrajectory = -1;
      Quietly(b, [&] { b.SetTrajectory(t); });
      return true;
    }
    case kRepetitions:
    case kPlayTime: {
      // Slot 0 is repetitions and slot 1 play time, the same numbering SetMapMotion writes with.
      const int32_t slot = value - kRepetitions;
      if (number == kStored) number = b.storedMotion[slot];
      SetMotion(b, value == kRepetitions, number);
      return true;
    }
    case kPositionPercent:
    case kTimePosition:
      if (value == kPositionPercent) {
        // Below the range (a negative fraction) the player goes back to its start: what
        // Stop and Play send, so that Play after Stop plays the trajectory from the top.
        b.pendingTimeFraction = number == 0 ? 0.0f : float(double(number - 1) / kFraction);
      } else if (number == 0) {
        return true;  // none
      } else {
        // Units are turned into a fraction so both forms share ApplyPending: number 51 on a length
        // of 200 is 50 / 200 = 0.25. Without a length the fraction is 0.
        b.pendingTimeFraction = total > 0.0f ? float(double(number - 1) / total) : 0.0f;
      }
      Quietly(b, [&] { b.ApplyPending(); });
      return true;
    case kRotation:
      b.SetTransform(b.scaleX, b.scaleY, Offset10000(number));
      // The position was computed with the old transform, so it has to be evaluated again; scale
      // and offset do the same.
      Reposition(b);
      return true;
    case kScale:
      if (index2 > 1) return false;
      b.SetTransform(index2 == 0 ? Offset10000(number) : b.scaleX, index2 == 1 ? Offset10000(number) : b.scaleY,
                     b.rotation);
      Reposition(b);
      return true;
    case kOffset:
      if (index2 > 1) return false;
      (index2 == 0 ? b.offsetX : b.offsetY) = Offset10000(number);
      Reposition(b);
      return true;
    case kRate: b.speed = float(double(number) / kFraction * 100.0); return true;
    case kCrossfade: b.crossfadeBase = float(double(number) / kFraction); return true;
    case kDivergence: b.divergenceBase = float(double(number) / kFraction); return true;
    case kLevel: b.gainBase = float(double(number) / kFraction); return true;
    case kEnable: b.paused = number == 0; return true;
    case kMap:
      if (index2 > 1) return false;
      if (number == 0) {
        b.map[index2] = nullptr;
        b.ClearCaches();
        return true;
      }
      // Looked up first, so an unknown id leaves the current map in place. Unlike a trajectory, a
      // map that is not found is not awaited.
      if (runtime.FindMap(int32_t(number - 1)) == nullptr) return false;
      runtime.SetBusMap(busIndex, int32_t(number - 1), index2);
      return true;
    case kHold: b.held = number != 0; return true;
    case kIsolation: b.isolation = int32_t(number); return true;
    default: return false;
  }
}

bool ReadMapMotion(const PanoscapeRuntime& runtime, int32_t busIndex, int32_t value, uint32_t* out) {
  const PanoscapeEngineBus* bus = runtime.Bus(busIndex);
  // Values 3 to 6 map to slots 0 to 3; this test is what keeps the index inside storedMotion.
  if (bus == nullptr || value < kRepetitions || value > kTimePosition) return false;
  *out = bus->storedMotion[value - kRepetitions];
  return true;
}

bool SetMapMotion(PanoscapeRuntime& runtime, int32_t busIndex, int32_t value, uint32_t number, bool apply) {
  PanoscapeEngineBus* bus = runtime.Bus(busIndex);
  if (bus == nullptr || value < kRepetitions || value > kTimePosition) return false;
  // Stored before applying, because SetMapValue reads this slot when the number is 2.
  bus->storedMotion[value - kRepetitions] = number;
  // The result can be dropped: the bus exists, and for values 3 to 6 SetMapValue then returns
  // true.
  if (apply) (void)SetMapValue(runtime, busIndex, value, 0, number);
  return true;
}

}  // namespace msgkit::engine
