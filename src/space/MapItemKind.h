// MapItemKind.h — the kinds of the items a Panoscape scene holds, and kind masks.
#pragma once

#include <cstdint>

class QGraphicsItem;

namespace msgkit {

/// Kinds of map items, as masks of 1 << kind.
enum class MapItemKind : int32_t {
  kOther = 0,
  kSpaceNode = 1,
  kTrajectoryNode = 2,
  kTriset = 3,
  kBusPosition = 4,
  kLink = 5,
  kLockedPicture = 6,
  kUnlockedPicture = 7,
};
/// The kind of a map item; kOther for labels, previews and anything else.
[[nodiscard]] MapItemKind GetItemKind(const QGraphicsItem* item);
[[nodiscard]] constexpr uint32_t KindMask(MapItemKind kind) { return 1u << uint32_t(kind); }

}  // namespace msgkit
