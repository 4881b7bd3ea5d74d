// SubcueFormatUpgradeTest.cpp — conversions of old subcue data by project format: each
// step's result, which formats run it, what is stored and what is logged.
#include "cued/SubcueFormatUpgrade.h"

#include "controlpoints/ComponentCodes.h"
#include "cued/SubcueTestSupport.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit::test {
namespace {

using namespace component;

// Runs SubcueFormatUpgrade on hand-built subcue data and compares the entries, the Messages handed
// to the host and the log lines with what is expected. The single steps are called as static
// functions on the data; the whole upgrades are built from a host, a project format and a debug
// flag, then called with subcue 12, the id this host insists on. The host takes the place of
// storage: it keeps each Message it is given and answers with storeResult. It also notes which
// externals entries it is asked to reprocess, so a test can compare both lists after the call.
class FakeUpgradeHost : public ISubcueUpgradeHost {
 public:
  std::vector<MessageRef> stored;
  std::vector<int32_t> reprocessed;  // entry wait times, in call order
  // 0 is success. A test sets -1 to make a store fail; the Message still lands in `stored`, so the
  // size of that list counts attempts and not successes.
  int32_t storeResult = 0;
  int32_t StoreUpgradedSubcueData(int32_t subcueId, const MessageRef& data) override {
    EXPECT_EQ(subcueId, 12);
    stored.push_back(data);
    return storeResult;
  }
  // The wait time serves as the identity of an entry: the externals test gives its two entries 100
  // and 200, so the recorded list shows both which entries came here and in what order. The mode
  // is set on the caller's own entry, through the reference.
  int32_t ReprocessExternalsEntry(int32_t, SysexEntry& entry, bool) override {
    reprocessed.push_back(static_cast<int32_t>(entry.GetWaitTimeMillis()));
    entry.SetTrackFromTopMode(SysexEntry::kTrackFromTopYes);
    return 0;
  }
};

// The pattern with names as their codes: "-110 -109 -49 3-4".
std::string Text(const MixerParameterAddressesEntryRef& entry) {
  // Two patterns are compared as text because a failed comparison then prints both addresses in
  // full. A set counts as a name when it is one range that starts below zero; index sets start at
  // 0 or above, so {3, 4} takes the other path and comes out as "3-4".
  std::string out;
  const Queue<IndexRangeSet>& components = entry->GetAddresses().GetComponents();
  for (uint32_t i = 0; i < components.GetNumItems(); ++i) {
    const IndexRangeSet& set = components[i];
    const bool isName = set.GetNumRanges() == 1 && set.GetRanges()[0].GetFirst() < 0;
    out += (i == 0 ? "" : " ") + (isName ? std::to_string(set.GetRanges()[0].GetFirst())
                                         : std::string(set.ToString(true, false).Cstr()));
  }
  return out;
}

// Builds the expected side from the component constants, so no code number is written out in the
// tests. The blank after each name is also the separator before the indices, which makes the
// result equal to Text; `indices` must not be empty, or the text would end in a blank that Text
// does not produce.
std::string Codes(std::initializer_list<int16_t> names, const char* indices) {
  std::string out;
  for (const int16_t name : names) out += std::to_string(name) + " ";
  return out + indices;
}

// Looks for a part of a line, so an expected text may leave out what stands before or after it. A
// short text such as "Auto-incremented" therefore also proves, when absent, that no variant of
// that message was logged.
bool Logged(const msgkit_test::LogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(SubcueFormatUpgradeTest, AmbraDelaysTakeTheNewUnit) {
  MixerParameterSubcueData data;
  const IndexRangeSet delay[] = {Name(kAmbra), Name(kChannel), Name(kEarlyReflection), Name(kDelay)};
  ASSERT_EQ(data.GetEntries().AppendItem(MakeEntry({delay[0], delay[1], delay[2], delay[3], SetOf({{1, 1}})},
                                                   ControlPointValue(2.0f))),
            0);
  // An integer target in an address of the right form: it is converted too, but its 5 plays no
  // part in the result. As an integer reads as -1, a second pass over converted data would turn 71
  // into -36, so this step must run once per subcue.
  ASSERT_EQ(data.GetEntries().AppendItem(MakeEntry({delay[0], delay[1], delay[2], delay[3], SetOf({{2, 2}})},
                                                   ControlPointValue(5))),
            0);
  // Ambra Channel Delay is another control point.
  ASSERT_EQ(data.GetEntries().AppendItem(MakeEntry({delay[0], delay[1], delay[3], SetOf({{1, 1}})},
                                                   ControlPointValue(2.0f))),
            0);
  EXPECT_TRUE(SubcueFormatUpgrade::ConvertAmbraDelays(data));
  // The product is rounded to the nearest integer: 71.35 gives 71 and -35.676 gives -36, where
  // cutting toward zero would have given -35.
  EXPECT_EQ(data.GetEntries()[0]->GetTarget().value, ControlPointValue(71));   // 2 × 35.676 = 71.35
  EXPECT_EQ(data.GetEntries()[1]->GetTarget().value, ControlPointValue(-36));  // no float: -1 × 35.676
  EXPECT_EQ(data.GetEntries()[2]->GetTarget().value, ControlPointValue(2.0f));
}

TEST(SubcueFormatUpgradeTest, PanoscapeBusesFollowTheirMapLetter) {
  struct Row {
    const char* name;
    // The old form keeps the map as a last index set, 0 for map A and 1 for map B. {{0, 1}} is one
    // range over both and {{0, 0}, {1, 1}} is two ranges of one index; both must split into an A
    // entry followed by a B entry.
    Ranges maps;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"both maps", {{0, 1}}, {Codes({kBus, kPanoscape, kA}, "3-4"), Codes({kBus, kPanoscape, kB}, "3-4")}},
      {"map B", {{1, 1}}, {Codes({kBus, kPanoscape, kB}, "3-4")}},
      {"map A", {{0, 0}}, {Codes({kBus, kPanoscape, kA}, "3-4")}},
      {"first A last B", {{0, 0}, {1, 1}}, {Codes({kBus, kPanoscape, kA}, "3-4"), Codes({kBus, kPanoscape, kB}, "3-4")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MixerParameterSubcueData data;
    // One entry in, one or two out. The bus range 3-4 moves from third to last place, behind the
    // new letter, and is carried over whole to both halves of a split.
    ASSERT_EQ(data.GetEntries().AppendItem(MakeEntry({Name(kBus), Name(kPanoscape), SetOf({{3, 4}}), SetOf(row.maps)},
                                                     ControlPointValue(1))),
              0);
    EXPECT_TRUE(SubcueFormatUpgrade::ConvertPanoscapeBuses(data));
    std::vector<std::string> got;
    for (uint32_t i = 0; i < data.GetEntries().GetNumItems(); ++i) got.push_back(Text(data.GetEntries()[i]));
    EXPECT_EQ(got, row.expected);
    // Converted entries are in the new form: a second pass changes nothing.
    EXPECT_FALSE(SubcueFormatUpgrade::ConvertPanoscapeBuses(data));
  }
}

TEST(SubcueFormatUpgradeTest, BusTrajectorySettingsMoveUnderSet) {
  MixerParameterSubcueData data;
  // Rate is the counterexample: it shares the Bus Trajectory prefix with the other three but must
  // keep its address. The call still returns true, since one changed entry is enough for that.
  for (const int16_t setting : {kPositionPercent, kPosition, kRepetitions, kRate}) {
    ASSERT_EQ(data.GetEntries().AppendItem(
                  MakeEntry({Name(kBus), Name(kTrajectory), Name(setting), SetOf({{2, 2}})}, ControlPointValue(1))),
              0);
  }
  EXPECT_TRUE(SubcueFormatUpgrade::ConvertPanoscapeBuses(data));
  std::vector<std::string> got;
  for (uint32_t i = 0; i < data.GetEntries().GetNumItems(); ++i) got.push_back(Text(data.GetEntries()[i]));
  // Converted entries stay at their place in the list, so the order of the four settings is the
  // order in which they were added. Set becomes the new first component and the rest of the
  // address follows unchanged.
  EXPECT_EQ(got, (std::vector<std::string>{Codes({kSet, kBus, kTrajectory, kPositionPercent}, "2"), Codes({kSet, kBus, kTrajectory, kPosition}, "2"),
                                           Codes({kSet, kBus, kTrajectory, kRepetitions}, "2"), Codes({kBus, kTrajectory, kRate}, "2")}));
}

TEST(SubcueFormatUpgradeTest, OldEqFilterTypesAndDynamicsTimesTakeNewValues) {
  struct Row {
    const char* name;
    std::vector<IndexRangeSet> address;
    ControlPointValue before;
    ControlPointValue after;
  };
  // Old filter types 0 to 2 are the ones to move, by 8: 0 becomes 8 and 2 becomes 10, while 3 is
  // left alone. The level row carries a value inside that range, so it shows that the Type
  // component is needed as well. Dynamics times change as integers only; 1.5 as a float passes
  // through.
  const Row rows[] = {
      {"EQ type 0", {Name(kInput), Name(kEQ), Name(kType), SetOf({{1, 1}}), SetOf({{0, 0}})}, ControlPointValue(0),
       ControlPointValue(8)},
      {"EQ type 2", {Name(kOutput), Name(kEQ), Name(kType), SetOf({{1, 1}}), SetOf({{0, 0}})}, ControlPointValue(2),
       ControlPointValue(10)},
      {"EQ type 3 stays", {Name(kInput), Name(kEQ), Name(kType), SetOf({{1, 1}}), SetOf({{0, 0}})},
       ControlPointValue(3), ControlPointValue(3)},
      {"EQ level is no type", {Name(kInput), Name(kEQ), Name(kLevel), SetOf({{1, 1}}), SetOf({{0, 0}})},
       ControlPointValue(1), ControlPointValue(1)},
      {"attack time", {Name(kInput), Name(kDynamics), Name(kAttackTime), SetOf({{1, 1}}), SetOf({{0, 0}})},
       ControlPointValue(10), ControlPointValue(60)},
      {"release time as float stays", {Name(kInput), Name(kDynamics), Name(kReleaseTime), SetOf({{1, 1}}), SetOf({{0, 0}})},
       ControlPointValue(1.5f), ControlPointValue(1.5f)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MixerParameterSubcueData data;
    // Both steps run on every row, so each row also shows that the step meant for the other kind
    // of address does not touch it.
    ASSERT_EQ(data.GetEntries().AppendItem(MakeEntry(row.address, row.before)), 0);
    (void)SubcueFormatUpgrade::ConvertEqFilterTypes(data);
    (void)SubcueFormatUpgrade::ScaleDynamicsTimes(data);
    EXPECT_EQ(data.GetEntries()[0]->GetTarget().value, row.after);
  }
}

TEST(SubcueFormatUpgradeTest, ProjectFormatDecidesWhichMixerStepsRun) {
  struct Row {
    const char* name;
    std::vector<IndexRangeSet> address;
    // Rows come in pairs around each limit, the last format that runs a step and the first that
    // does not: 0 and 1 for the Ambra delay, 2 and 3 for EQ types, 7 and 8 for dynamics times. -1
    // stands for data that does not come from a project load and runs none of them.
    int32_t format;
    ControlPointValue before;
    ControlPointValue after;
    const char* logged;  // null: nothing stored or logged
  };
  const Row rows[] = {
      {"Ambra delay, format 0",
       {Name(kAmbra), Name(kChannel), Name(kEarlyReflection), Name(kDelay), SetOf({{0, 0}})}, 0,
       ControlPointValue(2.0f), ControlPointValue(71), "Auto-converted Ambra Early Reflection Delay values in subcue 12"},
      {"Ambra delay, format 1",
       {Name(kAmbra), Name(kChannel), Name(kEarlyReflection), Name(kDelay), SetOf({{0, 0}})}, 1,
       ControlPointValue(2.0f), ControlPointValue(2.0f), nullptr},
      {"EQ type, format 2", {Name(kInput), Name(kEQ), Name(kType), SetOf({{0, 0}}), SetOf({{0, 0}})}, 2,
       ControlPointValue(1), ControlPointValue(9), "PLEASE CHECK YOUR EQ SETTINGS FOR SUBCUE 12"},
      {"EQ type, format 3", {Name(kInput), Name(kEQ), Name(kType), SetOf({{0, 0}}), SetOf({{0, 0}})}, 3,
       ControlPointValue(1), ControlPointValue(1), nullptr},
      {"dynamics, format 7", {Name(kInput), Name(kDynamics), Name(kAttackTime), SetOf({{0, 0}}), SetOf({{0, 0}})}, 7,
       ControlPointValue(10), ControlPointValue(60), "Auto-converted Dynamics-time values in subcue 12"},
      {"dynamics, format 8", {Name(kInput), Name(kDynamics), Name(kAttackTime), SetOf({{0, 0}}), SetOf({{0, 0}})}, 8,
       ControlPointValue(10), ControlPointValue(10), nullptr},
      {"dynamics, no load", {Name(kInput), Name(kDynamics), Name(kAttackTime), SetOf({{0, 0}}), SetOf({{0, 0}})}, -1,
       ControlPointValue(10), ControlPointValue(10), nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    msgkit_test::LogCapture log(kLogInfo);
    FakeUpgradeHost host;
    MixerParameterSubcueData data;
    ASSERT_EQ(data.GetEntries().AppendItem(MakeEntry(row.address, row.before)), 0);
    Message stored;
    // Saving the entries here gives a Message in the present entry form. That keeps the rewrite of
    // the old form out of play, so a stored Message can only come from the format step of the row.
    ASSERT_EQ(data.SaveToMessage(stored), 0);
    SubcueFormatUpgrade(host, row.format, false).UpgradeMixerSettings(12, stored, data);
    EXPECT_EQ(data.GetEntries()[0]->GetTarget().value, row.after);
    // Must be an ASSERT: the lines below index host.stored[0], which does not exist when nothing
    // was stored.
    ASSERT_EQ(host.stored.size(), row.logged != nullptr ? 1u : 0u);
    if (row.logged == nullptr) continue;
    EXPECT_TRUE(Logged(log, row.logged));
    // Stored as mixer settings, deflated, holding the converted value.
    EXPECT_EQ(host.stored[0]->what, 0u);
    EXPECT_TRUE(host.stored[0]->HasField(String(kZlibFieldName)));
    MixerParameterSubcueData reread;
    // The entries sit inside the deflated field, so the Message has to be inflated before
    // SetFromMessage can find them. Reading it back proves that the value was converted before the
    // store and not only in memory.
    const MessageRef inflated = DecompressMessage(host.stored[0]);
    ASSERT_TRUE(inflated);
    ASSERT_EQ(reread.SetFromMessage(*inflated), 0);
    ASSERT_EQ(reread.GetEntries().GetNumItems(), 1u);
    EXPECT_EQ(reread.GetEntries()[0]->GetTarget().value, row.after);
  }
}

TEST(SubcueFormatUpgradeTest, ConvertedEntriesAreMarkedChangedAndOthersAreNot) {
  struct Row {
    const char* name;
    std::vector<IndexRangeSet> address;
    int32_t format;
    ControlPointValue value;
    bool converted;
  };
  const std::vector<IndexRangeSet> delay = {Name(kAmbra), Name(kChannel), Name(kEarlyReflection), Name(kDelay),
                                            SetOf({{0, 0}})};
  const Row rows[] = {
      {"Ambra delay", delay, 0, ControlPointValue(2.0f), true},
      {"Ambra delay, newer project", delay, 1, ControlPointValue(2.0f), false},
      {"Panoscape bus", {Name(kBus), Name(kPanoscape), SetOf({{3, 4}}), SetOf({{0, 1}})}, 2, ControlPointValue(1),
       true},
      {"Bus trajectory position", {Name(kBus), Name(kTrajectory), Name(kPosition), SetOf({{2, 2}})}, 2,
       ControlPointValue(1), true},
      {"EQ type 1", {Name(kInput), Name(kEQ), Name(kType), SetOf({{0, 0}}), SetOf({{0, 0}})}, 2, ControlPointValue(1),
       true},
      {"EQ type 3", {Name(kInput), Name(kEQ), Name(kType), SetOf({{0, 0}}), SetOf({{0, 0}})}, 2, ControlPointValue(3),
       false},
      {"dynamics int", {Name(kInput), Name(kDynamics), Name(kAttackTime), SetOf({{0, 0}}), SetOf({{0, 0}})}, 7,
       ControlPointValue(10), true},
      {"dynamics float", {Name(kInput), Name(kDynamics), Name(kAttackTime), SetOf({{0, 0}}), SetOf({{0, 0}})}, 7,
       ControlPointValue(1.5f), false},
      {"input level", {Name(kInput), Name(kLevel), SetOf({{0, 0}})}, 0, ControlPointValue(1.5f), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeUpgradeHost host;
    MixerParameterSubcueData data;
    MixerParameterAddressesEntryRef entry = MakeEntry(row.address, row.value);
    // MakeEntry sets hasValue, so it is cleared here; otherwise a mark made by the upgrade could
    // not be told from the one the builder left.
    entry->GetTarget().hasValue = false;
    ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
    Message stored;
    ASSERT_EQ(data.SaveToMessage(stored), 0);
    SubcueFormatUpgrade(host, row.format, false).UpgradeMixerSettings(12, stored, data);
    // Guards the loop below, which would pass without a check on an empty list. The Panoscape row
    // turns one entry into two, and both halves must carry the mark.
    ASSERT_GE(data.GetEntries().GetNumItems(), 1u);
    for (uint32_t i = 0; i < data.GetEntries().GetNumItems(); ++i) {
      // The mark follows an actual change and not a matching address: EQ type 3 and the dynamics
      // float both lie on addresses their step looks at, yet stay unmarked because their values
      // are kept.
      EXPECT_EQ(data.GetEntries()[i]->GetTarget().hasValue, row.converted) << "entry " << i;
    }
  }

  // Rewriting the old entry form converts every entry.
  FakeUpgradeHost host;
  MixerParameterSubcueData data;
  for (int16_t input = 0; input < 2; ++input) {
    MixerParameterAddressesEntryRef entry =
        MakeEntry({Name(kInput), Name(kLevel), SetOf({{input, input}})}, ControlPointValue(1));
    entry->GetTarget().hasValue = false;
    ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
  }
  Message stored;
  MessageRef oldEntry = GetMessageFromPool();
  ASSERT_EQ(oldEntry->AppendInt32("mpae_vt", 3), 0);
  ASSERT_EQ(stored.AppendMessage("mpsd_ae", oldEntry), 0);
  // Format -1 runs no format step, so the marks checked below can only come from the rewrite. The
  // old form is recognised in `stored`, while the entries that get marked are those of `data`.
  SubcueFormatUpgrade(host, -1, false).UpgradeMixerSettings(12, stored, data);
  EXPECT_TRUE(data.GetEntries()[0]->GetTarget().hasValue);
  EXPECT_TRUE(data.GetEntries()[1]->GetTarget().hasValue);
}

TEST(SubcueFormatUpgradeTest, OldEntryFormIsRewrittenOnlyWhenItsEntriesWereRead) {
  msgkit_test::LogCapture log(kLogInfo);
  FakeUpgradeHost host;
  MixerParameterSubcueData readable;
  ASSERT_EQ(readable.GetEntries().AppendItem(MakeEntry({Name(kInput), Name(kLevel), SetOf({{0, 0}})},
                                                       ControlPointValue(1))),
            0);
  Message stored;
  MessageRef oldEntry = GetMessageFromPool();
  ASSERT_EQ(oldEntry->AppendInt32("mpae_vt", 3), 0);
  ASSERT_EQ(stored.AppendMessage("mpsd_ae", oldEntry), 0);
  // `stored` supplies the sign of the old form and `readable` the content to write, so this pair
  // stands for a subcue whose old entries were read successfully.
  SubcueFormatUpgrade(host, -1, false).UpgradeMixerSettings(12, stored, readable);
  EXPECT_EQ(host.stored.size(), 1u);
  EXPECT_TRUE(Logged(log, "Auto-converted subcue 12 to flattened-byte-buffer format ("));

  // The entry as read holds no address: storing it would lose the subcue's content.
  MixerParameterSubcueData unread;
  // Reading the old entry reports success although no address comes out of it. The result code
  // alone is therefore no proof of content, and the upgrade has to look at the entries themselves.
  ASSERT_EQ(unread.SetFromMessage(stored), 0);
  SubcueFormatUpgrade(host, -1, false).UpgradeMixerSettings(12, stored, unread);
  // The host is shared with the first half of the test, so 1 is the store made there and the
  // second call has added nothing.
  EXPECT_EQ(host.stored.size(), 1u);
}

TEST(SubcueFormatUpgradeTest, ExternalsGroupsAndReprocessingFollowTheFormat) {
  struct Row {
    const char* name;
    int32_t format;
    bool debug;
    // The value of "py_pgroup" after the upgrade, which starts at 2 in both entries. Format 4
    // raises it to 3 and format 8 no longer does, while reprocessing still runs at 8; the two
    // conversions have limits of their own.
    int32_t group;
    std::vector<int32_t> reprocessed;
  };
  const Row rows[] = {
      {"format 4", 4, false, 3, {200, 100}},  // last entry first
      {"format 8", 8, false, 2, {200, 100}},
      {"format 9", 9, false, 2, {}},
      {"format 9 in debug mode", 9, true, 2, {200, 100}},
      {"no load", -1, false, 2, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    msgkit_test::LogCapture log(kLogInfo);
    FakeUpgradeHost host;
    SysexSubcueData data;
    for (const uint32_t wait : {100u, 200u}) {
      SysexEntryRef entry(new SysexEntry);
      entry->SetWaitTimeMillis(wait);
      ASSERT_EQ(entry->GetTemplateState().AppendInt32("py_pgroup", 2), 0);
      ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
    }
    SubcueFormatUpgrade(host, row.format, row.debug).UpgradeExternals(12, data);
    int32_t group = 0;
    ASSERT_EQ(data.GetEntries()[0]->GetTemplateState().ReadInt32("py_pgroup", 0, group), 0);
    EXPECT_EQ(group, row.group);
    EXPECT_EQ(host.reprocessed, row.reprocessed);
    // One group field in each of two entries gives "2 values in 2 external entries". The line must
    // appear exactly in the row where the group was raised, so the count covers the second entry,
    // whose value is not read here.
    EXPECT_EQ(Logged(log, "Auto-incremented 2 PageGroup and/or EditorGroup values in 2 external entries of subcue #12."),
              row.group == 3);
    EXPECT_EQ(Logged(log, "Auto-updated TrackFromTop defaults in 2 external entries of subcue #12."),
              !row.reprocessed.empty());
    // Makes no claim on the number of stores: for rows without a conversion the list may be empty
    // and the loop does nothing.
    for (const MessageRef& stored : host.stored) {
      EXPECT_EQ(stored->what, 1u);
      EXPECT_FALSE(stored->HasField(String(kZlibFieldName)));  // externals are stored plain
    }
  }
}

TEST(SubcueFormatUpgradeTest, UnstoredExternalsLogNothing) {
  msgkit_test::LogCapture log(kLogInfo);
  FakeUpgradeHost host;
  host.storeResult = -1;
  SysexSubcueData data;
  SysexEntryRef entry(new SysexEntry);
  // Uses the editor group, the other field of the same conversion, and starts at 0 to show that a
  // zero is counted up like any other value.
  ASSERT_EQ(entry->GetTemplateState().AppendInt32("py_egroup", 0), 0);
  ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
  SubcueFormatUpgrade(host, 0, false).UpgradeExternals(12, data);
  // Format 0 is old enough for both conversions, so each of the two lines would be due if the
  // store had succeeded. They report a stored change, and must stay out when the host returns an
  // error.
  EXPECT_FALSE(Logged(log, "Auto-incremented"));
  EXPECT_FALSE(Logged(log, "Auto-updated"));
  int32_t group = 0;
  ASSERT_EQ(data.GetEntries()[0]->GetTemplateState().ReadInt32("py_egroup", 0, group), 0);
  EXPECT_EQ(group, 1);  // still sent converted
}

TEST(SubcueFormatUpgradeTest, DeckNowModesBecomeTheirPlainModes) {
  struct Row {
    int32_t format;
    int32_t mode;
    int32_t expected;
    const char* logged;
  };
  // Modes 3 and 5 drop to the mode just below them in formats up to 8. Format 9 shows the limit:
  // there mode 3 is kept, and nothing is stored or logged.
  const Row rows[] = {
      {8, 3, 2, "Auto-converted Reelix Deck subcue #12 from PlayNow to Play"},
      {0, 5, 4, "Auto-converted Reelix Deck subcue #12 from RecordNow to Record"},
      {8, 6, 6, nullptr},  // PlayFromTop stays
      {9, 3, 3, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.logged != nullptr ? row.logged : "unchanged");
    msgkit_test::LogCapture log(kLogInfo);
    FakeUpgradeHost host;
    ReelixDeckData deck;
    deck.SetOnRecall(row.mode);
    SubcueFormatUpgrade(host, row.format, false).UpgradeDeck(12, deck);
    EXPECT_EQ(deck.GetOnRecall(), row.expected);
    EXPECT_EQ(host.stored.size(), row.logged != nullptr ? 1u : 0u);
    if (row.logged != nullptr) {
      EXPECT_TRUE(Logged(log, row.logged));
      EXPECT_EQ(host.stored[0]->what, 3u);
    }
  }
}

}  // namespace
}  // namespace msgkit::test
