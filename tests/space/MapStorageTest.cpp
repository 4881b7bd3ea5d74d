// MapStorageTest.cpp — map object paths, trajectory node names and the requests that store or remove objects.
#include "space/MapStorage.h"

#include "automation/AutomationTestSupport.h"
#include "db/OrvSpaceLink.h"
#include "db/OrvSpaceNode.h"
#include "db/OrvSpacePic.h"
#include "db/OrvTrajectoryNode.h"
#include "db/OrvTriset.h"
#include "msgkit/util/TypeCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// Records each request and the type code of the object it carried (0: a removal).
class StoreRecordingGateway : public autotest::RecordingAutomationGateway {
 public:
  // Filled in call order, so entry i here describes the same request as entry i of the recorded
  // calls, as long as a test makes only SetNodeData requests.
  std::vector<uint32_t> dataTypes;
  [[nodiscard]] int32_t SetNodeData(const String& path, const MessageRef& data, uint32_t flags, const char* position,
                                    const char* ownerKey) override {
    // The code is noted before the request is forwarded, so a request the base class refuses would
    // still leave its entry. A null reference has no type code to read and is entered as 0.
    dataTypes.push_back(data ? data->what : 0);
    return RecordingAutomationGateway::SetNodeData(path, data, flags, position, ownerKey);
  }
};

// Ids run from 0 to 16382, and an id of -1 gives an empty name. Parsing is not an exact inverse of
// naming: the bare prefix "I" yields 0 just as "I0" does. Signs, spaces, trailing letters and a
// lower-case prefix yield -1, so callers can tell a foreign name from node 0.
TEST(MapStorageTest, NamesTrajectoryNodesWithinBounds) {
  EXPECT_EQ(std::string(MakeTrajectoryNodeName(4).Cstr()), "I4");
  EXPECT_EQ(std::string(MakeTrajectoryNodeName(0).Cstr()), "I0");
  EXPECT_EQ(std::string(MakeTrajectoryNodeName(-1).Cstr()), "");
  const struct {
    const char* name;
    int32_t id;
  } cases[] = {
      {"I12", 12}, {"12", -1}, {"I", 0}, {"I0", 0}, {"I16382", 16382}, {"I16383", -1}, {"I99999", -1},
      {"I000012", -1},  // more than five digits
      {"I-3", -1}, {"I12a", -1}, {"i12", -1}, {"", -1}, {"I 1", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTrajectoryNodeName(c.name), c.id) << '"' << c.name << '"';
}

// An id of -1 leaves the last path segment empty but keeps the slash before it, so
// MakeTrajectoryNodePath(5, -1) ends in "5/" rather than in a node name.
TEST(MapStorageTest, MakesThePathsOfMapObjects) {
  const struct {
    String path;
    const char* expected;
  } cases[] = {
      {MakeSpaceNodePath(3, 7), "default/maps/3/nodes/7"},
      {MakeSpaceNodePath(3, -1), "default/maps/3/nodes/"},
      {MakeSpaceLinkPath(3, 7, 2), "default/maps/3/nodes/7/2"},
      {MakeSpaceLinkPath(3, 7, -1), "default/maps/3/nodes/7/"},
      {MakeSpacePicPath(1, 0), "default/maps/1/pics/0"},
      {MakeTrisetPath(2, 11), "default/maps/2/sets/11"},
      {MakeTrajectoryNodePath(5, 4), "default/traj/5/I4"},
      {MakeTrajectoryNodePath(5, -1), "default/traj/5/"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(c.path.Cstr()), c.expected);
}

TEST(MapStorageTest, StoresAndRemovesMapObjects) {
  StoreRecordingGateway gateway;
  const OrvSpaceNode node;
  OrvSpaceLink link;
  link.SetTarget(8);
  const OrvTriset triset(1, 2, 3);
  const OrvTrajectoryNode trajectoryNode;
  OrvSpacePic picture;
  // A picture needs some bytes before it can be saved. Nothing decodes them here, so four bytes
  // are enough.
  picture.SetPicture(ObtainByteBufferFromPool(4));
  ASSERT_EQ(StoreSpaceNode(&gateway, 3, 7, &node), 0);
  ASSERT_EQ(StoreSpaceNode(&gateway, 3, 7, nullptr), 0);
  ASSERT_EQ(StoreSpaceLink(&gateway, 3, 7, 2, &link), 0);
  ASSERT_EQ(StoreTriset(&gateway, 3, 5, &triset), 0);
  ASSERT_EQ(StoreSpacePic(&gateway, 3, 1, &picture), 0);
  // The third argument picks the path and the fourth the position. With -1 and 9 the path ends in
  // a slash and the request carries pos=I9, the name form of 9; a fourth argument of -1 sends no
  // position.
  ASSERT_EQ(StoreTrajectoryNode(&gateway, 5, -1, 9, &trajectoryNode), 0);
  ASSERT_EQ(StoreTrajectoryNode(&gateway, 5, -1, -1, &trajectoryNode), 0);
  ASSERT_EQ(StoreTrajectoryNode(&gateway, 5, 4, -1, &trajectoryNode), 0);
  // A removal takes the same path and flags as the store before it. Trajectory requests carry
  // flags=1 in both directions, while map objects carry 0.
  ASSERT_EQ(StoreTrajectoryNode(&gateway, 5, 4, -1, nullptr), 0);
  const std::vector<std::string> expected = {
      "Set default/maps/3/nodes/7 flags=0 pos=- owner=-",
      "Set default/maps/3/nodes/7 remove flags=0 pos=- owner=-",
      "Set default/maps/3/nodes/7/2 flags=0 pos=- owner=-",
      "Set default/maps/3/sets/5 flags=0 pos=- owner=-",
      "Set default/maps/3/pics/1 flags=0 pos=- owner=-",
      "Set default/traj/5/ flags=1 pos=I9 owner=-",
      "Set default/traj/5/ flags=1 pos=- owner=-",
      "Set default/traj/5/I4 flags=1 pos=- owner=-",
      "Set default/traj/5/I4 remove flags=1 pos=- owner=-",
  };
  EXPECT_EQ(gateway.calls, expected);
  // The zeros at the second and last places match the two calls that passed nullptr.
  const std::vector<uint32_t> types = {kOrvSpaceNodeTypeCode, 0, kOrvSpaceLinkTypeCode, kOrvTrisetTypeCode,
                                       kOrvSpacePicTypeCode, kOrvTrajectoryNodeTypeCode, kOrvTrajectoryNodeTypeCode,
                                       kOrvTrajectoryNodeTypeCode, 0};
  EXPECT_EQ(gateway.dataTypes, types);
}

TEST(MapStorageTest, SendsNothingWhenTheObjectCannotBeWritten) {
  StoreRecordingGateway gateway;
  const OrvSpacePic noImage;  // a picture without image bytes refuses to save
  // The object is saved before the gateway is asked, so a failed save returns -1 and leaves the
  // recorded calls empty.
  EXPECT_EQ(StoreSpacePic(&gateway, 3, 1, &noImage), -1);
  EXPECT_TRUE(gateway.calls.empty());
  // Without a gateway the process default takes the request (and, unconnected, refuses it).
  const OrvSpaceNode node;
  EXPECT_EQ(StoreSpaceNode(nullptr, 3, 7, &node), -1);
}

}  // namespace
}  // namespace msgkit
