// ZebConfigRenumber.h — gap-free channel numbering over all pages of the configuration.
#pragma once

#include <QList>

#include <cstdint>

namespace msgkit {

class ZebConfigDisplay;

/// Card kinds that numbering by type takes after all other cards, in this order.
constexpr int32_t kRenumberLastCardKinds[] = {9, 10, 11};

/// Numbers one group: cardKind -1 every card, 0 every card but kinds 9-11, another value
/// only that kind; ordinary channels first, then monitor channels, each pass over the
/// pages in list order. `counters` (one per index kind 0-2) carry on across groups.
void RenumberChannels(const QList<ZebConfigDisplay*>& pages, int32_t counters[3], int32_t cardKind);

/// Gives every channel of every card of `pages` a fresh index from 0 in its kind: by frame
/// in one walk, or by type with controller, room-acoustics and loopback cards last.
void RenumberAllChannels(const QList<ZebConfigDisplay*>& pages, bool byType);

}  // namespace msgkit
