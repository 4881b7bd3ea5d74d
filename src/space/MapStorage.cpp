// MapStorage.cpp — database paths of Panoscape map objects, trajectory node names and the store requests.
#include "space/MapStorage.h"

#include "automation/IAutomationUpdateGateway.h"
#include "db/OrvDBObject.h"
#include "db/OrvSpaceLink.h"
#include "db/OrvSpaceNode.h"
#include "db/OrvSpacePic.h"
#include "db/OrvTrajectoryNode.h"
#include "db/OrvTriset.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstdio>

namespace msgkit {

namespace {

// Builds the database path of each kind of map object and sends store requests for them. Each
// Store function pairs a path from its Make function with the object, and SendStore saves that
// object into a message and passes both to the gateway. Trajectory nodes differ: they are named
// "I" plus their id and are stored with a position among their siblings. This limit of five digits
// keeps the parsed id far below the int32_t range.
constexpr uint32_t kMaxNameDigits = 5;

// The id as "%li", or empty for a negative one.
String IdText(int32_t id) {
  // A path built from a negative id therefore ends at its folder, as in "default/maps/3/nodes/".
  if (id < 0) return String();
  char text[16];
  std::snprintf(text, sizeof(text), "%li", long(id));
  return String(text);
}

// Unlike IdText it also writes negative values, so the source node part in the middle of a link
// path is never empty.
String NumberText(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%li", long(value));
  return String(text);
}

// "<prefix><owner id>/<folder><last>", e.g. "default/maps/3/nodes/7".
String FormatPath(const char* prefix, int32_t ownerId, const char* folder, const String& last) {
  // The longest path here, a link with three ids of up to 11 characters, stays well under 128.
  char text[128];
  std::snprintf(text, sizeof(text), "%s%li/%s%s", prefix, long(ownerId), folder, last.Cstr());
  return String(text);
}

int32_t SendStore(IAutomationUpdateGateway* gateway, const String& path, const OrvDBObject* object, uint32_t flags,
                  const char* position) {
  // A null gateway selects the default one, so callers need not look it up.
  if (gateway == nullptr) gateway = GetDefaultAutomationUpdateGateway();
  MessageRef data;
  // Without an object the request goes out with an empty message reference. With one, a failed
  // allocation or save returns -1 before anything reaches the gateway.
  if (object != nullptr) {
    data = ObtainMessageFromPool(0);
    if (!data) {
      LogOutOfMemory(__FILE__, __LINE__);
      return -1;
    }
    if (object->SaveToMessage(*data.GetItem()) != 0) return -1;
  }
  return gateway->SetNodeData(path, data, flags, position, nullptr);
}

}  // namespace

String MakeTrajectoryNodeName(int32_t id) {
  if (id < 0) return String();
  return String("I") + IdText(id);
}

// Reverses MakeTrajectoryNodeName: "I12" gives 1, then 1 * 10 + 2 = 12. Another first letter, a
// character that is not a digit, a sixth digit or an id above the limit gives -1.
int32_t ParseTrajectoryNodeName(std::string_view name) {
  if (name.empty() || name.front() != 'I') return -1;
  name.remove_prefix(1);
  if (name.size() > kMaxNameDigits) return -1;
  int32_t id = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return -1;
    id = id * 10 + (c - '0');
  }
  return id <= kMaxTrajectoryNodeId ? id : -1;
}

String MakeSpacePicPath(int32_t mapId, int32_t pictureId) {
  return FormatPath("default/maps/", mapId, "pics/", IdText(pictureId));
}

String MakeSpaceNodePath(int32_t mapId, int32_t nodeId) {
  return FormatPath("default/maps/", mapId, "nodes/", IdText(nodeId));
}

String MakeSpaceLinkPath(int32_t mapId, int32_t sourceNodeId, int32_t linkId) {
  // The link sits below its source node: map 3, node 7 and link 2 give "default/maps/3/nodes/7/2".
  return FormatPath("default/maps/", mapId, "nodes/", NumberText(sourceNodeId) + "/" + IdText(linkId));
}

String MakeTrisetPath(int32_t mapId, int32_t trisetId) {
  return FormatPath("default/maps/", mapId, "sets/", IdText(trisetId));
}

String MakeTrajectoryNodePath(int32_t trajectoryId, int32_t nodeId) {
  // The folder is empty because nodes lie directly under their trajectory, as in
  // "default/traj/3/I12".
  return FormatPath("default/traj/", trajectoryId, "", MakeTrajectoryNodeName(nodeId));
}

int32_t StoreSpacePic(IAutomationUpdateGateway* gateway, int32_t mapId, int32_t pictureId, const OrvSpacePic* picture) {
  return SendStore(gateway, MakeSpacePicPath(mapId, pictureId), picture, 0,
                   nullptr);
}

int32_t StoreSpaceNode(IAutomationUpdateGateway* gateway, int32_t mapId, int32_t nodeId, const OrvSpaceNode* node) {
  return SendStore(gateway, MakeSpaceNodePath(mapId, nodeId), node, 0, nullptr);
}

int32_t StoreSpaceLink(IAutomationUpdateGateway* gateway, int32_t mapId, int32_t sourceNodeId, int32_t linkId,
                       const OrvSpaceLink* link) {
  return SendStore(gateway, MakeSpaceLinkPath(mapId, sourceNodeId, linkId), link,
                   0, nullptr);
}

int32_t StoreTriset(IAutomationUpdateGateway* gateway, int32_t mapId, int32_t trisetId, const OrvTriset* triset) {
  return SendStore(gateway, MakeTrisetPath(mapId, trisetId), triset, 0, nullptr);
}

int32_t StoreTrajectoryNode(IAutomationUpdateGateway* gateway, int32_t trajectoryId, int32_t nodeId, int32_t beforeId,
                            const OrvTrajectoryNode* node) {
  // Held in a local so that the pointer from Cstr() stays valid for the whole call below.
  const String before = MakeTrajectoryNodeName(beforeId);
  // A beforeId of 7 passes "I7" as the position, and a negative one passes null, so no sibling is
  // named.
  return SendStore(gateway, MakeTrajectoryNodePath(trajectoryId, nodeId), node,
                   kSetNodeDataFlagInsert, beforeId >= 0 ? before.Cstr() : nullptr);
}

}  // namespace msgkit
