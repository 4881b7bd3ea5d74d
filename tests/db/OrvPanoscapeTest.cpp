// OrvPanoscapeTest.cpp — Panoscape maps, nodes, links and pictures: archives, defaults, equality, texts.
#include "db/OrvPanoscape.h"

#include "DBObjectTestSupport.h"
#include "db/OrvSpaceLink.h"
#include "db/OrvSpaceNode.h"
#include "db/OrvSpacePic.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using dbtest::ArchiveBytes;
using dbtest::RestoreFromBytes;

// Two calls with the same bytes give two separate buffers, which the equality test for pictures
// relies on.
ByteBufferRef Image(std::initializer_list<uint8_t> bytes) {
  const std::vector<uint8_t> copy(bytes);
  return ObtainByteBufferFromPool(uint32_t(copy.size()), copy.data());
}

TEST(OrvPanoscapeTest, MapArchivesCommonFieldsAndDatesAndRefusesOtherKinds) {
  OrvPanoscape map;
  map.SetName("Stage");
  map.SetCreationTime(3);
  map.SetModificationTime(4);
  // Both dates share one record, creation first and modification second.
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbog', [rec('o_name', 'CSTR', cstr([b'Stage'])), rec('o_cdate', 'LLNG', struct.pack('<qq', 3, 4))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(map), expected);
  EXPECT_STREQ(map.ToString().Cstr(), "OrvPanoscape: name=[Stage]");

  OrvPanoscape restored;
  ASSERT_EQ(RestoreFromBytes(expected, restored), 0);
  EXPECT_TRUE(restored == map);
  // A map checks the kind of the message and refuses a node's archive with -1, keeping the name it
  // had. Nodes and links are more lenient, as their own tests show.
  EXPECT_EQ(RestoreFromBytes(ArchiveBytes(OrvSpaceNode()), restored), -1);
  EXPECT_STREQ(restored.GetName().Cstr(), "Stage");
}

TEST(OrvSpaceNodeTest, DefaultNodeArchivesPositionTypeAndOutputOnly) {
  // Position, type and output are written even at their defaults of (0, 0), 1 and -1. Attenuation
  // is the exception: at 0 it is left out.
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dboh', [rec('sn_pos', 'BPNT', struct.pack('<ff', 0, 0)), rec('sn_type', 'LONG', struct.pack('<i', 1)),
    rec('sn_out', 'SHRT', struct.pack('<h', -1))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(OrvSpaceNode()), expected);
  // Every field of the node's own is moved off its default first, so the restore has something to
  // reset.
  OrvSpaceNode node;
  node.SetType(4);
  node.SetOutput(3);
  node.SetAttenuation(2.5f);
  node.SetPosition(Point(1, 2));
  ASSERT_EQ(RestoreFromBytes(expected, node), 0);
  EXPECT_TRUE(node == OrvSpaceNode());
  // Attenuation needs its own check, because the equality test above does not look at it.
  EXPECT_EQ(node.GetAttenuation(), 0.0f);
}

TEST(OrvSpaceNodeTest, AttenuationIsArchivedFirst) {
  OrvSpaceNode node;
  node.SetName("L");
  node.SetAttenuation(-6.0f);
  node.SetPosition(Point(1.5f, -2.0f));
  node.SetType(3);
  node.SetOutput(11);
  // The comparison is byte for byte, so the order of the records counts as part of the format:
  // attenuation comes after the name but before the position.
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dboh', [rec('o_name', 'CSTR', cstr([b'L'])), rec('sn_atn', 'FLOT', struct.pack('<f', -6.0)),
    rec('sn_pos', 'BPNT', struct.pack('<ff', 1.5, -2.0)), rec('sn_type', 'LONG', struct.pack('<i', 3)),
    rec('sn_out', 'SHRT', struct.pack('<h', 11))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(node), expected);
}

TEST(OrvSpaceNodeTest, AnotherKindsMessageStillGivesNodeFields) {
  OrvSpaceNode node;
  node.SetName("keep");
  // The message carries the code of a link. Only the common part rejects that, so the name stays
  // "keep" and the call still returns 0, while the node's own fields are read. A field of the
  // wrong type, such as an output stored as LONG instead of SHRT, falls back to its default.
  const Bytes bytes = PythonBytes(R"PY(
sys.stdout.write(msg('dboo', [rec('o_name', 'CSTR', cstr([b'other'])), rec('sn_type', 'LONG', struct.pack('<i', 2)),
    rec('sn_out', 'LONG', struct.pack('<i', 4)), rec('sn_pos', 'RECT', struct.pack('<ffff', 1, 2, 3, 4))]).hex())
)PY");
  ASSERT_EQ(RestoreFromBytes(bytes, node), 0);
  EXPECT_STREQ(node.GetName().Cstr(), "keep");  // the common part refused the code
  EXPECT_EQ(node.GetType(), 2);
  EXPECT_EQ(node.GetOutput(), -1);  // mistyped: the default
  EXPECT_TRUE(node.GetPosition() == Point(0, 0));
}

TEST(OrvSpaceNodeTest, EqualityIgnoresAttenuation) {
  OrvSpaceNode a, b;
  b.SetAttenuation(-3.0f);
  EXPECT_TRUE(a == b);
  // Each change is applied to a fresh default node, so every failure points to one field. The two
  // coordinates are changed separately, which catches a comparison that looks at just one of them.
  // Lambdas without captures convert to plain function pointers, so a simple array can hold them.
  void (*changes[])(OrvSpaceNode&) = {
      [](OrvSpaceNode& n) { n.SetPosition(Point(0, 1)); },
      [](OrvSpaceNode& n) { n.SetPosition(Point(1, 0)); },
      [](OrvSpaceNode& n) { n.SetType(2); },
      [](OrvSpaceNode& n) { n.SetOutput(0); },
      [](OrvSpaceNode& n) { n.SetComment("c"); },
  };
  for (auto change : changes) {
    OrvSpaceNode other;
    change(other);
    EXPECT_FALSE(a == other) << other.ToString().Cstr();
  }
  // The cast makes the comparison go through the base class, where two objects of different kinds
  // must not be equal.
  EXPECT_FALSE(a == static_cast<const OrvDBObject&>(OrvSpaceLink()));
}

TEST(OrvSpaceNodeTest, OnlySpeakerAndDerivedNodesHaveOutputs) {
  const struct {
    int32_t type;
    // Types 1 and 3 have outputs. The rows for 0 and 5 lie just outside the range 1 to 4 and must
    // answer false as well.
    bool hasOutput;
  } rows[] = {{1, true}, {2, false}, {3, true}, {4, false}, {0, false}, {5, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    OrvSpaceNode node;
    node.SetType(row.type);
    EXPECT_EQ(node.HasOutput(), row.hasOutput);
  }
}

TEST(OrvSpaceNodeTest, DebugTextFollowsBaseWithoutSeparator) {
  OrvSpaceNode node;
  node.SetName("Spk");
  node.SetPosition(Point(1.5f, -2.25f));
  node.SetType(3);
  node.SetOutput(-1);
  node.SetAttenuation(-6.0f);
  // The node's text starts straight after the closing bracket of the name. Anything that parses or
  // compares this text depends on the missing space.
  EXPECT_STREQ(node.ToString().Cstr(),
               "OrvSpaceNode: name=[Spk]pos=[1.500000,-2.250000] type=[3] output=[-1] attenuation=[-6.000000]");
}

TEST(OrvSpaceNodeTest, RoundTripsRandomNodes) {
  dbtest::RandomFields random(1701);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvSpaceNode in;
    random.FillCommon(in);
    in.SetPosition(Point(random.Float(), random.Float()));
    in.SetType(random.Int(0, 5));
    // The upper limit is the largest int16_t, so the cast loses nothing, and -1 is the default
    // output.
    in.SetOutput(int16_t(random.Int(-1, 32767)));
    in.SetAttenuation(random.Float());
    OrvSpaceNode out;
    // A non-zero start value shows that an attenuation missing from the archive is reset to 0. It
    // is compared on its own below, since equality ignores it.
    out.SetAttenuation(9.0f);
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
    EXPECT_EQ(out.GetAttenuation(), in.GetAttenuation());
  }
}

TEST(OrvSpaceLinkTest, DefaultLinkArchivesNoFieldOfItsOwn) {
  // The defaults are type 0, target -1 and weight 1, and a link at these values writes an empty
  // message. Restoring from that message must bring all three back.
  const Bytes expected = PythonBytes("sys.stdout.write(msg('dboo', []).hex())\n");
  EXPECT_EQ(ArchiveBytes(OrvSpaceLink()), expected);
  OrvSpaceLink link;
  link.SetType(1);
  link.SetTarget(8);
  link.SetWeight(0.5f);
  ASSERT_EQ(RestoreFromBytes(expected, link), 0);
  EXPECT_EQ(link.GetType(), 0);
  EXPECT_EQ(link.GetTarget(), -1);
  EXPECT_EQ(link.GetWeight(), 1.0f);
}

TEST(OrvSpaceLinkTest, TargetIsArchivedFromZeroUp) {
  struct Row {
    const char* name;
    int32_t type;
    int32_t target;
    float weight;
    const char* python;
  };
  // A target is written from 0 upward, so -7 gives the same bytes as -1 and would be restored as
  // -1. When all fields are written, the order is type, target, weight.
  const Row rows[] = {
      {"TargetZero", 0, 0, 1.0f, "msg('dboo', [rec('sl_trg', 'LONG', struct.pack('<i', 0))])"},
      {"TargetNone", 0, -1, 1.0f, "msg('dboo', [])"},
      {"TargetBelowNone", 0, -7, 1.0f, "msg('dboo', [])"},
      {"DerivedGain", 1, 12, 0.25f,
       "msg('dboo', [rec('sl_typ', 'LONG', struct.pack('<i', 1)), rec('sl_trg', 'LONG', struct.pack('<i', 12)), "
       "rec('sl_wgt', 'FLOT', struct.pack('<f', 0.25))])"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvSpaceLink link;
    link.SetType(row.type);
    link.SetTarget(row.target);
    link.SetWeight(row.weight);
    EXPECT_EQ(ArchiveBytes(link), PythonBytes(std::string("sys.stdout.write(") + row.python + ".hex())\n"));
  }
}

TEST(OrvSpaceLinkTest, NodeMessageRestoresIntoLink) {
  // Here the roles are swapped: a node's message goes into a link. The link picks up its own
  // fields, takes the default type because that one is missing, and does not take over the name
  // "n".
  const Bytes bytes = PythonBytes(R"PY(
sys.stdout.write(msg('dboh', [rec('o_name', 'CSTR', cstr([b'n'])), rec('sl_trg', 'LONG', struct.pack('<i', 5)),
    rec('sl_wgt', 'FLOT', struct.pack('<f', 2.0))]).hex())
)PY");
  OrvSpaceLink link;
  ASSERT_EQ(RestoreFromBytes(bytes, link), 0);
  EXPECT_EQ(link.GetTarget(), 5);
  EXPECT_EQ(link.GetWeight(), 2.0f);
  EXPECT_EQ(link.GetType(), 0);
  EXPECT_STREQ(link.GetName().Cstr(), "");
}

TEST(OrvSpaceLinkTest, EqualityAndDebugText) {
  OrvSpaceLink a;
  a.SetType(1);
  a.SetTarget(3);
  a.SetWeight(0.5f);
  OrvSpaceLink b(a);
  EXPECT_TRUE(a == b);
  // The two weights differ by about 0.0000001, which is enough, because the comparison is exact
  // and has no tolerance. The debug text would show both as 0.500000.
  b.SetWeight(0.5000001f);
  EXPECT_FALSE(a == b);
  b = a;
  b.SetTarget(4);
  EXPECT_FALSE(a == b);
  b = a;
  b.SetType(0);
  EXPECT_FALSE(a == b);
  EXPECT_STREQ(a.ToString().Cstr(), "OrvSpaceLink: name=[] type=[1] targetSpeaker=[3] weight=[0.500000]");
}

TEST(OrvSpaceLinkTest, RoundTripsRandomLinks) {
  dbtest::RandomFields random(1702);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvSpaceLink in;
    random.FillCommon(in);
    in.SetType(random.Bool() ? 0 : int32_t(random.Uint()));
    // Negative targets other than -1 are not drawn, because they are not archived and would come
    // back as -1.
    in.SetTarget(random.Bool() ? -1 : random.Int(0, INT32_MAX));
    in.SetWeight(random.Bool() ? 1.0f : random.Float());
    OrvSpaceLink out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

TEST(OrvSpacePicTest, DefaultPlacementArchivesRectAndPictureOnly) {
  OrvSpacePic pic;
  pic.SetPicture(Image({0x89, 'P', 'N', 'G', 0}));
  // The rectangle and the picture are written even for a default placement. Z position 1 and the
  // unlocked state are defaults and stay out until they change, as the second half of the test
  // shows.
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbox', [rec('sp_rect', 'RECT', struct.pack('<ffff', 0, 0, 0, 0)),
    rec('sp_pic', 'RAWT', raw([b'\x89PNG\x00']))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(pic), expected);

  pic.SetRect(Rect(1, 2, 3, 4));
  pic.SetZPosition(25);
  pic.SetImageLocked(true);
  EXPECT_EQ(ArchiveBytes(pic), PythonBytes(R"PY(
sys.stdout.write(msg('dbox', [rec('sp_rect', 'RECT', struct.pack('<ffff', 1, 2, 3, 4)),
    rec('sp_pic', 'RAWT', raw([b'\x89PNG\x00'])), rec('sp_zpos', 'LONG', struct.pack('<i', 25)),
    rec('sp_lock', 'BOOL', b'\x01')]).hex())
)PY"));
}

TEST(OrvSpacePicTest, PictureWithoutImageCannotBeSaved) {
  OrvSpacePic pic;
  Message archive;
  // Saving fails with -1 while no picture is set, so callers have to check the result before they
  // use the message.
  EXPECT_EQ(pic.SaveToMessage(archive), -1);
  EXPECT_FALSE(archive.HasField("sp_pic"));
}

TEST(OrvSpacePicTest, EqualityNeedsTheSameImageBuffer) {
  OrvSpacePic a, b;
  a.SetPicture(Image({1, 2, 3}));
  b.SetPicture(Image({1, 2, 3}));
  EXPECT_FALSE(a == b);  // equal bytes, different buffers
  const OrvSpacePic copy(a);
  EXPECT_TRUE(copy == a);
  // A copy refers to the same buffer as its source, so comparing the copy with the source
  // succeeds.
  EXPECT_EQ(copy.GetPicture().GetItem(), a.GetPicture().GetItem());
  b.SetPicture(a.GetPicture());
  EXPECT_TRUE(a == b);
  b.SetZPosition(2);
  EXPECT_FALSE(a == b);
  b = a;
  b.SetImageLocked(true);
  EXPECT_FALSE(a == b);
  b = a;
  b.SetRect(Rect(0, 0, 0, 1));
  EXPECT_FALSE(a == b);
  // Two placements without any picture count as equal, although neither of them could be saved.
  EXPECT_TRUE(OrvSpacePic() == OrvSpacePic());
}

TEST(OrvSpacePicTest, RestoreSharesTheArchivedBuffer) {
  OrvSpacePic pic;
  pic.SetPicture(Image({9, 8, 7}));
  Message archive;
  ASSERT_EQ(pic.SaveToMessage(archive), 0);
  OrvSpacePic restored;
  // The message is handed over directly and not turned into bytes, so the restored object refers
  // to the very same buffer and compares equal. The random round trip below goes through bytes and
  // behaves differently.
  ASSERT_EQ(restored.SetFromMessage(archive), 0);
  EXPECT_TRUE(restored == pic);
}

TEST(OrvSpacePicTest, MissingOrMistypedFieldsRestoreDefaults) {
  OrvSpacePic pic;
  pic.SetPicture(Image({1}));
  pic.SetZPosition(7);
  pic.SetImageLocked(true);
  pic.SetRect(Rect(1, 1, 2, 2));
  // The picture is stored as text and the Z position as SHRT, so both are ignored and the defaults
  // apply: no picture and 1. The lock and the rectangle are missing and are reset too.
  const Bytes bytes = PythonBytes(R"PY(
sys.stdout.write(msg('dbox', [rec('sp_pic', 'CSTR', cstr([b'not raw'])), rec('sp_zpos', 'SHRT', struct.pack('<h', 3))]).hex())
)PY");
  ASSERT_EQ(RestoreFromBytes(bytes, pic), 0);
  EXPECT_FALSE(pic.GetPicture());
  EXPECT_EQ(pic.GetZPosition(), 1);
  EXPECT_FALSE(pic.IsImageLocked());
  EXPECT_TRUE(pic.GetRect() == Rect(0, 0, 0, 0));
}

TEST(OrvSpacePicTest, DebugTextPrintsWidthAndHeight) {
  OrvSpacePic pic;
  pic.SetName("bg");
  // A Rect takes its edges as left, top, right and bottom, but the text shows the size: 110 - 10 =
  // 100 wide and 70 - 20 = 50 high.
  pic.SetRect(Rect(10, 20, 110, 70));
  pic.SetZPosition(42);
  pic.SetImageLocked(true);
  EXPECT_STREQ(pic.ToString().Cstr(),
               "OrvSpacePic: name=[bg]rect=[10.000000,20.000000,100.000000,50.000000] zpos=[42] locked=[1]");
}

TEST(OrvSpacePicTest, RoundTripsRandomPictures) {
  dbtest::RandomFields random(1703);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvSpacePic in;
    random.FillCommon(in);
    in.SetRect(Rect(random.Float(), random.Float(), random.Float(), random.Float()));
    in.SetZPosition(random.Bool() ? 1 : int32_t(random.Uint()));
    in.SetImageLocked(random.Bool());
    const std::string image = random.Text().Cstr();
    in.SetPicture(ObtainByteBufferFromPool(uint32_t(image.size()), reinterpret_cast<const uint8_t*>(image.data())));
    // Stop here if there is no buffer, because a placement without a picture cannot be saved.
    ASSERT_TRUE(in.GetPicture());
    OrvSpacePic out;
    dbtest::RoundTrip(in, out);
    // Through bytes the image comes back in a buffer of its own: equal bytes only.
    ASSERT_TRUE(out.GetPicture());
    EXPECT_TRUE(out.GetPicture()->HasSameBytes(*in.GetPicture()));
    EXPECT_FALSE(out == in);
    // Giving both objects the same buffer removes the one expected difference, so the next check
    // covers all the other compared fields.
    out.SetPicture(in.GetPicture());
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

TEST(OrvPanoscapeTest, RoundTripsRandomMaps) {
  dbtest::RandomFields random(1704);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvPanoscape in;
    random.FillCommon(in);
    OrvPanoscape out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

}  // namespace
}  // namespace msgkit
