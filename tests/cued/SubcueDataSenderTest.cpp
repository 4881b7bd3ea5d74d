// SubcueDataSenderTest.cpp — subcue data as cue-engine sysexes, byte for byte, with an
// independent Python encoder for the counted, nibble and index-list forms.
#include "cued/SubcueDataSender.h"

#include "controlpoints/ComponentCodes.h"
#include "cued/FrameProjectCommands.h"
#include "cued/SubcueTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace msgkit::test {
namespace {

using namespace component;

const TargetDSPSet kDsp0(0);

std::string EncodedBytes(const std::function<int32_t(SysexWriter&)>& append) {
  SysexWriter writer;
  EXPECT_EQ(append(writer), 0);
  return Hex(writer.GetData(), writer.GetLength());
}

TEST(SubcueDataSenderTest, ValueAndIndexFormsMatchTheirBytes) {
  MessageRef small = GetMessageFromPool(7);
  struct Row {
    const char* name;
    std::function<int32_t(SysexWriter&)> append;
    std::string bytes;
  };
  const Row rows[] = {
      // Wait and fade come first as counted values, then the value's own form.
      {"int32 -1 counts its unsigned bits",
       [](SysexWriter& w) { return SubcueDataSender::PutValueTargetIntoSysex(0, ControlPointValue(-1), w, 0); },
       "00 00 05 7F 7F 7F 7F 0F"},
      {"int32 300 after wait 300 and fade 0",
       [](SysexWriter& w) { return SubcueDataSender::PutValueTargetIntoSysex(300, ControlPointValue(300), w, 0); },
       "02 2C 02 00 02 2C 02"},
      {"int64 takes up to ten septets",
       [](SysexWriter& w) {
         return SubcueDataSender::PutValueTargetIntoSysex(0, ControlPointValue(int64_t(-1)), w, 1);
       },
       "00 01 01 0A 7F 7F 7F 7F 7F 7F 7F 7F 7F 01"},
      {"string with its length, top bits dropped",
       [](SysexWriter& w) {
         return SubcueDataSender::PutValueTargetIntoSysex(0, ControlPointValue(String("A\xC2")), w, 0);
       },
       "00 00 02 41 42"},
      {"unset value gives nothing",
       [](SysexWriter& w) { return SubcueDataSender::PutValueTargetIntoSysex(5, ControlPointValue(), w, 5); }, ""},
      {"index list of single and range",
       [](SysexWriter& w) { return SubcueDataSender::AppendIndexList(w, SetOf({{1, 1}, {3, 5}})); },
       "03 00 01 00 03 40 05 00"},
      {"index list of the wildcard", [](SysexWriter& w) { return SubcueDataSender::AppendIndexList(w, IndexRangeSet()); },
       "00 00"},
      {"frame time of 01:02:03:04",
       [](SysexWriter& w) { return SubcueDataSender::AppendFrameTime(w, 108000 + 2 * 1800 + 3 * 30 + 4); },
       "01 02 03 04"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EncodedBytes(row.append), row.bytes);
  }
}

TEST(SubcueDataSenderTest, OtherValueTypesAreLoggedAndNotSent) {
  msgkit_test::LogCapture log(kLogError);
  EXPECT_EQ(EncodedBytes([](SysexWriter& w) {
              return SubcueDataSender::PutValueTargetIntoSysex(1, ControlPointValue(1.5f), w, 1);
            }),
            "");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("PutValueTargetIntoSysex:  Unsupported value type 2!?"), std::string::npos);
}

TEST(SubcueDataSenderTest, RemovalSendsOnlyTheSubcueId) {
  RecordingSysexSender sender;
  ASSERT_EQ(SubcueDataSender::SendRemoval(sender, kDsp0, 130), 0);
  EXPECT_EQ(sender.sent, std::vector<std::string>{Framed("1F 7E 11 00 64 02 01")});
  ASSERT_EQ(SubcueDataSender::SendRemoval(sender, TargetDSPSet(), 130), 0);
  EXPECT_EQ(sender.sent.size(), 1u);  // no target: nothing
}

TEST(SubcueDataSenderTest, MixerEntriesNameTheirFrameParameterAndIndexLists) {
  MixerParameterSubcueData data;
  // Input EQ Type n m is frame 0/61 with the dimensions swapped (m, n).
  ASSERT_EQ(data.GetEntries().AppendItem(MakeEntry({Name(kInput), Name(kEQ), Name(kType), SetOf({{2, 2}}),
                                                    SetOf({{3, 5}})},
                                                   ControlPointValue(9), 100, 0)),
            0);
  // Two ranges in the first dimension make layout class 1.
  ASSERT_EQ(data.GetEntries().AppendItem(MakeEntry({Name(kInput), Name(kEQ), Name(kType), SetOf({{2, 2}}),
                                                    SetOf({{1, 1}, {3, 5}})},
                                                   ControlPointValue(4))),
            0);
  MixerParameterAddressesEntryRef disabled =
      MakeEntry({Name(kInput), Name(kEQ), Name(kType), SetOf({{2, 2}}), SetOf({{1, 1}})}, ControlPointValue(4));
  disabled->GetTarget().enabled = false;
  ASSERT_EQ(data.GetEntries().AppendItem(disabled), 0);
  // A name that has no frame parameter is skipped.
  ASSERT_EQ(data.GetEntries().AppendItem(MakeEntry({Name(kServer), Name(kChecksum)}, ControlPointValue(1))), 0);

  RecordingSysexSender sender;
  ASSERT_EQ(SubcueDataSender::SendMixerSettings(sender, kDsp0, 7, data), 0);
  ASSERT_EQ(sender.sent.size(), 2u);
  EXPECT_EQ(sender.sent[0], Framed("1F 7E 11 00 68 07 00 01 00 01 00 00 00 00 00"));
  EXPECT_EQ(sender.sent[1], Framed("1F 7E 11 00 69 07 00 "
                                   "00 00 00 3D 02 00 03 40 05 00 01 00 02 00 01 64 00 01 09 "
                                   "00 01 00 3D 03 00 01 00 03 40 05 00 01 00 02 00 00 00 01 04"));
}

// However many ranges an index list holds, the entry's bytes keep one form: a count of
// values, then each index as two septets (a range's first one flagged).
TEST(SubcueDataSenderTest, EntriesOfManyRangesKeepTheirForm) {
  for (const int16_t ranges : {int16_t(3), int16_t(50), int16_t(56), int16_t(100)}) {
    SCOPED_TRACE(ranges);
    Ranges indices;
    for (int16_t k = 0; k < ranges; ++k) indices.push_back({int16_t(2 * k), int16_t(2 * k)});  // apart: never merged
    MixerParameterSubcueData data;
    ASSERT_EQ(data.GetEntries().AppendItem(MakeEntry({Name(kInput), Name(kEQ), Name(kType), SetOf({{2, 2}}),
                                                      SetOf(indices)},
                                                     ControlPointValue(4))),
              0);
    RecordingSysexSender sender;
    ASSERT_EQ(SubcueDataSender::SendMixerSettings(sender, kDsp0, 7, data), 0);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[0], Framed("1F 7E 11 00 68 07 00 00 00 01 00 00 00 00 00"));  // layout class 1
    char text[16];
    std::string body = "1F 7E 11 00 69 07 00 00 01 00 3D";
    std::snprintf(text, sizeof(text), " %02X %02X", ranges & 0x7F, ranges >> 7);
    body += text;
    for (int k = 0; k < ranges; ++k) {
      std::snprintf(text, sizeof(text), " %02X %02X", (2 * k) & 0x7F, (2 * k) >> 7);
      body += text;
    }
    body += " 01 00 02 00 00 00 01 04";
    EXPECT_EQ(sender.sent[1], Framed(body));
  }
}

// The frame gets every enabled entry that holds a value, whether or not its changed
// mark is on (the mark is not stored, and data built in memory has it off).
TEST(SubcueDataSenderTest, EntriesWithAValueGoWhateverTheirChangedMark) {
  MixerParameterSubcueData data;
  MixerParameterAddressesEntryRef unmarked =
      MakeEntry({Name(kInput), Name(kEQ), Name(kType), SetOf({{2, 2}}), SetOf({{3, 5}})}, ControlPointValue(9), 100, 0);
  unmarked->GetTarget().hasValue = false;
  ASSERT_EQ(data.GetEntries().AppendItem(unmarked), 0);
  // Neither marked nor holding a value: nothing to send.
  MixerParameterAddressesEntryRef empty =
      MakeEntry({Name(kInput), Name(kEQ), Name(kType), SetOf({{2, 2}}), SetOf({{1, 1}})}, ControlPointValue());
  empty->GetTarget().hasValue = false;
  ASSERT_EQ(data.GetEntries().AppendItem(empty), 0);
  RecordingSysexSender sender;
  ASSERT_EQ(SubcueDataSender::SendMixerSettings(sender, kDsp0, 7, data), 0);
  ASSERT_EQ(sender.sent.size(), 2u);
  EXPECT_EQ(sender.sent[0], Framed("1F 7E 11 00 68 07 00 01 00 00 00 00 00 00 00"));
  EXPECT_EQ(sender.sent[1], Framed("1F 7E 11 00 69 07 00 00 00 00 3D 02 00 03 40 05 00 01 00 02 00 01 64 00 01 09"));
}

TEST(SubcueDataSenderTest, AmbraVGroupSlotsGoAsTwoParameters) {
  struct Row {
    const char* name;
    Ranges slots;  // of the sixth component
    std::vector<int> parameters;
  };
  const Row rows[] = {{"both", {{0, 1}}, {23, 24}}, {"second only", {{1, 1}}, {24}}, {"neither", {{2, 3}}, {}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MixerParameterSubcueData data;
    ASSERT_EQ(data.GetEntries().AppendItem(MakeEntry({Name(kAmbra), Name(kChannel), Name(kVGroup), SetOf({{1, 1}}),
                                                      SetOf({{2, 2}}), SetOf(row.slots)},
                                                     ControlPointValue(3))),
              0);
    RecordingSysexSender sender;
    ASSERT_EQ(SubcueDataSender::SendMixerSettings(sender, kDsp0, 1, data), 0);
    // The header counts every slot sent; each slot is one entry of group 4.
    char text[96];
    std::snprintf(text, sizeof(text), "1F 7E 11 00 68 01 00 %02X 00 00 00 00 00 00 00",
                  static_cast<unsigned>(row.parameters.size()));
    std::vector<std::string> expected = {Framed(text)};
    std::string body = "1F 7E 11 00 69 01 00";
    for (const int parameter : row.parameters) {
      std::snprintf(text, sizeof(text), " 00 00 04 %02X 01 00 01 00 01 00 02 00 00 00 01 04", parameter);  // index + 1
      body += text;
    }
    if (!row.parameters.empty()) expected.push_back(Framed(body));
    EXPECT_EQ(sender.sent, expected);
  }
}

TEST(SubcueDataSenderTest, LargeMixerSubcuesAreSplitIntoKilobyteSysexes) {
  MixerParameterSubcueData data;
  // Each entry: 4 bytes, two one-index lists (8), wait and fade (2), a 5-septet value (6): 20 bytes.
  for (int16_t i = 0; i < 125; ++i) {
    ASSERT_EQ(data.GetEntries().AppendItem(MakeEntry({Name(kInput), Name(kEQ), Name(kType), SetOf({{i, i}}),
                                                      SetOf({{1, 1}})},
                                                     ControlPointValue(-1))),
              0);
  }
  RecordingSysexSender sender;
  ASSERT_EQ(SubcueDataSender::SendMixerSettings(sender, kDsp0, 2, data), 0);
  ASSERT_EQ(sender.sent.size(), 4u);  // one header, three entry sysexes for 2,500 bytes
  EXPECT_EQ(sender.sent[0], Framed("1F 7E 11 00 68 02 00 7D 00 00 00 00 00 00 00"));
  uint32_t entries = 0;
  for (size_t i = 1; i < sender.sent.size(); ++i) {
    EXPECT_EQ(sender.sent[i].substr(0, 23), "F0 1F 7E 11 00 69 02 00");
    EXPECT_LE(sender.lengths[i], kMaxSubcueEntrySysexBytes + 20 + 2);  // at most one entry past the limit
    entries += (sender.lengths[i] - 10) / 20;
  }
  EXPECT_EQ(entries, 125u);
}

TEST(SubcueDataSenderTest, ExternalsSendEachEnabledEntryAsNibbles) {
  SysexSubcueData data;
  const struct {
    bool enabled;
    std::vector<uint8_t> bytes;
  } entries[] = {{true, {0xF0, 0x41, 0xF7}}, {false, {0xF0, 0xF7}}, {true, {}}, {true, {0x12}}};
  for (const auto& e : entries) {
    SysexEntryRef entry(new SysexEntry);
    entry->SetEnabled(e.enabled);
    entry->SetFrame(56);
    entry->SetPort(5);
    entry->SetWaitTimeMillis(1250);
    for (uint8_t b : e.bytes) ASSERT_EQ(entry->GetData().AppendItem(b), 0);
    ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
  }
  RecordingSysexSender sender;
  ASSERT_EQ(SubcueDataSender::SendExternals(sender, kDsp0, 9, data), 0);
  const std::vector<std::string> expected = {
      Framed("1F 7E 11 00 04 12 00 09 00"),
      Framed("1F 7E 11 00 46 09 00 00 00 14 38 3C 05 0C 00 00 00 03 00 00 0F 01 04 07 0F 55"),
      Framed("1F 7E 11 00 46 09 00 03 00 14 38 3C 05 0C 00 00 00 01 00 02 01 55"),
  };
  EXPECT_EQ(sender.sent, expected);
}

TEST(SubcueDataSenderTest, SyncMapEntriesCarryTimesBusesAndShaping) {
  SyncMapData data;
  data.SetGroup(3);
  data.SetOffset(30);  // 00:00:01:00
  SyncMapEntry first;
  first.SetTime(1801);    // 00:01:00:01
  first.SetBus(-1);       // 0
  first.SetTrajectory(4);  // 5
  first.SetMap(0, 0);      // 1
  first.SetMap(1, -1);     // 0
  first.SetRepetitions(2);
  first.SetDuration(-1);  // 7F 7F 7F 7F
  first.SetShapingValue(kSyncMapXOffset, 0.0f);   // 1,000,000 = 40 04 3D
  first.SetShapingValue(kSyncMapYOffset, -1000.0f);  // 0
  first.SetShapingValue(kSyncMapXScale, 1.0f);    // 8292 = 64 40
  first.SetShapingValue(kSyncMapYScale, -1.0f);   // 8092 = 1C 3F
  first.SetShapingValue(kSyncMapRotation, 0.0f);  // 8192 = 00 40
  first.SetShapingValue(kSyncMapPan, 0.5f);       // 63
  first.SetShapingValue(kSyncMapDivergence, 1.0f);  // 127
  first.SetShapingValue(kSyncMapLevel, 0.0f);
  SyncMapEntry second = first;
  second.SetBus(0);        // 1
  second.SetDuration(60);  // 00:00:02:00
  SyncMapEntry off = first;
  off.SetEnabled(false);
  ASSERT_EQ(data.GetEntries().AppendItem(first), 0);
  ASSERT_EQ(data.GetEntries().AppendItem(off), 0);
  ASSERT_EQ(data.GetEntries().AppendItem(second), 0);
  RecordingSysexSender sender;
  ASSERT_EQ(SubcueDataSender::SendSyncMap(sender, kDsp0, 6, data), 0);
  const std::string entryHead = "00 01 00 01 ";
  const std::string entryTail = "05 00 01 00 00 00 02 00 40 04 3D 00 00 00 ";
  const std::string shaping = "64 40 1C 3F 00 40 3F 7F 00";
  EXPECT_EQ(sender.sent, std::vector<std::string>{Framed(
                             "1F 7E 11 00 65 06 00 03 00 01 00 00 01 00 02 00 " +  //
                             entryHead + "00 00 " + entryTail + "7F 7F 7F 7F " + shaping + " " +  //
                             entryHead + "01 00 " + entryTail + "00 00 02 00 " + shaping)});
}

// Our encoders against tests/cued/frame_encoding.py, written from the byte layouts alone.
TEST(SubcueDataSenderTest, EncodingsMatchTheIndependentPythonEncoder) {
  std::mt19937 random(20261218);
  std::vector<std::string> args;
  std::vector<std::string> ours;
  for (uint64_t value : {uint64_t{0}, uint64_t{127}, uint64_t{128}, uint64_t{0xFFFFFFFF}, ~uint64_t{0}}) {
    args.push_back("counted:" + std::to_string(value));
    ours.push_back(EncodedBytes([value](SysexWriter& w) { return FrameProjectCommands::AppendCountedValue(w, value); }));
  }
  for (int round = 0; round < 8; ++round) {
    std::vector<uint8_t> data(1 + random() % 40);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    SysexSubcueData externals;
    SysexEntryRef entry(new SysexEntry);
    for (uint8_t b : data) ASSERT_EQ(entry->GetData().AppendItem(b), 0);
    ASSERT_EQ(externals.GetEntries().AppendItem(entry), 0);
    RecordingSysexSender sender;
    ASSERT_EQ(SubcueDataSender::SendExternals(sender, kDsp0, 1, externals), 0);
    ASSERT_EQ(sender.sent.size(), 2u);
    // Past the 20 bytes up to the byte count, up to the checksum: the nibbles and the end mark.
    const std::string& text = sender.sent[1];
    ours.push_back(text.substr(3 * 20, text.size() - 3 * 20 - 6));
    std::string compact = Hex(data.data(), static_cast<uint32_t>(data.size()));
    compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
    args.push_back("nibbles:" + compact);

    IndexRangeSet set;
    std::string ranges;
    int16_t next = static_cast<int16_t>(random() % 5);
    for (uint32_t r = random() % 4; r > 0; --r) {
      const int16_t first = next;
      const int16_t last = static_cast<int16_t>(first + random() % 3);
      ASSERT_EQ(set.AppendRange(IndexRange(first, last)), 0);
      ranges += (ranges.empty() ? "" : ",") + std::to_string(first) + "-" + std::to_string(last);
      next = static_cast<int16_t>(last + 2 + random() % 300);
    }
    args.push_back("indexlist:" + ranges);
    ours.push_back(EncodedBytes([&set](SysexWriter& w) { return SubcueDataSender::AppendIndexList(w, set); }));
  }
  const std::vector<std::string> theirs = test::RunFrameEncoder(args);
  ASSERT_EQ(theirs.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << args[i];
}

}  // namespace
}  // namespace msgkit::test
