// EQBandSort.h — reorders a channel's EQ bands on the mixer by one band attribute.
#pragma once

#include <cstdint>

namespace msgkit {

class IControlPointValueUpdateGateway;

/// The band types in the order the band table offers and sorts them.
inline constexpr int32_t kEQBandTypeOrder[] = {8, 9, 10, 7, 3, 4, 6};

/// Sorts bands 0..numBands-1 of (kind, EQ, x, channel, b) by `attribute`
/// (stable, ascending; Type by kEQBandTypeOrder, unknown types first) and writes all six
/// attributes of every band back in one SetControlPointValues. Nothing is sent for a
/// negative channel, when any of the values is not cached, or when the gateway's
/// policies refuse any of the addresses: a partial write would mix bands. 0 when sent.
[[nodiscard]] int32_t SortEQBands(IControlPointValueUpdateGateway* gateway, int16_t kind, int16_t channel,
                                  uint32_t numBands, int16_t attribute);

}  // namespace msgkit
