// MapStorage.h — database paths of Panoscape map objects, trajectory node names and the store requests.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>
#include <string_view>

namespace msgkit {

class IAutomationUpdateGateway;
class OrvSpaceLink;
class OrvSpaceNode;
class OrvSpacePic;
class OrvTrajectoryNode;
class OrvTriset;

/// The highest id a trajectory node name may carry.
constexpr int32_t kMaxTrajectoryNodeId = 16382;

/// "I<id>"; empty for a negative id.
[[nodiscard]] String MakeTrajectoryNodeName(int32_t id);
/// The id of "I" followed by up to five digits (0..16382; a lone "I" is 0); -1 for any
/// other name.
[[nodiscard]] int32_t ParseTrajectoryNodeName(std::string_view name);

/// Paths below the project root; a negative object id leaves the path ending in '/'.
[[nodiscard]] String MakeSpacePicPath(int32_t mapId, int32_t pictureId);
[[nodiscard]] String MakeSpaceNodePath(int32_t mapId, int32_t nodeId);
[[nodiscard]] String MakeSpaceLinkPath(int32_t mapId, int32_t sourceNodeId, int32_t linkId);
[[nodiscard]] String MakeTrisetPath(int32_t mapId, int32_t trisetId);
[[nodiscard]] String MakeTrajectoryNodePath(int32_t trajectoryId, int32_t nodeId);

/// Each stores the object at its path, or removes the node when the object is null, on
/// `gateway` (the process's default gateway when null). -1 when the request could not be
/// built (out of memory, logged) or sent; the outcome arrives as node updates.
[[nodiscard]] int32_t StoreSpacePic(IAutomationUpdateGateway* gateway, int32_t mapId, int32_t pictureId,
                                    const OrvSpacePic* picture);
[[nodiscard]] int32_t StoreSpaceNode(IAutomationUpdateGateway* gateway, int32_t mapId, int32_t nodeId,
                                     const OrvSpaceNode* node);
[[nodiscard]] int32_t StoreSpaceLink(IAutomationUpdateGateway* gateway, int32_t mapId, int32_t sourceNodeId,
                                     int32_t linkId, const OrvSpaceLink* link);
[[nodiscard]] int32_t StoreTriset(IAutomationUpdateGateway* gateway, int32_t mapId, int32_t trisetId,
                                  const OrvTriset* triset);
/// A node without an id (negative) is inserted into the trajectory's ordered index, before
/// the node `beforeId` or, for a negative `beforeId`, at the end.
[[nodiscard]] int32_t StoreTrajectoryNode(IAutomationUpdateGateway* gateway, int32_t trajectoryId, int32_t nodeId,
                                          int32_t beforeId, const OrvTrajectoryNode* node);

}  // namespace msgkit
