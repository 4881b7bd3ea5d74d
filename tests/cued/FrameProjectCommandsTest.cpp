// FrameProjectCommandsTest.cpp — project-object sysexes byte for byte, and the counted and
// flattened-message encodings.
#include "cued/FrameProjectCommands.h"

#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvSpaceLink.h"
#include "db/OrvSpaceNode.h"
#include "db/OrvSubcueEntry.h"
#include "db/OrvTrajectoryNode.h"
#include "db/OrvTriset.h"

#include "cued/SubcueTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <functional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using test::Framed;
using test::Hex;
using RecordingSender = test::RecordingSysexSender;

// Gives the stored form that the send functions take. Callers write Saved(x).GetItem() inside the
// call: the temporary reference lives until that full expression ends, so the bare pointer is
// valid during the call and must not be kept after it.
template <typename T>
MessageRef Saved(const T& object) {
  MessageRef msg = GetMessageFromPool();
  EXPECT_EQ(object.SaveToMessage(*msg), 0);
  return msg;
}

// A set of exactly one processor gives the short header, with the command class in the fourth
// byte. TargetSetsChooseTheHeader covers empty and larger sets.
const TargetDSPSet kDsp0(0);

TEST(FrameProjectCommandsTest, CommandsForOneProcessorMatchTheirBytes) {
  OrvCueEntry entry;
  entry.SetCueID(5);
  entry.SetTimeStampFrames(300);
  entry.SetAutoFollowID(-2);
  entry.SetAutoFollowDelayMillis(1000);
  entry.SetTriggerMode(1);
  entry.SetPermissionBits(4);
  // Copies the entry to change three values. Follow -2 goes as 14-bit two's complement, 16382 = 7E
  // 7F, and -1 likewise as 7F 7F. Cue -3 would be 7D 7F by that rule but is expected as 7F 7F, the
  // form for "no cue".
  OrvCueEntry noFollow = entry;
  noFollow.SetAutoFollowID(-1);
  noFollow.SetCueID(-3);
  noFollow.SetPermissionBits(0);
  OrvSpaceLink half;
  half.SetTarget(3);
  half.SetWeight(0.5f);
  OrvSpaceLink eighth;
  // The link type picks the command byte: 0D for the default type in half, 0E for type 1. It does
  // not appear in the body as a value.
  eighth.SetType(1);
  eighth.SetTarget(200);
  eighth.SetWeight(0.125f);  // 12.5 rounds away from zero
  OrvTrajectoryNode node;
  node.SetPosition(Point(0.0f, -1000.0f));
  node.SetPan(1.0f);          // 16384 clamps to 0x3FFF
  node.SetDivergence(-1.0f);  // 0
  node.SetLevel(10.0f);       // full level 1000
  node.SetDuration(100.0f);   // 937.5 truncates to 937
  OrvSpaceNode speaker;
  speaker.SetType(1);
  speaker.SetOutput(130);
  speaker.SetPosition(Point(1.0f, 0.0f));
  speaker.SetAttenuation(-90.0f);
  OrvCue cue;
  // Flags 3 goes out as the single byte 01, so the flags word is not sent as a number. Permission
  // bits 4 likewise become a 01 of their own.
  cue.SetFlags(3);
  cue.SetPermissionBits(4);
  OrvSubcueEntry subcueEntry;
  subcueEntry.SetSubcueID(300);
  // The wait goes in tenths and is truncated: 12.5 becomes 12 = 0C. The link weight above, also
  // 12.5 after scaling, is rounded to 13 = 0D instead.
  subcueEntry.SetWaitTimeSeconds(1.25f);
  subcueEntry.SetPermissionBits(0);
  MessageRef named = GetMessageFromPool();
  // The last byte is outside ASCII. Dropping its top bit turns C3 into 43, the letter 'C', because
  // a sysex data byte must stay below 80.
  ASSERT_EQ(named->AppendString("o_name", String("Ab\xC3")), 0);

  // One row per command. An empty list of bodies means that the call must succeed and still send
  // nothing; two bodies mean two sysexes in that order.
  struct Row {
    const char* what;
    // The lambdas capture the objects above by reference, so the rows are usable just inside this
    // test body.
    std::function<int32_t(ISysexSender&)> send;
    std::vector<std::string> bodies;  // between F0 and the checksum
  };
  // Numbers go as septets, low one first, with a fixed count for the field. Version 263681 = 1 +
  // 12 * 128 + 16 * 16384 takes five, 01 0C 10 00 00, and id 130 = 2 + 1 * 128 takes two, 02 01. A
  // null payload stands for a removed object and selects another command, or none.
  const Row rows[] = {
      {"version", [](ISysexSender& s) { return FrameProjectCommands::SendVersion(s, 0, 263681); },
       {"1F 7E 31 00 18 01 0C 10 00 00"}},
      {"header", [](ISysexSender& s) { return FrameProjectCommands::SendProjectHeader(s, kDsp0, 17); },
       {"1F 7E 11 00 00 00 00", "1F 7E 11 00 67 11 00"}},
      {"trajectory created", [](ISysexSender& s) { return FrameProjectCommands::SendTrajectoryCreated(s, kDsp0, 130); },
       {"1F 7E 12 00 00 02 01"}},
      {"trajectory removed",
       [](ISysexSender& s) { return FrameProjectCommands::SendTrajectoryChanged(s, kDsp0, 4, nullptr); },
       {"1F 7E 12 00 1D 04 00"}},
      {"trajectory changed (nothing)",
       [&](ISysexSender& s) { return FrameProjectCommands::SendTrajectoryChanged(s, kDsp0, 4, Saved(node).GetItem()); },
       {}},
      {"trajectory cleared", [](ISysexSender& s) { return FrameProjectCommands::SendTrajectoryCleared(s, kDsp0, 4); },
       {"1F 7E 12 00 16 04 00"}},
      // x 0 -> 1,000,000 = 40 04 3D; y -1000 -> 0; pan 3FFF; divergence 0; level 1000 = 68 07;
      // duration 937 = 29 07; position 2.
      {"trajectory node",
       [&](ISysexSender& s) { return FrameProjectCommands::SendTrajectoryNode(s, kDsp0, 4, 2, Saved(node).GetItem()); },
       {"1F 7E 12 00 23 04 00 00 40 04 3D 00 00 00 7F 7F 00 00 68 07 29 07 00 00 00 02 00 00 00 00"}},
      {"trajectory node removed (nothing)",
       [](ISysexSender& s) { return FrameProjectCommands::SendTrajectoryNode(s, kDsp0, 4, 2, nullptr); }, {}},
      {"trajectory node inserted",
       [&](ISysexSender& s) {
         // Same layout as the changed node above, with command 04 in place of 23 and position 1 in
         // place of 2.
         return FrameProjectCommands::SendTrajectoryIndexChanged(s, kDsp0, 4, 1, Saved(node).GetItem());
       },
       {"1F 7E 12 00 04 04 00 00 40 04 3D 00 00 00 7F 7F 00 00 68 07 29 07 00 00 00 01 00 00 00 00"}},
      {"trajectory node taken out",
       [](ISysexSender& s) { return FrameProjectCommands::SendTrajectoryIndexChanged(s, kDsp0, 4, 3, nullptr); },
       {"1F 7E 12 00 08 04 00 03 00 00 00 00 01 00 00 00 00"}},
      {"map created", [](ISysexSender& s) { return FrameProjectCommands::SendMapCreated(s, kDsp0, 2); },
       {"1F 7E 12 00 01 02 00"}},
      {"map removed", [](ISysexSender& s) { return FrameProjectCommands::SendMapChanged(s, kDsp0, 2, nullptr); },
       {"1F 7E 12 00 05 02 00"}},
      // type 1, output 130 = 02 01, x 1 -> 1,001,000 = 28 0C 3D, y 0 -> 40 04 3D, -90 dB -> 0.
      {"speaker created",
       [&](ISysexSender& s) {
         return FrameProjectCommands::SendMapNodeCreated(s, kDsp0, 2, 7, Saved(speaker).GetItem());
       },
       {"1F 7E 12 00 02 02 00 07 00 01 02 01 28 0C 3D 40 04 3D 00 00"}},
      {"speaker changed",
       [&](ISysexSender& s) {
         // Creating and changing a speaker differ in the command byte, 02 against 24; the rest of
         // the body is the same.
         return FrameProjectCommands::SendMapNodeChanged(s, kDsp0, 2, 7, Saved(speaker).GetItem());
       },
       {"1F 7E 12 00 24 02 00 07 00 01 02 01 28 0C 3D 40 04 3D 00 00"}},
      {"speaker removed", [](ISysexSender& s) { return FrameProjectCommands::SendMapNodeChanged(s, kDsp0, 2, 7, nullptr); },
       {"1F 7E 12 00 06 02 00 07 00"}},
      {"link, weight 0.5",
       [&](ISysexSender& s) { return FrameProjectCommands::SendMapLinkChanged(s, kDsp0, 2, 7, 1, Saved(half).GetItem()); },
       {"1F 7E 12 00 0D 02 00 07 00 01 00 03 00 32 00"}},
      {"link type 1, weight 0.125",
       [&](ISysexSender& s) {
         // Target 200 = 72 + 1 * 128 goes as 48 01, followed by the weight 13 as 0D 00.
         return FrameProjectCommands::SendMapLinkChanged(s, kDsp0, 2, 7, 1, Saved(eighth).GetItem());
       },
       {"1F 7E 12 00 0E 02 00 07 00 01 00 48 01 0D 00"}},
      {"link removed", [](ISysexSender& s) { return FrameProjectCommands::SendMapLinkChanged(s, kDsp0, 2, 7, 1, nullptr); },
       {"1F 7E 12 00 25 02 00 07 00 01 00"}},
      {"triset",
       [](ISysexSender& s) {
         // The corners go in the order given, two septets each, so 129 ends the body as 01 01.
         return FrameProjectCommands::SendMapTrisetChanged(s, kDsp0, 2, 9, Saved(OrvTriset(1, 2, 129)).GetItem());
       },
       {"1F 7E 12 00 03 02 00 09 00 01 00 02 00 01 01"}},
      {"triset removed", [](ISysexSender& s) { return FrameProjectCommands::SendMapTrisetChanged(s, kDsp0, 2, 9, nullptr); },
       {"1F 7E 12 00 07 02 00 09 00"}},
      {"cue list created", [](ISysexSender& s) { return FrameProjectCommands::SendCueListCreated(s, kDsp0, 3); },
       {"1F 7E 11 00 01 03 00 00 00 00 00"}},
      {"cue list removed", [](ISysexSender& s) { return FrameProjectCommands::SendCueListChanged(s, kDsp0, 3, nullptr); },
       {"1F 7E 11 00 62 03 00"}},
      // cue 5, time stamp 300 = 2C 02 00 00, follow -2 = 7E 7F, delay 1000 = 68 07 00 00 00,
      // trigger 1, permission bit 2 set.
      {"cue list entry",
       [&](ISysexSender& s) {
         return FrameProjectCommands::SendCueListEntryChanged(s, kDsp0, 3, 1, Saved(entry).GetItem());
       },
       {"1F 7E 11 00 6A 03 00 01 00 05 00 2C 02 00 00 7E 7F 68 07 00 00 00 01 01"}},
      {"cue list entry without cue or follow",
       [&](ISysexSender& s) {
         // Compared with the row before, the cue and the follow both read 7F 7F and the last byte,
         // from permission bits 0, is 00. Time stamp, delay and trigger stay as they were.
         return FrameProjectCommands::SendCueListEntryChanged(s, kDsp0, 3, 1, Saved(noFollow).GetItem());
       },
       {"1F 7E 11 00 6A 03 00 01 00 7F 7F 2C 02 00 00 7F 7F 68 07 00 00 00 01 00"}},
      {"cue list entry removed",
       [](ISysexSender& s) { return FrameProjectCommands::SendCueListEntryChanged(s, kDsp0, 3, 1, nullptr); },
       {"1F 7E 11 00 6B 03 00 01 00"}},
      {"cue list index",
       [](ISysexSender& s) { return FrameProjectCommands::SendCueListIndexChanged(s, kDsp0, 3, 1, 'i', 200); },
       {"1F 7E 11 00 6C 03 00 01 00 69 48 01"}},
      {"cue created",
       [&](ISysexSender& s) { return FrameProjectCommands::SendCueCreated(s, kDsp0, 33, Saved(cue).GetItem()); },
       {"1F 7E 11 00 02 21 00 01 01"}},
      {"cue changed",
       [&](ISysexSender& s) { return FrameProjectCommands::SendCueChanged(s, kDsp0, 33, Saved(cue).GetItem()); },
       {"1F 7E 11 00 6D 21 00 01 01"}},
      {"cue removed", [](ISysexSender& s) { return FrameProjectCommands::SendCueChanged(s, kDsp0, 33, nullptr); },
       {"1F 7E 11 00 63 21 00"}},
      // subcue 300 = 2C 02, wait 1.25 s -> 12.
      {"cue entry",
       [&](ISysexSender& s) {
         // On the wire the subcue id comes before the position, so 2C 02 precedes 02 00. The wait
         // then takes five septets, and the last byte is 00 as permission bits 0 were set.
         return FrameProjectCommands::SendCueEntryChanged(s, kDsp0, 33, 2, Saved(subcueEntry).GetItem());
       },
       {"1F 7E 11 00 05 21 00 2C 02 02 00 0C 00 00 00 00 00 00"}},
      {"cue entry removed", [](ISysexSender& s) { return FrameProjectCommands::SendCueEntryChanged(s, kDsp0, 33, 2, nullptr); },
       {"1F 7E 11 00 31 21 00 02 00"}},
      {"subcue name, top bit dropped",
       [&](ISysexSender& s) { return FrameProjectCommands::SendSubcueName(s, kDsp0, 5, named.GetItem()); },
       {"1F 7E 11 00 6F 05 00 03 41 62 43"}},
      {"subcue without name", [](ISysexSender& s) { return FrameProjectCommands::SendSubcueName(s, kDsp0, 5, nullptr); },
       {"1F 7E 11 00 6F 05 00 00"}},
      {"signature", [](ISysexSender& s) { return FrameProjectCommands::SendProjectSignature(s, 3, 130, -1); },
       {"1F 7E 31 03 22 02 01 00 00 00 7F 7F 7F 7F 0F"}},
      {"greeting", [](ISysexSender& s) { return FrameProjectCommands::GreetNewDSP(s, 5); }, {"1F 7E 00 05 04"}},
      {"null message to a processor",
       [](ISysexSender& s) { return FrameProjectCommands::SendMessageToDSP(s, 3, nullptr); },
       {"1F 7E 31 03 24 00 00"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh sender per row, so the recorded list holds what this one call sent.
    RecordingSender sender;
    EXPECT_EQ(row.send(sender), 0);
    std::vector<std::string> expected;
    // Framed adds the leading F0, the checksum and the closing F7. Comparing whole lists then
    // catches surplus, lost and reordered sysexes.
    for (const std::string& body : row.bodies) expected.push_back(Framed(body));
    EXPECT_EQ(sender.sent, expected);
  }
  // The documented version bytes, checksum included.
  RecordingSender sender;
  // Written out in full because the rows above rely on the checksum that Framed works out. The
  // bytes between F0 and the checksum add up to 0x103, whose low seven bits are 3, and 0x80 - 3 =
  // 7D.
  ASSERT_EQ(FrameProjectCommands::SendVersion(sender, 0, 263681), 0);
  EXPECT_EQ(sender.sent, std::vector<std::string>{"F0 1F 7E 31 00 18 01 0C 10 00 00 7D F7"});
}

// Commands read only the fields they send: a field that is missing or of another type
// gives the stored-object default, a foreign Message the defaults of a new object.
TEST(FrameProjectCommandsTest, TrajectoryValuesOutsideTheirRangeGoAsTheNearerEnd) {
  struct Row {
    const char* name;
    float x;
    float pan;
    float divergence;
    const char* xBytes;  // three septets, least significant first
    const char* panAndDivergence;
  };
  // Position is (x + 1000) * 1000 in three septets; pan and divergence are (v + 1) * 8192 in two,
  // so -0.5 gives 4096 = 00 20. Values beyond the range must be clamped, not masked: pan -1.5 is
  // -4096, whose low 14 bits read 12288, the code for 0.5. At the upper end 1200 becomes the
  // largest 21-bit value, 7F 7F 7F.
  const Row rows[] = {
      {"left of centre", -999.0f, -0.5f, -0.25f, "68 07 00", "00 20 00 30"},      // 1000; 4096, 6144
      {"right of centre", 0.0f, 0.25f, 0.5f, "40 04 3D", "00 50 00 60"},          // 10240, 12288
      {"left of full left", -1500.0f, -1.5f, -2.0f, "00 00 00", "00 00 00 00"},   // not wrapped, not full right
      {"right of full right", 1200.0f, 3.0f, 1.0f, "7F 7F 7F", "7F 7F 7F 7F"},    // 2,200,000 above 21 bits
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvTrajectoryNode node;
    node.SetPosition(Point(row.x, 0.0f));
    node.SetPan(row.pan);
    node.SetDivergence(row.divergence);
    RecordingSender sender;
    ASSERT_EQ(FrameProjectCommands::SendTrajectoryNode(sender, kDsp0, 4, 2, Saved(node).GetItem()), 0);
    ASSERT_EQ(sender.sent.size(), 1u);
    // F0 1F 7E 12 00 23 04 00 00, then x, y, pan and divergence.
    const std::string& sent = sender.sent[0];
    // A byte takes three characters in the recorded text, two digits and a blank, so byte n starts
    // at 3 * n. The length is asserted first because substr throws when it starts past the end.
    ASSERT_GE(sent.size(), 19u * 3);
    EXPECT_EQ(sent.substr(9 * 3, 8), row.xBytes);
    // The y value fills bytes 12 to 14, so pan and divergence are bytes 15 to 18: four bytes,
    // eleven characters without the last blank.
    EXPECT_EQ(sent.substr(15 * 3, 11), row.panAndDivergence);
  }
}

TEST(FrameProjectCommandsTest, MissingFieldsAndForeignMessagesGiveTheObjectDefaults) {
  // Two different kinds of "nothing there". The empty Message is read as a stored object without
  // fields, while the foreign one, with another type code, leaves the defaults of a new object.
  // The two can be told apart by the cue list delay, 0 against 1000, and by the cue flag, 00
  // against 01.
  const MessageRef empty = GetMessageFromPool();
  const MessageRef foreign = GetMessageFromPool(MakeTypeCode("zzzz"));
  // The type code is right but the delay is a string and the cue id a float, so both fall back to
  // their stored defaults, delay 0 and cue 7F 7F. The permission bits have the proper type and
  // still count: the last byte is 00, not 01.
  MessageRef mistyped = GetMessageFromPool(kOrvCueEntryTypeCode);
  ASSERT_EQ(mistyped->AppendString("ce_delay", String("5")), 0);
  ASSERT_EQ(mistyped->AppendFloat("ce_cueid", 4.0f), 0);
  ASSERT_EQ(mistyped->AppendInt32("o_per", 0), 0);
  // Same idea for a cue entry: the wait is an int32 instead of a float and goes as 0, while the
  // subcue id 9 next to it is kept.
  MessageRef wrongWait = GetMessageFromPool(kOrvSubcueEntryTypeCode);
  ASSERT_EQ(wrongWait->AppendInt32("se_wt", 3), 0);
  ASSERT_EQ(wrongWait->AppendInt32("se_scid", 9), 0);

  struct Row {
    const char* what;
    std::function<int32_t(ISysexSender&)> send;
    const char* body;
  };
  // Each row expects one sysex and a return value of 0, so bad or absent input is not reported as
  // an error.
  const Row rows[] = {
      // A new cue overlaps; a stored one without "c_flags" does not. No "o_per": all bits.
      {"cue, no Message", [](ISysexSender& s) { return FrameProjectCommands::SendCueCreated(s, kDsp0, 3, nullptr); },
       "1F 7E 11 00 02 03 00 01 01"},
      {"cue, empty", [&](ISysexSender& s) { return FrameProjectCommands::SendCueChanged(s, kDsp0, 3, empty.GetItem()); },
       "1F 7E 11 00 6D 03 00 00 01"},
      {"cue, foreign",
       [&](ISysexSender& s) { return FrameProjectCommands::SendCueCreated(s, kDsp0, 3, foreign.GetItem()); },
       "1F 7E 11 00 02 03 00 01 01"},
      // No cue 7F 7F, stamp 0, no follow 7F 7F, delay 0 stored / 1000 new, manual.
      {"cue list entry, empty",
       [&](ISysexSender& s) { return FrameProjectCommands::SendCueListEntryChanged(s, kDsp0, 3, 1, empty.GetItem()); },
       "1F 7E 11 00 6A 03 00 01 00 7F 7F 00 00 00 00 7F 7F 00 00 00 00 00 00 01"},
      {"cue list entry, foreign",
       [&](ISysexSender& s) {
         return FrameProjectCommands::SendCueListEntryChanged(s, kDsp0, 3, 1, foreign.GetItem());
       },
       "1F 7E 11 00 6A 03 00 01 00 7F 7F 00 00 00 00 7F 7F 68 07 00 00 00 00 01"},
      {"cue list entry, mistyped fields",
       [&](ISysexSender& s) {
         return FrameProjectCommands::SendCueListEntryChanged(s, kDsp0, 3, 1, mistyped.GetItem());
       },
       "1F 7E 11 00 6A 03 00 01 00 7F 7F 00 00 00 00 7F 7F 00 00 00 00 00 00 00"},
      // No subcue 7F 7F, no wait.
      {"cue entry, foreign",
       [&](ISysexSender& s) { return FrameProjectCommands::SendCueEntryChanged(s, kDsp0, 3, 2, foreign.GetItem()); },
       "1F 7E 11 00 05 03 00 7F 7F 02 00 00 00 00 00 00 00 01"},
      {"cue entry, wait of another type",
       [&](ISysexSender& s) {
         return FrameProjectCommands::SendCueEntryChanged(s, kDsp0, 3, 2, wrongWait.GetItem());
       },
       "1F 7E 11 00 05 03 00 09 00 02 00 00 00 00 00 00 00 01"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RecordingSender sender;
    EXPECT_EQ(row.send(sender), 0);
    EXPECT_EQ(sender.sent, std::vector<std::string>{Framed(row.body)});
  }
}

// The length goes in a single count byte, which cannot hold more than 7F = 127, so a longer name
// has to be cut for count and text to agree.
TEST(FrameProjectCommandsTest, SubcueNamesAreCutAt127Characters) {
  MessageRef msg = GetMessageFromPool();
  ASSERT_EQ(msg->AppendString("o_name", String(std::string(200, 'n').c_str())), 0);
  RecordingSender sender;
  ASSERT_EQ(FrameProjectCommands::SendSubcueName(sender, kDsp0, 1, msg.GetItem()), 0);
  ASSERT_EQ(sender.sent.size(), 1u);
  // header 6 + id 2 + count 1 + 127 characters + checksum and F7.
  EXPECT_EQ(sender.sent[0].size(), (6u + 2 + 1 + 127 + 2) * 3 - 1);
  // Byte 8 is the count: F0, five header bytes and the two id bytes come before it.
  EXPECT_EQ(sender.sent[0].substr(8 * 3, 2), "7F");
}

TEST(FrameProjectCommandsTest, TargetSetsChooseTheHeader) {
  // An empty set is not an error: the commands return 0 and send nothing.
  TargetDSPSet none;
  // Two processors no longer fit the short header, so one sysex in the targeted form serves both.
  TargetDSPSet several;
  several.SetDSP(0, true);
  several.SetDSP(2, true);
  // One command each for the header, cue lists, cues and subcues, among them two with a null
  // payload, so the choice of header is seen not to depend on the kind of object.
  const std::function<int32_t(ISysexSender&, const TargetDSPSet&)> commands[] = {
      [](ISysexSender& s, const TargetDSPSet& t) { return FrameProjectCommands::SendProjectHeader(s, t, 1); },
      [](ISysexSender& s, const TargetDSPSet& t) { return FrameProjectCommands::SendCueListCreated(s, t, 1); },
      [](ISysexSender& s, const TargetDSPSet& t) { return FrameProjectCommands::SendCueChanged(s, t, 1, nullptr); },
      [](ISysexSender& s, const TargetDSPSet& t) { return FrameProjectCommands::SendSubcueName(s, t, 1, nullptr); },
  };
  for (const auto& command : commands) {
    RecordingSender empty;
    EXPECT_EQ(command(empty, none), 0);
    EXPECT_TRUE(empty.sent.empty());
    RecordingSender multi;
    EXPECT_EQ(command(multi, several), 0);
    ASSERT_FALSE(multi.sent.empty());
    // The first five bytes: class 31 takes the place of the command's own class, and 3F stands
    // where the single processor's number would be.
    for (const std::string& sysex : multi.sent) EXPECT_EQ(sysex.substr(0, 14), "F0 1F 7E 31 3F");
  }
  // Named processors from 64 up take the targeted form as well.
  RecordingSender unit;
  ASSERT_EQ(FrameProjectCommands::GreetNewDSP(unit, 64), 0);
  ASSERT_EQ(unit.sent.size(), 1u);
  // Processor 5 is greeted in the table above with the short form, its number right after the
  // class byte. For 64 the sysex has to begin with class 31 and device 00 instead.
  EXPECT_EQ(unit.sent[0].substr(0, 17), "F0 1F 7E 31 00 08");
}

TEST(FrameProjectCommandsTest, CountedAndSplitForms) {
  struct Row {
    uint64_t value;
    const char* expected;
  };
  // A count byte comes first, then that many septets, low one first, without leading zero septets.
  // Zero needs none and is just the count 00. 300 = 44 + 2 * 128 becomes 02 2C 02. Full 32 bits
  // take five septets with four bits in the last, and 64 bits take ten with one bit in the last.
  const Row counted[] = {
      {0, "00"},
      {1, "01 01"},
      {300, "02 2C 02"},
      {0xFFFFFFFFu, "05 7F 7F 7F 7F 0F"},
      {~uint64_t{0}, "0A 7F 7F 7F 7F 7F 7F 7F 7F 7F 01"},
  };
  for (const Row& row : counted) {
    SCOPED_TRACE(row.value);
    SysexWriter writer;
    ASSERT_EQ(FrameProjectCommands::AppendCountedValue(writer, row.value), 0);
    EXPECT_EQ(Hex(writer.GetData(), writer.GetLength()), row.expected);
  }
  struct SplitRow {
    std::vector<uint8_t> bytes;
    const char* expected;
  };
  // First the counted total length, then the low seven bits of each byte, then one byte of top
  // bits per started group of seven. For 81 02 that is a length of 2 + 1 = 3, the low bits 01 02,
  // and 01 since the first byte alone had its top bit set. In the eight-byte row 41 has bits 0 and
  // 6 set, for 80 and FF.
  const SplitRow split[] = {
      {{0x81, 0x02}, "01 03 01 02 01"},
      {{}, "00"},
      // Eight bytes: two groups; the second group's top-bit byte covers the eighth byte.
      {{0x80, 0, 0, 0, 0, 0, 0xFF, 0x80}, "01 0A 00 00 00 00 00 00 7F 00 41 01"},
  };
  for (const SplitRow& row : split) {
    SCOPED_TRACE(row.expected);
    SysexWriter writer;
    ASSERT_EQ(FrameProjectCommands::AppendSplitBytes(writer, row.bytes.data(), uint32_t(row.bytes.size())), 0);
    EXPECT_EQ(Hex(writer.GetData(), writer.GetLength()), row.expected);
  }
}

TEST(FrameProjectCommandsTest, FlattenedMessagesRoundTripThroughTheSplitForm) {
  MessageRef msg = GetMessageFromPool(0x12345678);
  // Bytes above 7F ensure that the top-bit bytes are not all zero, so an encoder that dropped them
  // would fail the round trip.
  ASSERT_EQ(msg->AppendString("name", String("\xFF\x80 value")), 0);
  ASSERT_EQ(msg->AppendInt32("n", -5), 0);
  SysexWriter writer;
  ASSERT_EQ(FrameProjectCommands::AppendFlattenedMessage(writer, msg.GetItem()), 0);
  const uint8_t* data = writer.GetData();
  const uint32_t length = writer.GetLength();
  // Decode: counted size, counted split length, low bits, top-bit bytes.
  auto readCounted = [&](uint32_t& pos) {
    uint64_t value = 0;
    const uint32_t k = data[pos++];
    for (uint32_t i = 0; i < k; ++i) value |= uint64_t(data[pos++]) << (7 * i);
    return value;
  };
  uint32_t pos = 0;
  // Two lengths lead the data: the size of the flattened Message, then that of its split form. A
  // receiver needs the first to know where the low bits end and the top bits begin.
  const uint64_t size = readCounted(pos);
  const uint64_t splitLength = readCounted(pos);
  ASSERT_EQ(size, msg->FlattenedSize());
  // (size + 6) / 7 rounds up, one top-bit byte for each started group: 8 bytes need 2.
  ASSERT_EQ(splitLength, size + (size + 6) / 7);
  // Nothing may follow the split bytes.
  ASSERT_EQ(pos + splitLength, length);
  std::vector<uint8_t> decoded(size);
  for (uint32_t i = 0; i < size; ++i) {
    EXPECT_LT(data[pos + i], 0x80);
    // Byte i belongs to group i / 7 and owns bit i % 7 of that group's top-bit byte; byte 9, for
    // example, is bit 2 of the second one.
    const uint8_t bits = data[pos + size + i / 7];
    decoded[i] = data[pos + i] | (((bits >> (i % 7)) & 1) << 7);
  }
  MessageRef back = GetMessageFromPool();
  // Unflattening and reading fields back shows that the bytes are usable as a Message, beyond
  // having the right length.
  ASSERT_EQ(back->Unflatten(decoded.data(), uint32_t(decoded.size())), 0);
  EXPECT_EQ(back->what, 0x12345678u);
  int32_t n = 0;
  EXPECT_EQ(back->ReadInt32("n", n), 0);
  EXPECT_EQ(n, -5);
}

// The independent Python encoder of tests/cued agrees on random values, byte strings and
// flattened Messages.
TEST(FrameProjectCommandsTest, EncodingsAgreeWithThePythonEncoder) {
  // The fixed seed, with a generator whose output the C++ standard defines, gives the same inputs
  // on each run, so a failure can be repeated. Adding a draw changes the values after it.
  std::mt19937_64 random(7);
  // args and ours grow in step: entry i of one is the input and entry i of the other is our
  // encoding of it. A push to one needs a push to the other.
  std::vector<std::string> args;
  std::vector<std::string> ours;
  auto hexArg = [](const uint8_t* data, uint32_t length) {
    std::string out;
    // Two digits and the closing zero that snprintf writes.
    char byte[3];
    for (uint32_t i = 0; i < length; ++i) std::snprintf(byte, sizeof(byte), "%02x", data[i]), out += byte;
    return out;
  };
  for (int i = 0; i < 40; ++i) {
    // The random shift of 0 to 63 spreads the values over short and long encodings; unshifted,
    // nearly all would need nine or ten septets.
    const uint64_t value = random() >> (random() % 64);
    SysexWriter writer;
    ASSERT_EQ(FrameProjectCommands::AppendCountedValue(writer, value), 0);
    args.push_back("counted:" + std::to_string(value));
    ours.push_back(Hex(writer.GetData(), writer.GetLength()));
  }
  // Lengths just below, at and above the group limits 7 and 14, where an extra top-bit byte
  // appears. With 200 bytes the split length is 200 + 29 = 229, so its count needs two septets.
  for (uint32_t length : {1u, 6u, 7u, 8u, 13u, 14u, 15u, 200u}) {
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    SysexWriter writer;
    ASSERT_EQ(FrameProjectCommands::AppendSplitBytes(writer, bytes.data(), length), 0);
    args.push_back("split:" + hexArg(bytes.data(), length));
    ours.push_back(Hex(writer.GetData(), writer.GetLength()));
  }
  for (int i = 0; i < 3; ++i) {
    MessageRef msg = GetMessageFromPool(static_cast<uint32_t>(random()));
    // Gives Messages with 1, 21 and 41 values.
    for (int j = 0; j <= i * 20; ++j) ASSERT_EQ(msg->AppendInt32("v", static_cast<int32_t>(random())), 0);
    std::vector<uint8_t> flat(msg->FlattenedSize());
    msg->Flatten(flat.data());
    SysexWriter writer;
    ASSERT_EQ(FrameProjectCommands::AppendFlattenedMessage(writer, msg.GetItem()), 0);
    // The other encoder gets the flattened bytes, since it cannot see the Message object; ours
    // flattens the same Message by itself.
    args.push_back("message:" + hexArg(flat.data(), uint32_t(flat.size())));
    ours.push_back(Hex(writer.GetData(), writer.GetLength()));
  }
  // No bytes after the colon stands for a null Message, which is written as two counts of zero, as
  // in the "null message to a processor" row.
  args.push_back("message:");
  ours.push_back("00 00");

  // The encoder is called once with the whole list, and its answers are matched to the inputs by
  // position. The sizes are therefore asserted before the loop indexes both.
  const std::vector<std::string> theirs = test::RunFrameEncoder(args);
  ASSERT_EQ(theirs.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << args[i];
}

TEST(FrameProjectCommandsTest, TrackFromTopDoneIsFinishedNotSent) {
  SysexWriter writer;
  // No sender is involved: the writer ends up with the whole sysex, checksum and F7 included,
  // ready for the caller to send. The first number, 2, goes last as a single byte; 3 and 4 take
  // two septets each and 5 takes five.
  ASSERT_EQ(FrameProjectCommands::BuildTrackFromTopDone(writer, kDsp0, 2, 3, 4, 5), 0);
  EXPECT_EQ(Hex(writer.GetData(), writer.GetLength()), Framed("1F 7E 31 00 2D 03 00 04 00 05 00 00 00 00 02"));
  SysexWriter none;
  // An empty set returns 0 and leaves the writer empty, so success alone does not mean that there
  // is something to send; the length tells.
  ASSERT_EQ(FrameProjectCommands::BuildTrackFromTopDone(none, TargetDSPSet(), 2, 3, 4, 5), 0);
  EXPECT_EQ(none.GetLength(), 0u);
}

}  // namespace
}  // namespace msgkit
