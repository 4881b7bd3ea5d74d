// OrvKeyMappingsTest.cpp — which mappings a computer keeps, which key presses they take and the cue commands they send.
#include "windows/standard/OrvKeyMappings.h"

#include "automation/AutomationTestSupport.h"
#include "controlpoints/ControlPointAddress.h"
#include "msgkit/util/TypeCodes.h"

#include <gtest/gtest.h>

#include <Qt>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

// Records the privileges asked for and refuses the ones listed.
class PolicyGateway : public autotest::RecordingAutomationGateway {
 public:
  // Empty by default, so every privilege is granted until a test inserts one.
  std::set<int32_t> refused;
  // Mutable because the overridden query is const but still has to record each call.
  mutable std::vector<std::pair<int32_t, int32_t>> asked;  // privilege, object id

  [[nodiscard]] bool IsActionPermitted(int32_t privilege, const ControlPointAddress* address) const override {
    // The question is recorded before it is answered, so refused ones appear too. -999 stands for
    // a null address and cannot be confused with the target -1 used below.
    asked.emplace_back(privilege, address != nullptr ? address->GetComponent(0) : -999);
    return refused.count(privilege) == 0;
  }
};

// The defaults describe an enabled mapping that recalls cue 5 on F9 without modifiers, on every
// computer. A test sets only the fields it is about.
struct MappingSpec {
  int key = Qt::Key_F9;
  uint32_t modifiers = 0;
  uint32_t targetType = 1;  // 1 cue, 0 subcue
  int32_t target = 5;
  uint32_t action = 0;  // 1 update, 0 recall
  bool enabled = true;
  std::vector<uint32_t> clients;  // empty: every computer
};

// The data is written by the mapping's own SaveToMessage, so NodeUpdated receives it in its stored
// form. The enabled bit is only ever cleared here, which relies on a new mapping having it set.
MessageRef MappingData(const MappingSpec& spec) {
  OrvKeyMapping mapping;
  mapping.SetKey(static_cast<uint32_t>(spec.key));
  mapping.SetState(spec.modifiers);
  mapping.SetTargetType(spec.targetType);
  mapping.SetTargetID(spec.target);
  mapping.SetAction(spec.action);
  if (!spec.enabled) mapping.ClearPermissionBit(kPermissionEnabled);
  for (uint32_t client : spec.clients) EXPECT_EQ(mapping.GetClientAddresses().AppendItem(client), 0);
  MessageRef m = GetMessageFromPool();
  EXPECT_EQ(mapping.SaveToMessage(*m), 0);
  return m;
}

// Returns "?" for an empty reference or a message without a path, so a comparison fails with
// readable output instead of crashing.
std::string SentPath(const MessageRef& m) {
  String path;
  return m && m->ReadString("!SnKy", path) == 0 ? path.Cstr() : "?";
}

const String kThisComputer("10.1.2.3");
// The numeric form of kThisComputer, one byte for each decimal part with the first part highest:
// 10 is 0A, then 01, 02 and 03.
constexpr uint32_t kThisAddress = 0x0A010203;
constexpr uint32_t kOtherAddress = 0x0A090909;

TEST(OrvKeyMappingsTest, SendsTheCommandAndAsksThePrivilegeOfEachTargetAndAction) {
  struct Row {
    const char* name;
    uint32_t targetType;
    uint32_t action;
    int32_t target;
    uint32_t what;
    const char* path;
    int32_t privilege;
  };
  // Target type and action together select path, command and privilege. Values outside the known
  // ones fall back: type 3 is handled as a subcue and action 6 as a recall.
  const Row rows[] = {
      {"RecallCue", 1, 0, 5, MakeTypeCode("CueG"), "default/cues/5", 22},
      {"UpdateCue", 1, 1, 7, MakeTypeCode("CueU"), "default/cues/7", 25},
      {"RecallSubcue", 0, 0, 9, MakeTypeCode("CueG"), "default/subcues/9", 23},
      {"UpdateSubcue", 0, 1, 12, MakeTypeCode("CueU"), "default/subcues/12", 24},
      {"UnknownTypeIsSubcue", 3, 0, 4, MakeTypeCode("CueG"), "default/subcues/4", 23},
      {"UnknownActionRecalls", 1, 6, 30000, MakeTypeCode("CueG"), "default/cues/30000", 22},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvKeyMappings mappings;
    MappingSpec spec;
    spec.targetType = row.targetType;
    spec.action = row.action;
    spec.target = row.target;
    mappings.NodeUpdated(1, MappingData(spec), kThisComputer);
    PolicyGateway gateway;
    EXPECT_TRUE(mappings.Dispatch(Qt::Key_F9, 0, &gateway));
    ASSERT_EQ(gateway.messages.size(), 1u);
    EXPECT_EQ(gateway.messages[0]->what, row.what);
    EXPECT_EQ(SentPath(gateway.messages[0]), row.path);
    // Exactly one privilege is asked for each command, and the first component of its address is
    // the target's id.
    ASSERT_EQ(gateway.asked.size(), 1u);
    EXPECT_EQ(gateway.asked[0].first, row.privilege);
    EXPECT_EQ(gateway.asked[0].second, row.target);
  }
}

TEST(OrvKeyMappingsTest, FiresOnlyOnTheExactModifiers) {
  constexpr uint32_t kShift = keymapping::kShiftModifier;
  constexpr uint32_t kControl = keymapping::kControlModifier;
  constexpr uint32_t kKeypad = 0x20000000;  // Qt::KeypadModifier: not part of a mapping
  struct Row {
    const char* name;
    uint32_t mapped;
    int pressedKey;
    uint32_t pressed;
    bool fires;
  };
  // The modifiers must be equal, not merely overlap: Shift does not fire a Shift+Control mapping,
  // nor the reverse. Only bits that cannot be part of a mapping are dropped before comparing.
  const Row rows[] = {
      {"SameKeyAndModifiers", kShift, Qt::Key_F9, kShift, true},
      {"ShiftMappingOnPlainKey", kShift, Qt::Key_F9, 0, false},
      {"PlainMappingOnShiftedKey", 0, Qt::Key_F9, kShift, false},
      {"SubsetOfModifiersIsNoMatch", kShift | kControl, Qt::Key_F9, kShift, false},
      {"SupersetOfModifiersIsNoMatch", kShift, Qt::Key_F9, kShift | kControl, false},
      {"KeypadBitIsIgnored", 0, Qt::Key_F9, kKeypad, true},
      {"OtherKey", kShift, Qt::Key_F8, kShift, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvKeyMappings mappings;
    MappingSpec spec;
    spec.modifiers = row.mapped;
    mappings.NodeUpdated(1, MappingData(spec), kThisComputer);
    PolicyGateway gateway;
    // With a null gateway Dispatch only reports whether the key would be taken. The answer has to
    // be the same as with a gateway, where the command is also sent.
    EXPECT_EQ(mappings.Dispatch(row.pressedKey, row.pressed, nullptr), row.fires);
    EXPECT_EQ(mappings.Dispatch(row.pressedKey, row.pressed, &gateway), row.fires);
    EXPECT_EQ(gateway.messages.size(), row.fires ? 1u : 0u);
  }
}

TEST(OrvKeyMappingsTest, TakesTheKeyWithoutSendingForNoTargetOrARefusedPrivilege) {
  struct Row {
    const char* name;
    int32_t target;
    bool enabled;
    bool refuse;
    bool taken;
  };
  // Taking the key and sending a command are separate results. A mapping without a target (-1) or
  // with a refused privilege still takes the key, while a disabled one leaves it to others.
  const Row rows[] = {
      {"NoTarget", -1, true, false, true},
      {"RefusedPrivilege", 5, true, true, true},
      {"DisabledLeavesTheKey", 5, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvKeyMappings mappings;
    MappingSpec spec;
    spec.target = row.target;
    spec.enabled = row.enabled;
    mappings.NodeUpdated(1, MappingData(spec), kThisComputer);
    PolicyGateway gateway;
    // 22 is the privilege for recalling a cue, which is what the default spec asks for.
    if (row.refuse) gateway.refused.insert(22);
    EXPECT_EQ(mappings.Dispatch(Qt::Key_F9, 0, &gateway), row.taken);
    EXPECT_TRUE(gateway.messages.empty());
  }
  // Key code 0 (a key Qt cannot name) never matches, not even a mapping stored on it.
  OrvKeyMappings mappings;
  MappingSpec none;
  none.key = 0;
  mappings.NodeUpdated(1, MappingData(none), kThisComputer);
  EXPECT_FALSE(mappings.Dispatch(0, 0, nullptr));
}

// Arrival order differs here from both other orders: sorting by id (2, 5, 9) or by target number
// would put target 1 first, but target 3 arrived first. One key press sends all three commands.
TEST(OrvKeyMappingsTest, SeveralMappingsOnOneKeyFireInArrivalOrder) {
  OrvKeyMappings mappings;
  MappingSpec a;
  a.target = 3;
  MappingSpec b;
  b.targetType = 0;
  b.target = 1;
  MappingSpec c;
  c.target = 2;
  // Ids out of order: the table keeps the order the mappings arrived in.
  mappings.NodeUpdated(9, MappingData(a), kThisComputer);
  mappings.NodeUpdated(2, MappingData(b), kThisComputer);
  mappings.NodeUpdated(5, MappingData(c), kThisComputer);
  PolicyGateway gateway;
  EXPECT_TRUE(mappings.Dispatch(Qt::Key_F9, 0, &gateway));
  std::vector<std::string> paths;
  for (const MessageRef& m : gateway.messages) paths.push_back(SentPath(m));
  EXPECT_EQ(paths, (std::vector<std::string>{"default/cues/3", "default/subcues/1", "default/cues/2"}));
}

TEST(OrvKeyMappingsTest, KeepsOnlyMappingsThatApplyToThisComputer) {
  MappingSpec everyone;
  MappingSpec mine;
  mine.clients = {kOtherAddress, kThisAddress};
  MappingSpec others;
  others.clients = {kOtherAddress};
  MessageRef foreignKind = MappingData(everyone);
  // Only the type code is changed; the fields are those of a valid mapping that would otherwise
  // apply to every computer.
  foreignKind->what = MakeTypeCode("Cue!");  // another object kind does not restore

  struct Step {
    const char* name;
    int32_t id;
    MessageRef data;
    const char* host;
    uint32_t countAfter;
  };
  // The steps share one table, so each count builds on the step before. Id 2 is kept at first and
  // dropped again when its update lists only another computer. An empty reference means removal.
  // "myhost" gives no address to compare, so a mapping that lists addresses cannot apply there.
  const Step steps[] = {
      {"EmptyListAppliesEverywhere", 1, MappingData(everyone), "10.1.2.3", 1},
      {"ListedAddressApplies", 2, MappingData(mine), "10.1.2.3", 2},
      {"AnotherComputersIsNotKept", 3, MappingData(others), "10.1.2.3", 2},
      {"RemovalOfAnUnknownIdChangesNothing", 4, MessageRef(), "10.1.2.3", 2},
      {"UpdateToAnotherComputerDropsIt", 2, MappingData(others), "10.1.2.3", 1},
      {"DataThatDoesNotRestoreDropsIt", 1, foreignKind, "10.1.2.3", 0},
      {"NoDottedHostKeepsOnlyUnlistedOnes", 5, MappingData(mine), "myhost", 0},
      {"NoDottedHostStillKeepsEverywhere", 6, MappingData(everyone), "myhost", 1},
      {"RemovalDropsIt", 6, MessageRef(), "10.1.2.3", 0},
  };
  OrvKeyMappings mappings;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    mappings.NodeUpdated(step.id, step.data, String(step.host));
    EXPECT_EQ(mappings.GetNumItems(), step.countAfter);
  }
  // A mapping that was dropped does not fire any more.
  EXPECT_FALSE(mappings.Dispatch(Qt::Key_F9, 0, nullptr));
}

}  // namespace
}  // namespace msgkit
