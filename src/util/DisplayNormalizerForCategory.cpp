// DisplayNormalizerForCategory.cpp — builds and hands out the display normalizer of each control-point category.
#include "util/DisplayNormalizerForCategory.h"

#include "controlpoints/LogarithmicFloatControlPointValueNormalizer.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "util/ConstantControlPointValueNormalizer.h"
#include "util/DecibelStringNormalizer.h"
#include "util/DisplayNormalizerInternal.h"
#include "util/DurationDisplayNormalizers.h"
#include "util/EQTypeDisplayNormalizer.h"
#include "util/InverseControlPointValueNormalizer.h"
#include "util/LabelDisplayNormalizers.h"
#include "util/LevelDisplayNormalizers.h"
#include "util/MapControlPointValueNormalizer.h"
#include "util/MultiStageControlPointValueNormalizer.h"
#include "util/PanDisplayNormalizer.h"
#include "util/SMPTEDisplayNormalizer.h"
#include "util/StringControlPointValueNormalizer.h"
#include "util/TimeCodeConversions.h"

#include <initializer_list>

namespace msgkit {

using namespace display_internal;

namespace {

using NormalizerRef = ControlPointValueNormalizerRef;

// Members stand in the order in which MakeMap passes them to AddMapping: the raw value first, its
// text second.
struct Mapping {
  ControlPointValue raw;
  ControlPointValue userForm;
};


// A new object as a counting handle; null (logged) when memory runs out.
template <class T, class... Args>
Ref<T> Make(Args&&... args) {
  Ref<T> made(NewObject<T>(std::forward<Args>(args)...));
  if (!made) MSGKIT_WARN_OUT_OF_MEMORY;
  return made;
}

// A map without exact match over `fallback` (null for none) that shows unset as "" and
// reads "" as unset, plus `mappings` in order (a later pair for the same raw value
// decides its text). Null when memory runs out.
NormalizerRef MakeMap(const NormalizerRef& fallback, std::initializer_list<Mapping> mappings = {}) {
  Ref<MapControlPointValueNormalizer> map = Make<MapControlPointValueNormalizer>(fallback, false);
  // The unset pair goes in ahead of the caller's mappings. If any pair cannot be added the whole
  // map is given up, so a map with missing texts is never cached.
  if (!map || map->AddMapping(ControlPointValue(), S("")) != 0) return NormalizerRef();
  for (const Mapping& mapping : mappings) {
    if (map->AddMapping(mapping.raw, mapping.userForm) != 0) return NormalizerRef();
  }
  return map;
}

NormalizerRef MapOverFormat(const char* format) {
  const NormalizerRef fallback = Make<StringControlPointValueNormalizer>(String(format));
  // A null fallback must not reach MakeMap, where it means "no fallback": the result would be a
  // valid map knowing only the unset pair, and it would be kept for good instead of being built
  // again.
  return fallback ? MakeMap(fallback) : NormalizerRef();
}

NormalizerRef MapOverRange(const char* format, const ControlPointValue& minimum, const ControlPointValue& maximum) {
  const NormalizerRef fallback = Make<StringControlPointValueNormalizer>(String(format), minimum, maximum);
  return fallback ? MakeMap(fallback) : NormalizerRef();
}

// The same wrapping for a normalizer class with formatting of its own; the arguments go to the
// constructor of T.
template <class T, class... Args>
NormalizerRef MapOver(Args&&... args) {
  const NormalizerRef fallback = Make<T>(std::forward<Args>(args)...);
  return fallback ? MakeMap(fallback) : NormalizerRef();
}

// Trajectory levels: a position 0..1 turned into decibels through the inverse of one
// shared amplitude curve (k = 20, -90 .. 0 dB), then into level text.
NormalizerRef MakeTrajectoryLevel(bool rawEntry) {
  // Shared by the raw-entry and the ordinary variant, which differ only in their text stage. It
  // stays null after a failed build, so a later call tries again.
  static IControlPointValueNormalizer* inverseCurve = nullptr;
  if (inverseCurve == nullptr) {
    const NormalizerRef curve = Make<LogarithmicFloatControlPointValueNormalizer>(20.0f, F(-90.0f), F(0.0f), 0.0f, 1.0f);
    if (!curve) return NormalizerRef();
    // The inverse is needed because the curve leads from decibels to a position, while display
    // starts from the position.
    inverseCurve = KeepForever(Make<InverseControlPointValueNormalizer>(curve));
    if (inverseCurve == nullptr) return NormalizerRef();
  }
  Ref<MultiStageControlPointValueNormalizer> chain = Make<MultiStageControlPointValueNormalizer>();
  const NormalizerRef text = Make<DecibelStringNormalizer>(0.0f, rawEntry);
  if (!chain || !text) return NormalizerRef();
  // The order matters: the first stage turns the position into decibels, which the text stage
  // expects as its input.
  if (chain->AddStage(SharedHandle(inverseCurve)) != 0 || chain->AddStage(text) != 0) return NormalizerRef();
  return chain;
}

// Builds the normalizer of a category that has an object of its own (categories served
// by another shared getter are handed out directly and never come here).
NormalizerRef Build(int32_t category, bool rawEntry) {
  // Bounds are given in the type the format prints: I() with %i, F() with the %f forms. Null means
  // either memory ran out or the category has no entry here.
  switch (category) {
    case 1: return MapOverFormat("%i");
    case 2: return MapOverRange("%ims", I(0), I(100000));
    case 3:
      // All six texts can be typed, but the last pair for each raw value decides the display, so
      // "true" and "false" must stay last in their groups.
      return MakeMap(NormalizerRef(), {{B(true), S("t")}, {B(true), S("1")}, {B(true), S("true")},
                                       {B(false), S("f")}, {B(false), S("0")}, {B(false), S("false")}});
    case 5: return MapOverRange("%.2f", F(1.0f), F(200.0f));
    case 6: return MapOverRange("%.02f", F(0.5f), F(100.0f));
    case 7: return MapOverRange("%.0fHz", F(20.0f), F(20480.0f));
    case 8: return MapOverRange("%.0f%%", F(0.0f), F(10000.0f));
    case 9: return MapOverRange("%.2f", F(-360.0f), F(360.0f));
    case 10: return MapOverRange("%i", I(-1), I(9999));
    case 12: return MapOver<DecibelStringNormalizer>(10.0f, rawEntry);
    // Handed out without the surrounding map, as is category 23, so the pair of unset and "" is
    // not added for these two.
    case 13: return Make<PointStringNormalizer>();
    case 14: return MapOverRange("%.2f", F(-10000.0f), F(10000.0f));
    case 15: {
      // Held by its concrete type because the multiplier is not part of the general interface. The
      // raw value is a fraction, 0.25 showing as "25.00%", while category 18 already holds 0 to
      // 100 and needs no factor.
      Ref<StringControlPointValueNormalizer> percent =
          Make<StringControlPointValueNormalizer>(String("%.2f%%"), F(0.0f), F(1.0f));
      if (!percent) return NormalizerRef();
      percent->SetMultiplier(F(100.0f));
      return MakeMap(percent);
    }
    case 16: return MapOverFormat("%s");
    case 17: return MapOverRange("%.2fs", F(0.0f), F(1000.0f));
    case 18: return MapOverRange("%.2f%%", F(0.0f), F(100.0f));
    case 19: return MapOverRange("%.2fs", F(0.2f), F(10.0f));
    case 20: return MapOverRange("%.2f", F(0.7f), F(0.99f));
    case 21: return MapOverRange("%.2f", F(2.0f), F(20.0f));
    case 23: return Make<CategoryControlPointValueNormalizer>();
    case 24: return MapOverRange("%.1fms", F(0.0f), F(1360.0f));
    case 25: {
      Ref<StringControlPointValueNormalizer> oneBased =
          Make<StringControlPointValueNormalizer>(String("%i"), I(-1), I(512));
      if (!oneBased) return NormalizerRef();
      // Shifts a zero-based raw number for display: 0 shows as "1" and 511 as "512".
      oneBased->SetAddend(I(1));
      return MakeMap(oneBased);
    }
    case 26: return MapOver<AnalogScaleNormalizer>();
    case 27: return MapOver<RepetitionsDisplayNormalizer>();
    case 30: return MakeMap(NormalizerRef(), {{I(0), S("Low")}, {I(1), S("Mid")}});
    case 31: {
      const NormalizerRef anyState = Make<ConstantControlPointValueNormalizer>(I(1), S("true"));
      return anyState ? MakeMap(anyState, {{I(0), S("false")}}) : NormalizerRef();
    }
    case 34: return MapOver<DynamicsTimeDisplayNormalizer>(int32_t(2));
    case 35: return MapOver<TapxTrackStringNormalizer>();
    case 36:
      return MakeMap(NormalizerRef(), {{I(0), S("Stop")}, {I(1), S("Pause")}, {I(2), S("Play")}, {I(3), S("Record")}});
    case 37: return MapOverRange("%ims", I(-512), I(512));
    case 40: return MakeMap(NormalizerRef(), {{I(0), S("Stop")}, {I(1), S("Run")}, {I(2), S("Restart")}});
    case 41: return MapOverRange("%.01fms", F(10.6f), F(1638.3f));
    case 42: return MapOver<MakeupGainDecibelStringNormalizer>(rawEntry);
    case 43: return MapOver<IPAddressNormalizer>();
    case 44: return MapOver<DynamicsTimeDisplayNormalizer>(int32_t(0));
    case 45: return MakeTrajectoryLevel(rawEntry);
    default: return NormalizerRef();
  }
}

// Has to name exactly the categories whose Build branch uses rawEntry. If one were missing, both
// variants would share a table entry and the first caller's choice would hold for every later one.
bool HasRawEntryVariants(int32_t category) { return category == 12 || category == 42 || category == 45; }

}  // namespace

// Looks first for categories served by another getter or by none, then in the table of instances
// built on demand. The time code format matters only for category 29, which is why the table has
// no dimension for it.
ControlPointValueNormalizerRef GetDisplayNormalizerForCategory(int32_t category, int32_t timeCodeFormat,
                                                               bool rawEntry) {
  switch (category) {
    case 4: return GetPanDisplayNormalizer();
    case 11: return GetEQGainDisplayNormalizer();
    case 22: return GetAmbraERDelayDisplayNormalizer();
    case 29: return GetSampleSMPTEDisplayNormalizer(LimitTimeCodeFormat(timeCodeFormat));
    case 32: return GetABDisplayNormalizer();
    case 33: return GetEQTypeDisplayNormalizer(1);
    case 28:
    case 38:
    case 39: return NormalizerRef();
    default: break;
  }
  // Guards the indexing below, since a category outside the range would read past the table.
  if (category < kFirstControlPointCategory || category > kLastControlPointCategory) return NormalizerRef();
  // The second index is the raw-entry variant. Categories without variants use column 0 for both
  // settings, so they are built once.
  static IControlPointValueNormalizer* instances[kLastControlPointCategory + 1][2] = {};
  IControlPointValueNormalizer*& instance = instances[category][HasRawEntryVariants(category) && rawEntry ? 1 : 0];
  // A null result leaves the entry empty, so a build that ran out of memory is tried again on the
  // next request.
  if (instance == nullptr) instance = KeepForever(Build(category, rawEntry));
  return SharedHandle(instance);
}

}  // namespace msgkit
