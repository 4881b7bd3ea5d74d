// AccessPolicyEditorWidgetTest.cpp — the privilege grid, how a policy shows, rule texts, clicks and enabling.
#include "windows/admin/AccessPolicyEditorWidget.h"

#include "db/OrvAccessPolicyHeader.h"
#include "editors/EditorTestSupport.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/IControlChangeModifiersProvider.h"
#include "widgets/OrvLineEdit.h"
#include "windows/admin/AccessPolicyCheckBoxWidget.h"

#include <QGridLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Drives the policy editor through a recording gateway, in both directions. Header and data nodes
// are delivered as a server would send them, and the tests read the box states, rule texts and
// enabling that follow. Clicks and typed rules go the other way, and the tests decode the message
// the editor wrote. ShowPolicy has to come before an action and its OnlyWrite, because it selects
// the policy and empties the record of writes.
constexpr int32_t kPolicy = 7;
const std::string kHeaderPath = "default/policies/7";
const std::string kDataPath = "default/policies/7/apdata";

// Lets a test choose the modifier keys by setting `bits`, so clicks do not depend on the real
// keyboard.
class FixedModifiers : public IControlChangeModifiersProvider {
 public:
  uint32_t bits = 0;
  [[nodiscard]] uint32_t GetControlChangeModifiers() const override { return bits; }
};

MessageRef DataMessage(uint64_t grants, uint64_t denies) {
  OrvAccessPolicyData data;
  data.SetGrantBits(grants);
  data.SetDenyBits(denies);
  MessageRef msg = ObtainMessageFromPool(0);
  EXPECT_EQ(data.SaveToMessage(*msg), 0);
  return msg;
}

// A new header is editable, so only the locked form has to change a permission bit.
MessageRef HeaderMessage(bool locked) {
  OrvAccessPolicyHeader header;
  header.SetName("Crew");
  if (locked) header.ClearPermissionBit(kPermissionEditable);
  MessageRef msg = ObtainMessageFromPool(0);
  EXPECT_EQ(header.SaveToMessage(*msg), 0);
  return msg;
}

// The shift is done in 64 bits because privilege ids go up to 36, beyond what an int can hold.
uint64_t Bit(int32_t id) { return uint64_t(1) << id; }

class AccessPolicyEditorWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    saved_ = GetControlChangeModifiersProvider();
    // The provider is global to the process, so the previous one is kept and put back in TearDown.
    SetControlChangeModifiersProvider(&modifiers_);
    editor_ = std::make_unique<AccessPolicyEditorWidget>(&gateway_, nullptr);
  }
  void TearDown() override {
    // The editor goes first, while the gateway and provider it was set up with are still in place.
    // The global provider is then restored, because modifiers_ dies with the fixture.
    editor_.reset();
    SetControlChangeModifiersProvider(saved_);
  }

  // Shows policy 7 with the given bits, as the server would report it.
  void ShowPolicy(uint64_t grants, uint64_t denies) {
    // The policy is selected before its nodes arrive, since the editor subscribes to the paths of
    // the selected policy.
    editor_->SetAccessPolicyID(kPolicy);
    gateway_.DeliverNode(kHeaderPath, HeaderMessage(false));
    gateway_.DeliverNode(kDataPath, DataMessage(grants, denies));
    // Forgets what selecting and loading recorded, so that later counts cover the test's own
    // action only.
    gateway_.writes.clear();
    gateway_.titles.clear();
  }

  // The data of the one write the last action made.
  OrvAccessPolicyData OnlyWrite() {
    OrvAccessPolicyData data;
    // EXPECT is used because ASSERT cannot return from a function with a result. With no write at
    // all, empty data comes back instead of an access to a missing element.
    EXPECT_EQ(gateway_.writes.size(), 1u);
    if (gateway_.writes.empty()) return data;
    EXPECT_EQ(gateway_.writes[0].path, kDataPath);
    EXPECT_EQ(gateway_.writes[0].batchTitle, "Modify Access Policy");
    EXPECT_EQ(data.SetFromMessage(*gateway_.writes[0].data), 0);
    return data;
  }

  Qt::CheckState State(int32_t id) const { return editor_->GetCheckBox(id)->checkState(); }

  edtest::EditorAutomationGateway gateway_;
  FixedModifiers modifiers_;
  IControlChangeModifiersProvider* saved_ = nullptr;
  std::unique_ptr<AccessPolicyEditorWidget> editor_;
};

// Ids do not follow grid order, so a sample of positions is checked. Rows 0 to 10 hold two plain
// boxes each and row 11 one that spans both columns, which makes 23. Rows 12 to 25 hold the 14
// boxes with a rule field in column 1, for 37 in all.
TEST_F(AccessPolicyEditorWidgetTest, LaysOutThirtySevenBoxesInTheirGrid) {
  ASSERT_EQ(editor_->GetCheckBoxes().size(), 37u);
  const struct {
    int32_t id;
    int row, column, columnSpan;
    bool ruleField;
  } rows[] = {
      {1, 0, 0, 1, false},  {2, 0, 1, 1, false},  {3, 1, 0, 1, false},   {20, 9, 1, 1, false},
      {35, 10, 0, 1, false}, {21, 10, 1, 1, false}, {36, 11, 0, 2, false}, {0, 12, 0, 1, true},
      {22, 13, 0, 1, true},  {33, 24, 0, 1, true},  {34, 25, 0, 1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    AccessPolicyCheckBoxWidget* box = editor_->GetCheckBox(row.id);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTristate());
    QGridLayout* grid = qobject_cast<QGridLayout*>(box->parentWidget()->layout());
    ASSERT_NE(grid, nullptr);
    int r = 0, c = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(box), &r, &c, &rowSpan, &columnSpan);
    EXPECT_EQ(r, row.row);
    EXPECT_EQ(c, row.column);
    EXPECT_EQ(columnSpan, row.columnSpan);
    EXPECT_EQ(box->GetRuleField() != nullptr, row.ruleField);
    if (box->GetRuleField() != nullptr) {
      grid->getItemPosition(grid->indexOf(box->GetRuleField()), &r, &c, &rowSpan, &columnSpan);
      EXPECT_EQ(r, row.row);
      EXPECT_EQ(c, 1);
    }
  }
  int fields = 0;
  for (const AccessPolicyCheckBoxWidget* box : editor_->GetCheckBoxes()) fields += box->GetRuleField() != nullptr;
  EXPECT_EQ(fields, 14);
  EXPECT_EQ(editor_->GetCheckBox(22)->text(), "Recall Cues");
}

// The third box state carries meaning: checked is a grant, unchecked a deny, and partially checked
// says that the policy has neither bit for that privilege.
TEST_F(AccessPolicyEditorWidgetTest, ShowsGrantDenyAndNeitherAsBoxStates) {
  ShowPolicy(Bit(22) | Bit(5), Bit(22) | Bit(6));
  EXPECT_EQ(State(22), Qt::Checked);  // both bits: the grant wins
  EXPECT_EQ(State(5), Qt::Checked);
  EXPECT_EQ(State(6), Qt::Unchecked);
  EXPECT_EQ(State(7), Qt::PartiallyChecked);
  // A removed data node clears the policy: every box says nothing.
  gateway_.DeliverNode(kDataPath, MessageRef());
  for (const AccessPolicyCheckBoxWidget* box : editor_->GetCheckBoxes()) {
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked) << box->GetPrivilegeID();
    if (box->GetRuleField() != nullptr) EXPECT_TRUE(box->GetRuleField()->text().isEmpty());
  }
}

// Each row makes a round trip: the text is typed, written as a rule, sent back as the server's
// data and shown again. The shown text can therefore differ from the typed one, as when "3 * *"
// returns as "3".
TEST_F(AccessPolicyEditorWidgetTest, RuleTextsBecomeAddressSetsAndShowAgain) {
  const struct {
    const char* name;
    int32_t id;
    const char* typed;
    bool hasRule;
    const char* shown;  // after the server echoes the write
  } rows[] = {
      {"ObjectNumbersJoinOneSet", 22, " 1-3;7 9 ", true, "1-3,7,9"},
      {"BadObjectTokenDropped", 25, "4;x;-2", true, "4"},
      {"OnlySeparators", 22, " ; ;", false, ""},
      {"NoObjectTokenReads", 26, "abc", false, ""},
      {"ControlPointsAreOneBased", 0, "1-8 3; 2", true, "1-8 3; 2"},
      {"BadControlPointTokenDropped", 0, "bogus; 4 2", true, "4 2"},
      {"TrailingWildcardsTrimmed", 0, "3 * *", true, "3"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ShowPolicy(0, 0);
    OrvLineEdit* field = editor_->GetCheckBox(row.id)->GetRuleField();
    ASSERT_NE(field, nullptr);
    field->setText(row.typed);
    // Setting text from code does not emit the signals of a user's edit, so the change is reported
    // to the editor by hand.
    editor_->AccessPolicyStateChangedLocally();
    const OrvAccessPolicyData written = OnlyWrite();
    EXPECT_EQ(written.HasRuleFor(uint32_t(row.id)), row.hasRule);
    // For object numbers, semicolons and spaces separate alike: " 1-3;7 9 " becomes one address
    // set with one component, not a set for each token.
    if (row.id == 22 && row.hasRule) {
      const OrvAccessPolicyData::RuleList* rule = written.GetRules().GetValuePointer(22);
      ASSERT_NE(rule, nullptr);
      ASSERT_EQ(rule->GetNumItems(), 1u);
      ASSERT_EQ((*rule)[0].GetNumComponents(), 1u);
      EXPECT_STREQ((*rule)[0].GetComponents()[0].ToString(true, false).Cstr(), "1-3,7,9");
    }
    MessageRef echo = ObtainMessageFromPool(0);
    ASSERT_EQ(written.SaveToMessage(*echo), 0);
    // Overwrites the typed text, so the next check passes only if the echoed data was really
    // shown. Otherwise rows whose typed and shown texts are equal would prove nothing.
    field->setText("stale");
    gateway_.DeliverNode(kDataPath, echo);
    EXPECT_EQ(field->text().toStdString(), row.shown);
    // Deselects the policy, so the next row selects it afresh instead of setting the id it already
    // has.
    editor_->SetAccessPolicyID(-1);
  }
}

// Shift pairs the boxes two by two in grid order: 21 and 35 share a row, while 36, the 23rd box,
// pairs with 0, the 24th, one row below. Box 34 is the 37th and last, so it has no partner.
TEST_F(AccessPolicyEditorWidgetTest, ModifiersCarryAClickToPartnersOrToAll) {
  const struct {
    const char* name;
    uint32_t modifiers;
    int32_t clicked;
    std::vector<int32_t> changed;
  } rows[] = {
      {"Plain", 0, 5, {5}},
      {"ShiftTakesPartner", kModifierShift, 5, {5, 6}},
      {"ShiftFromSecondOfPair", kModifierShift, 21, {21, 35}},
      {"ShiftOnPartnerOfSpan", kModifierShift, 36, {36, 0}},
      {"ShiftOnLastIsAlone", kModifierShift, 34, {34}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Shifting 64 set bits right by 27 leaves the low 37, one for each privilege.
    ShowPolicy(0, ~uint64_t(0) >> 27);  // all 37 denied
    modifiers_.bits = row.modifiers;
    editor_->GetCheckBox(row.clicked)->click();  // unchecked → partially checked
    const OrvAccessPolicyData written = OnlyWrite();
    for (int32_t id = 0; id < kNumPrivileges; ++id) {
      const bool changed = std::find(row.changed.begin(), row.changed.end(), id) != row.changed.end();
      // The click moves a box from deny to neither, so a changed box loses its deny bit without
      // gaining a grant. All other boxes must still be denied.
      EXPECT_EQ(written.Denies(uint32_t(id)), !changed) << id;
      EXPECT_FALSE(written.Grants(uint32_t(id))) << id;
    }
    editor_->SetAccessPolicyID(-1);
  }
  ShowPolicy(0, 0);
  modifiers_.bits = kModifierCtrl;
  editor_->GetCheckBox(12)->click();  // partially checked → checked, for all 37
  const OrvAccessPolicyData written = OnlyWrite();
  EXPECT_EQ(written.GetGrantBits(), ~uint64_t(0) >> 27);
  EXPECT_EQ(written.GetDenyBits(), 0u);
  // The click changes 37 boxes but makes one titled batch, not one for each box.
  EXPECT_EQ(gateway_.titles.size(), 1u);
}

TEST_F(AccessPolicyEditorWidgetTest, EnabledOnlyWhenUnlockedConnectedAndPermitted) {
  bool permit = true;
  // Refuses only privilege 33 on policy 7, and only while `permit` is false. The flag is captured
  // by reference, so changing it later changes the gateway's answers too.
  const auto answer = [&](int32_t privilege, int32_t index) { return !(privilege == 33 && index == kPolicy) || permit; };
  gateway_.permits = answer;
  ShowPolicy(0, 0);
  // Each look at the box also checks that its rule field is enabled or disabled along with it.
  auto enabled = [&] {
    const AccessPolicyCheckBoxWidget* box = editor_->GetCheckBox(22);
    EXPECT_EQ(box->GetRuleField()->isEnabled(), box->isEnabled());
    return box->isEnabled();
  };
  EXPECT_TRUE(enabled());
  gateway_.DeliverNode(kHeaderPath, HeaderMessage(true));
  EXPECT_FALSE(enabled()) << "locked";
  gateway_.DeliverNode(kHeaderPath, HeaderMessage(false));
  EXPECT_TRUE(enabled()) << "unlocked on the server, without reselecting";
  gateway_.SetConnected(false);
  EXPECT_FALSE(enabled()) << "disconnected";
  // Changing the flag sends no notice by itself. It is cleared before reconnecting, so the editor
  // finds the refusal when the link returns, and the box stays disabled for that reason alone.
  permit = false;
  gateway_.SetConnected(true);
  EXPECT_FALSE(enabled()) << "privilege 33 refused for this policy";
  permit = true;
  // Setting the same function again makes the gateway announce the permissions, so the editor asks
  // once more and finds the flag set.
  gateway_.SetPermits(answer);
  EXPECT_TRUE(enabled());
}

TEST_F(AccessPolicyEditorWidgetTest, ShownOnlyForExactlyOneSelectedPolicy) {
  // The selections are given the addresses of these headers, so the headers are declared first and
  // outlive them.
  OrvAccessPolicyHeader a, b;
  OrvTableSelection one, two;
  ASSERT_EQ(one.PutValue(kPolicy, &a), 0);
  ASSERT_EQ(two.PutValue(kPolicy, &a), 0);
  ASSERT_EQ(two.PutValue(9, &b), 0);
  editor_->show();
  editor_->SelectedAccessPoliciesChanged(one);
  EXPECT_TRUE(editor_->isVisible());
  // Header and data are separate nodes, so showing one policy takes two subscriptions, and hiding
  // the editor must drop both.
  EXPECT_EQ(gateway_.CallsStartingWith("Subscribe"),
            (std::vector<std::string>{"Subscribe " + kHeaderPath + " -", "Subscribe " + kDataPath + " -"}));
  editor_->SelectedAccessPoliciesChanged(two);
  EXPECT_FALSE(editor_->isVisible());
  EXPECT_EQ(gateway_.CallsStartingWith("Unsubscribe").size(), 2u);
  // Nothing is written for a policy no longer shown.
  editor_->AccessPolicyStateChangedLocally();
  EXPECT_TRUE(gateway_.writes.empty());
  // Selecting the single policy again must bring the editor back, so hiding it is not final.
  editor_->SelectedAccessPoliciesChanged(one);
  EXPECT_TRUE(editor_->isVisible());
  EXPECT_EQ(editor_->GetAccessPolicyID(), kPolicy);
}

}  // namespace
}  // namespace msgkit
