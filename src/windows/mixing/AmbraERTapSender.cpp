// AmbraERTapSender.cpp — an early-reflection zone's computed taps sent to the mixer, the estimate from its cache, the meta-cell normalizers.
#include "windows/mixing/AmbraERTapSender.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "util/StringControlPointValueNormalizer.h"

#include <vector>

namespace msgkit {

using namespace component;

namespace {

// Turns the four meta values of a zone into tap delays and levels and writes them to the mixer
// through the gateway as one set of addresses and values. The reverse path reads cached tap values
// and hands them to the estimator, without asking the mixer for anything. Both directions build
// their addresses with the same helper, so a tap number means the same cell in each. The
// normalizers at the end are made on first use and shared from then on.
constexpr int32_t kERWriteAction = 0;

ControlPointAddress ZoneTapAddress(int16_t kind, int16_t unit, int16_t tap) {
  ControlPointAddress address(kAmbra, kChannel, kEarlyReflection, kind, unit);
  address.SetComponent(5, tap);
  return address;
}

// The counting handle that the function-local static keeps for the process's life.
template <class T>
ControlPointValueNormalizerRef KeepShared(T* made) {
  return made != nullptr ? ControlPointValueNormalizerRef(made) : ControlPointValueNormalizerRef();
}

// The value range stays 0.0 to 1.0 and the multiplier scales only what is shown, so with "%.1f%%"
// a value of 0.125 reads 12.5%. A failed allocation gives an empty reference.
ControlPointValueNormalizerRef MakePercentDisplay(const char* format) {
  auto* display = NewObject<StringControlPointValueNormalizer>(String(format), ControlPointValue(0.0f),
                                                               ControlPointValue(1.0f));
  if (display != nullptr) display->SetMultiplier(ControlPointValue(100.0f));
  return KeepShared(display);
}

}  // namespace

int32_t SendERZoneTaps(IControlPointValueUpdateGateway& gateway, int16_t unit, int16_t firstTap, int32_t count,
                       const ERZoneMeta& meta) {
  std::vector<ERTapValues> taps;
  if (!GenerateERTaps(ERSpreadToStart(meta.spread.GetFloat(0.0f)), meta.atten.GetFloat(0.0f), count,
                      meta.min.GetInt32(0), meta.max.GetInt32(0), taps)) {
    return 0;
  }
  // The two lists are parallel: entry i of values belongs to entry i of addresses, so both must
  // grow together.
  ListAddressSet addresses;
  ListValueSet values;
  const auto add = [&](const ControlPointAddress& address, const ControlPointValue& value) {
    // A refused address counts as success and is skipped in both lists; false is kept for a failed
    // append.
    if (!gateway.IsActionPermitted(kERWriteAction, &address)) return true;
    if (addresses.GetAddresses().AppendItem(address) != 0) return false;
    return values.GetValues().AppendItem(value) == 0;
  };
  for (size_t d = 0; d < taps.size(); ++d) {
    const int16_t tap = int16_t(firstTap + int32_t(d));
    if (!add(ZoneTapAddress(kDelay, unit, tap), ControlPointValue(taps[d].delay)) ||
        !add(ZoneTapAddress(kLevel, unit, tap), ControlPointValue(taps[d].level))) {
      return 0;  // out of memory (logged): a partial zone is not sent
    }
  }
  // With every address refused there is nothing to write, so the gateway is not called with empty
  // lists.
  if (addresses.GetSize() == 0) return 0;
  if (gateway.SetControlPointValues(addresses, values, nullptr, 0) != 0) return 0;
  // Counts addresses, not taps: 8 taps with everything permitted give 16, and 8 if the levels are
  // refused.
  return int32_t(addresses.GetSize());
}

ERTapMeta EstimateERZoneFromCache(const IControlPointValueUpdateGateway& gateway, int16_t unit, int16_t firstTap,
                                  int32_t count) {
  // A zero or negative count gives an empty list, for which the estimate is all zeros.
  std::vector<ERKnownTap> known(size_t(count > 0 ? count : 0));
  for (size_t d = 0; d < known.size(); ++d) {
    const int16_t tap = int16_t(firstTap + int32_t(d));
    // Delay and level are looked up separately, so a tap may be known by one alone; the estimator
    // then compares just that one.
    if (const ControlPointValue* delay = gateway.GetCachedValue(ZoneTapAddress(kDelay, unit, tap))) {
      known[d].hasDelay = true;
      known[d].delay = delay->GetInt32(0);
    }
    if (const ControlPointValue* level = gateway.GetCachedValue(ZoneTapAddress(kLevel, unit, tap))) {
      known[d].hasLevel = true;
      known[d].level = level->GetFloat(0.0f);
    }
  }
  return EstimateERTapMeta(known);
}

ControlPointValueNormalizerRef GetERAttenValueNormalizer() {
  // The static is initialized once, even with several threads calling. If that first allocation
  // fails, the empty reference stays for the rest of the process.
  static const ControlPointValueNormalizerRef shared = [] {
    auto* linear = NewObject<LinearFloatControlPointValueNormalizer>(ControlPointValue(0.0f), ControlPointValue(1.0f),
                                                                     0.0f, 1.0f);
    if (linear != nullptr) {
      linear->SetCategory(15);
      linear->SetStep(ControlPointValue(0.001f));
      linear->SetDecimals(3);
    }
    return KeepShared(linear);
  }();
  return shared;
}

ControlPointValueNormalizerRef GetERSpreadDisplayNormalizer() {
  static const ControlPointValueNormalizerRef shared = MakePercentDisplay("%.0f%%");
  return shared;
}

ControlPointValueNormalizerRef GetERAttenDisplayNormalizer() {
  static const ControlPointValueNormalizerRef shared = MakePercentDisplay("%.1f%%");
  return shared;
}

}  // namespace msgkit
