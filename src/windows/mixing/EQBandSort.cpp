// EQBandSort.cpp — reorders a channel's EQ bands on the mixer by one band attribute.
#include "windows/mixing/EQBandSort.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"

#include <algorithm>
#include <array>
#include <vector>

namespace msgkit {
namespace {

// Reads six attributes per band from the gateway's cache, sorts the bands as whole rows and writes
// the rows back in one call. The order of this array fixes the columns, so reading, sort key and
// writing must all index through it.
constexpr std::array<int16_t, 6> kSortedBandAttributes = {component::kBandEnable, component::kLabel,
                                                          component::kLevel,      component::kType,
                                                          component::kFrequency,  component::kQ};

// The rank is the position in kEQBandTypeOrder: type 8 gives 0 and type 7 gives 3. A type not in
// the table, or a value that is not an int32, gives -1 and so sorts first.
int32_t BandTypeRank(const ControlPointValue& value) {
  const int32_t type = value.GetInt32(-1);
  for (size_t i = 0; i < std::size(kEQBandTypeOrder); ++i) {
    if (value.GetType() == kValueTypeInt32 && kEQBandTypeOrder[i] == type) return int32_t(i);
  }
  return -1;
}

}  // namespace

int32_t SortEQBands(IControlPointValueUpdateGateway* gateway, int16_t kind, int16_t channel, uint32_t numBands,
                    int16_t attribute) {
  if (gateway == nullptr || channel < 0 || numBands == 0) return -1;
  const auto sortKey = std::find(kSortedBandAttributes.begin(), kSortedBandAttributes.end(), attribute);
  // Permissions are asked only of a gateway other than the default one.
  const bool checkPolicies = gateway != GetDefaultControlPointValueUpdateGateway();

  using BandValues = std::array<ControlPointValue, kSortedBandAttributes.size()>;
  std::vector<BandValues> bands(numBands);
  for (uint32_t b = 0; b < numBands; ++b) {
    for (size_t x = 0; x < kSortedBandAttributes.size(); ++x) {
      const ControlPointAddress address(kind, component::kEQ, kSortedBandAttributes[x], channel, int16_t(b));
      const ControlPointValue* cached = gateway->GetCachedValue(address);
      if (cached == nullptr || cached->GetType() == kValueTypeUnset) return -1;
      if (checkPolicies && !gateway->IsActionPermitted(0, &address)) return -1;
      bands[b][x] = *cached;
    }
  }

  // An attribute outside the six columns leaves the rows in the order they were read, and they are
  // still written.
  if (sortKey != kSortedBandAttributes.end()) {
    const size_t k = size_t(sortKey - kSortedBandAttributes.begin());
    // Rows move whole, so a band keeps its own gain, type and Q. Frequencies 400, 100, 400 become
    // 100, 400, 400, with the two equal bands in their former order.
    std::stable_sort(bands.begin(), bands.end(), [&](const BandValues& a, const BandValues& b) {
      if (attribute == component::kType) return BandTypeRank(a[k]) < BandTypeRank(b[k]);
      return CompareControlPointValues(a[k], b[k]) < 0;
    });
  }

  ListAddressSet addresses;
  ListValueSet values;
  for (uint32_t b = 0; b < numBands; ++b) {
    for (size_t x = 0; x < kSortedBandAttributes.size(); ++x) {
      // Here b is the new position, no longer the band the row was read from. Both lists grow in
      // step, so each address pairs with the value at the same index.
      if (addresses.GetAddresses().AppendItem(
              ControlPointAddress(kind, component::kEQ, kSortedBandAttributes[x], channel, int16_t(b))) != 0 ||
          values.GetValues().AppendItem(bands[b][x]) != 0) {
        return -1;
      }
    }
  }
  return gateway->SetControlPointValues(addresses, values, nullptr, 0);
}

}  // namespace msgkit
