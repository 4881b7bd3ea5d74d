// CaptureWindowStateTest.cpp — the capture window's settings through a window-state save and load, and a project that arrives in one batch.
#include "windows/cues/CaptureWindow.h"

#include "db/OrvCue.h"
#include "db/OrvCueList.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "db/OrvSubcueTypeHeader.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/WindowTypes.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "windows/cues/SubcueCategory.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

MessageRef Saved(const OrvDBObject& object) {
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(object.SaveToMessage(*message), 0);
  return message;
}

MessageRef CueListNode(const char* name) {
  OrvCueList list;
  list.SetName(String(name));
  return Saved(list);
}

MessageRef CueNode(const std::string& name) {
  OrvCue cue;
  cue.SetName(String(name.c_str()));
  return Saved(cue);
}

MessageRef TypeNode(const char* name, const char* category, float order) {
  OrvSubcueTypeHeader header;
  header.SetName(String(name));
  header.SetCategory(String(category));
  header.SetDisplayOrder(order);
  return Saved(header);
}

std::vector<std::string> FieldNames(const Message& message) {
  std::vector<std::string> names;
  MessageFieldIterator it = message.IterateFieldNames();
  while (const String* name = it.NextName()) names.emplace_back(name->Cstr());
  return names;
}

class CaptureWindowStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  static std::unique_ptr<CaptureWindow> NewWindow() {
    return std::make_unique<CaptureWindow>(Queue<String>(), kAllWindowTypesAllowed);
  }
  // Two categories of two types each, as the cue server's stypes nodes bring them.
  static void AddTypes(CaptureWindow& window) {
    window.NodeUpdatesBegin();
    window.NodeDataUpdated("default/stypes/1", TypeNode("Input Levels", "Inputs", 1));
    window.NodeDataUpdated("default/stypes/2", TypeNode("Input Mutes", "Inputs", 2));
    window.NodeDataUpdated("default/stypes/3", TypeNode("Aux Levels", "outputs", 3));
    window.NodeDataUpdated("default/stypes/4", TypeNode("Aux Mutes", "outputs", 4));
    window.NodeUpdatesDone();
  }
  static QCheckBox* Box(CaptureWindow& window, int32_t id) { return window.FindSubcueTypeItem(id); }
  static QAction* ShowAction(CaptureWindow& window, const QString& category) {
    for (QAction* action : window.GetDisplayMenu()->actions()) {
      if (action->text() == QString("Show '%1' Category").arg(category)) return action;
    }
    return nullptr;
  }
};

TEST_F(CaptureWindowStateTest, SettingsAreWrittenInOrderAfterTheStandardKeys) {
  std::unique_ptr<CaptureWindow> window = NewWindow();
  MessageRef standard = GetMessageFromPool();
  ASSERT_EQ(window->OrvStandardWindow::SaveState(*standard), 0);
  MessageRef state = GetMessageFromPool();
  ASSERT_EQ(window->SaveState(*state), 0);

  std::vector<std::string> names = FieldNames(*state);
  const std::vector<std::string> standardNames = FieldNames(*standard);
  ASSERT_GE(names.size(), standardNames.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + qsizetype(standardNames.size())), standardNames);
  names.erase(names.begin(), names.begin() + qsizetype(standardNames.size()));
  const std::vector<std::string> expected = {"cw_tab",   "cw_pli",  "cw_typestable", "cw_psetstable", "cw_csetstable",
                                             "cw_atcl",  "cw_clid", "cw_act",        "cw_hide",       "cw_pss",
                                             "cw_res",   "cw_cop",  "cw_cpp",        "cw_scm"};
  // The splitters write fields under their own prefixes, between the tab and the player.
  std::vector<std::string> keys;
  size_t splitterFields = 0;
  for (const std::string& name : names) {
    if (std::find(expected.begin(), expected.end(), name) != expected.end()) {
      keys.push_back(name);
    } else if (name.rfind("cw_tsplit", 0) == 0 || name.rfind("cw_tapsplit", 0) == 0 || name.rfind("cw_psplit", 0) == 0) {
      EXPECT_EQ(keys, std::vector<std::string>{"cw_tab"}) << name;
      ++splitterFields;
    }
  }
  EXPECT_GE(splitterFields, 3u);
  EXPECT_EQ(keys, expected);
  // A fresh window: tab 0, no list, share on, union, new values preferred, sort by name.
  int32_t value = -2;
  bool flag = false;
  EXPECT_EQ(state->ReadInt32("cw_clid", value), 0);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(state->ReadBool("cw_res", flag), 0);
  EXPECT_TRUE(flag);
  EXPECT_EQ(state->ReadInt32("cw_scm", value), 0);
  EXPECT_EQ(value, 1);
}

TEST_F(CaptureWindowStateTest, SettingsSurviveASaveAndLoad) {
  std::unique_ptr<CaptureWindow> window = NewWindow();
  AddTypes(*window);
  Box(*window, 2)->setChecked(true);
  Box(*window, 3)->setChecked(true);
  ShowAction(*window, "outputs")->trigger();  // hides the category
  window->GetTabWidget()->setCurrentIndex(3);
  window->GetActionList()->setCurrentIndex(1);
  window->GetControlPointRuleList()->setCurrentIndex(3);
  window->GetValueRuleList()->setCurrentIndex(2);
  window->GetAutoHideBox()->setChecked(true);
  window->GetPersistentSelectBox()->setChecked(true);
  window->GetShareSubcuesButton()->setChecked(false);
  window->GetAddToCueListBox()->setChecked(true);
  window->SetCueSortMethod(3);
  window->NodeDataUpdated("default/cuelists/7", CueListNode("Main"));
  window->NodeDataUpdated("default/cuelists/3", CueListNode("Alt"));
  ASSERT_EQ(window->GetSelectedCueListId(), 7);
  MessageRef state = GetMessageFromPool();
  ASSERT_EQ(window->SaveState(*state), 0);

  std::unique_ptr<CaptureWindow> restored = NewWindow();
  uint32_t mode = 0;
  ASSERT_EQ(restored->RestoreState(*state, mode), 0);
  EXPECT_EQ(restored->GetTabWidget()->currentIndex(), 3);
  EXPECT_EQ(restored->GetActionList()->currentIndex(), 1);
  EXPECT_EQ(restored->GetControlPointRuleList()->currentIndex(), 3);
  EXPECT_EQ(restored->GetValueRuleList()->currentIndex(), 2);
  EXPECT_TRUE(restored->GetAutoHideBox()->isChecked());
  EXPECT_TRUE(restored->GetPersistentSelectBox()->isChecked());
  EXPECT_FALSE(restored->GetShareSubcuesButton()->isChecked());
  EXPECT_TRUE(restored->GetAddToCueListBox()->isChecked());
  EXPECT_EQ(restored->GetCueSortMethod(), 3);
  // Types and lists that arrive later take the saved checks, visibility and choice.
  AddTypes(*restored);
  EXPECT_FALSE(Box(*restored, 1)->isChecked());
  EXPECT_TRUE(Box(*restored, 2)->isChecked());
  EXPECT_TRUE(Box(*restored, 3)->isChecked());
  EXPECT_FALSE(ShowAction(*restored, "outputs")->isChecked());
  EXPECT_TRUE(ShowAction(*restored, "Inputs")->isChecked());
  EXPECT_TRUE(restored->GetCategories().at("outputs")->isHidden());
  restored->NodeDataUpdated("default/cuelists/3", CueListNode("Alt"));
  EXPECT_EQ(restored->GetSelectedCueListId(), 3);  // the first list is taken while 7 is awaited
  restored->NodeDataUpdated("default/cuelists/7", CueListNode("Main"));
  EXPECT_EQ(restored->GetSelectedCueListId(), 7);
}

TEST_F(CaptureWindowStateTest, MissingOrOutOfRangeSettingsTakeTheirDefaults) {
  std::unique_ptr<CaptureWindow> window = NewWindow();
  window->GetShareSubcuesButton()->setChecked(false);
  window->GetControlPointRuleList()->setCurrentIndex(0);
  MessageRef state = GetMessageFromPool();
  ASSERT_EQ(window->OrvStandardWindow::SaveState(*state), 0);
  ASSERT_EQ(state->AppendInt32("cw_tab", 9), 0);
  ASSERT_EQ(state->AppendInt32("cw_act", -4), 0);
  ASSERT_EQ(state->AppendInt32("cw_scm", 77), 0);
  ASSERT_EQ(state->AppendString("cw_cop", "2"), 0);  // mistyped
  uint32_t mode = 0;
  ASSERT_EQ(window->RestoreState(*state, mode), 0);
  EXPECT_EQ(window->GetTabWidget()->currentIndex(), 0);
  EXPECT_EQ(window->GetActionList()->currentIndex(), 0);
  EXPECT_EQ(window->GetCueSortMethod(), 1);
  EXPECT_EQ(window->GetControlPointRuleList()->currentIndex(), 2);
  EXPECT_EQ(window->GetValueRuleList()->currentIndex(), 0);
  EXPECT_TRUE(window->GetShareSubcuesButton()->isChecked());
  EXPECT_EQ(window->GetPlayerSpinBox()->value(), 1);
}

// The chooser is rebuilt once at the end of a batch: it must still list every cue in order,
// keep the current cue, and the proposal must skip every taken number.
TEST_F(CaptureWindowStateTest, ABatchOfCuesFillsTheChooserAndProposesAFreeName) {
  std::unique_ptr<CaptureWindow> window = NewWindow();
  window->NodeUpdatesBegin();
  for (int i = 0; i < 30; ++i) {
    if (i != 17) window->NodeDataUpdated(String(("default/cues/" + std::to_string(100 + i)).c_str()), CueNode("Cue " + std::to_string(i)));
  }
  window->NodeUpdatesDone();
  OrvComboBox* chooser = window->GetCueChooser();
  ASSERT_EQ(chooser->count(), 30);
  EXPECT_EQ(chooser->itemText(0), "(Create New Cue)");
  EXPECT_EQ(chooser->itemText(1), "#100. Cue 0");
  EXPECT_EQ(chooser->itemText(2), "#101. Cue 1");
  EXPECT_EQ(chooser->itemText(3), "#110. Cue 10");  // by name
  EXPECT_EQ(window->GetNameField()->text(), "Cue 17");

  window->SelectedCueChanged(3);
  ASSERT_EQ(window->GetCurrentCueId(), 110);
  // A later batch that removes a cue before the current one and adds two keeps the choice.
  window->NodeUpdatesBegin();
  window->NodeDataUpdated("default/cues/101", MessageRef());
  window->NodeDataUpdated("default/cues/200", CueNode("Cue 17"));
  window->NodeDataUpdated("default/cues/201", CueNode("Aardvark"));
  window->NodeUpdatesDone();
  ASSERT_EQ(chooser->count(), 31);
  EXPECT_EQ(chooser->itemText(1), "#201. Aardvark");
  EXPECT_EQ(window->GetCurrentCueId(), 110);
  EXPECT_EQ(chooser->currentText(), "#110. Cue 10");
  EXPECT_EQ(window->GetNameField()->text(), "Cue 10");
  // Deleted in a batch, the current cue gives way to the new-cue entry and a free name.
  window->NodeUpdatesBegin();
  window->NodeDataUpdated("default/cues/110", MessageRef());
  window->NodeUpdatesDone();
  EXPECT_EQ(window->GetCurrentCueId(), -1);
  EXPECT_EQ(chooser->currentIndex(), 0);
  EXPECT_EQ(window->GetNameField()->text(), "Cue 1");
}

// The cue server gives a new cue the lowest free id and names an unnamed one "Cue <id>":
// the offered name is the coming cue's, never one that reads as an existing cue's id.
TEST_F(CaptureWindowStateTest, TheOfferedNameIsThatOfTheCueToCome) {
  struct Row {
    const char* name;
    std::vector<std::pair<int32_t, std::string>> cues;
    const char* offered;
  };
  const Row rows[] = {
      {"NamedCuesFromZero", {{0, "Intro"}, {1, "Verse"}, {2, "Outro"}}, "Cue 3"},
      {"FirstFreeIdInAGap", {{0, "Intro"}, {2, "Outro"}}, "Cue 1"},
      {"NameOfTheNextIdIsTaken", {{0, "Intro"}, {7, "Cue 1"}}, "Cue 2"},
      {"NumberedCuesOfOtherIds", {{100, "Cue 0"}, {101, "Cue 1"}}, "Cue 2"},
      {"NoCues", {}, "Cue 0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<CaptureWindow> window = NewWindow();
    window->NodeUpdatesBegin();
    for (const auto& [id, name] : row.cues) {
      window->NodeDataUpdated(String(("default/cues/" + std::to_string(id)).c_str()), CueNode(name));
    }
    window->NodeUpdatesDone();
    EXPECT_EQ(window->GetNameField()->text(), row.offered);
  }
  // The offer follows cues made elsewhere; a name the operator typed stays.
  std::unique_ptr<CaptureWindow> window = NewWindow();
  window->NodeUpdatesBegin();
  window->NodeDataUpdated("default/cues/0", CueNode("Intro"));
  window->NodeUpdatesDone();
  ASSERT_EQ(window->GetNameField()->text(), "Cue 1");
  window->NodeUpdatesBegin();
  window->NodeDataUpdated("default/cues/1", CueNode("Verse"));
  window->NodeUpdatesDone();
  EXPECT_EQ(window->GetNameField()->text(), "Cue 2");
  window->GetNameField()->setText("Chorus");
  window->CueNameChanged("Chorus");
  window->NodeUpdatesBegin();
  window->NodeDataUpdated("default/cues/2", CueNode("Outro"));
  window->NodeUpdatesDone();
  EXPECT_EQ(window->GetNameField()->text(), "Chorus");
}

MessageRef ConsoleSetup(std::initializer_list<int32_t> states) {
  MessageRef setup = GetMessageFromPool(MakeTypeCode("Crex"));
  for (int32_t state : states) EXPECT_EQ(setup->AppendInt32("capstates", state), 0);
  return setup;
}

MessageRef TypeSelection(int8_t action, std::initializer_list<const char*> patterns) {
  MessageRef setup = GetMessageFromPool(MakeTypeCode("Crex"));
  EXPECT_EQ(setup->AppendInt8("selaction", action), 0);
  for (const char* pattern : patterns) EXPECT_EQ(setup->AppendString("seltypes", pattern), 0);
  return setup;
}

// The channel-selects toggle names the rule by which a capture combines the console's
// selects with the index sets, from the toggle and from a console's settings alike.
TEST_F(CaptureWindowStateTest, ChannelSelectsToggleNamesTheIndexSetRuleInForce) {
  std::unique_ptr<CaptureWindow> window = NewWindow();
  QToolButton* toggle = window->GetUseChannelSelectsButton();
  const auto tip = [&] {
    QCoreApplication::processEvents();
    return toggle->toolTip().toStdString();
  };
  EXPECT_EQ(tip(), "Disabled");
  toggle->click();
  EXPECT_EQ(tip(), "Intersection with Index Sets");
  window->MessageReceivedFromHost(ConsoleSetup({-1, -1, -1, -1, -1, 0}));
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(tip(), "Disabled");
}

TEST_F(CaptureWindowStateTest, ConsoleSettingsApplyAtOnceAndSkipValuesOutOfRange) {
  std::unique_ptr<CaptureWindow> window = NewWindow();
  window->NodeDataUpdated("default/cuelists/7", CueListNode("Main"));
  // action 2 | unknown list | AutoHide | Persistent | player past the players | Use Channel Selects |
  // not Isolated | rule 7 of 4 | value rule 2 | no sharing | an eleventh value
  MessageRef setup = ConsoleSetup({2, 99, 1, 1, 5, 1, 0, 7, 2, 0, 1});
  window->MessageReceivedFromHost(setup);
  EXPECT_EQ(window->GetActionList()->currentIndex(), 2);
  EXPECT_FALSE(window->GetAddToCueListBox()->isChecked());
  EXPECT_EQ(window->GetSelectedCueListId(), 7);
  EXPECT_TRUE(window->GetAutoHideBox()->isChecked());
  EXPECT_TRUE(window->GetPersistentSelectBox()->isChecked());
  EXPECT_EQ(window->GetPlayerSpinBox()->value(), 1);
  EXPECT_TRUE(window->GetUseChannelSelectsButton()->isChecked());
  EXPECT_EQ(window->GetControlPointRuleList()->currentIndex(), 0);
  EXPECT_EQ(window->GetValueRuleList()->currentIndex(), 2);
  EXPECT_FALSE(window->GetShareSubcuesButton()->isChecked());
  // The settings are taken out; what is left waits for the tables.
  EXPECT_FALSE(setup->HasField("capstates"));
  EXPECT_EQ(window->GetNumHeldHostMessages(), 1u);

  // 3: a new cue into the chosen list; negative values leave the rest alone.
  window->MessageReceivedFromHost(ConsoleSetup({3, -1, 0}));
  EXPECT_EQ(window->GetActionList()->currentIndex(), 0);
  EXPECT_TRUE(window->GetAddToCueListBox()->isChecked());
  EXPECT_FALSE(window->GetAutoHideBox()->isChecked());
  EXPECT_TRUE(window->GetPersistentSelectBox()->isChecked());
}

TEST_F(CaptureWindowStateTest, ConsoleTypeSelectionsWaitForTheTablesAndFollowTheirAction) {
  std::unique_ptr<CaptureWindow> window = NewWindow();
  AddTypes(*window);
  window->MessageReceivedFromHost(TypeSelection(0, {"Input*"}));
  EXPECT_FALSE(Box(*window, 1)->isChecked());  // held until the tables are in
  window->PingReplyReceived("tables_dldone");
  EXPECT_TRUE(Box(*window, 1)->isChecked());
  EXPECT_TRUE(Box(*window, 2)->isChecked());
  EXPECT_FALSE(Box(*window, 3)->isChecked());

  Box(*window, 4)->setEnabled(false);
  window->MessageReceivedFromHost(TypeSelection(1, {"Aux*"}));  // adds, but never a disabled box
  EXPECT_TRUE(Box(*window, 1)->isChecked());
  EXPECT_TRUE(Box(*window, 3)->isChecked());
  EXPECT_FALSE(Box(*window, 4)->isChecked());

  Box(*window, 4)->setChecked(true);
  window->MessageReceivedFromHost(TypeSelection(2, {"*"}));  // removes every one, disabled ones included
  for (int32_t id : {1, 2, 3, 4}) EXPECT_FALSE(Box(*window, id)->isChecked()) << id;

  window->MessageReceivedFromHost(TypeSelection(3, {"*"}));  // no such action: ignored
  window->MessageReceivedFromHost(TypeSelection(0, {std::string(1025, '*').c_str(), "Input Levels"}));
  EXPECT_FALSE(Box(*window, 2)->isChecked());  // the over-long pattern is refused, the other applies
  EXPECT_TRUE(Box(*window, 1)->isChecked());
}

TEST_F(CaptureWindowStateTest, ASetupFromAnotherWindowChoosesItsCueActionAndList) {
  std::unique_ptr<CaptureWindow> window = NewWindow();
  window->PingReplyReceived("tables_dldone");
  window->NodeDataUpdated("default/cuelists/3", CueListNode("Alt"));
  window->GetTabWidget()->setCurrentIndex(2);
  MessageRef f4 = GetMessageFromPool(MakeTypeCode("Cp00"));
  ASSERT_EQ(f4->AppendBool("atcl", true), 0);
  ASSERT_EQ(f4->AppendInt32("cuelistid", 9), 0);  // not yet known: chosen when it arrives
  ASSERT_EQ(f4->AppendInt32("cueid", -1), 0);
  ASSERT_EQ(f4->AppendInt32("daction", 0), 0);
  window->MessageReceivedFromHost(f4);
  EXPECT_EQ(window->GetTabWidget()->currentIndex(), 0);
  EXPECT_TRUE(window->GetAddToCueListBox()->isChecked());
  EXPECT_EQ(window->GetCurrentCueId(), -1);
  window->NodeDataUpdated("default/cuelists/9", CueListNode("Nine"));
  EXPECT_EQ(window->GetSelectedCueListId(), 9);

  // F1 without a current cue asks the mixer for the player's cue and takes the answer.
  MessageRef f1 = GetMessageFromPool(MakeTypeCode("Cp00"));
  ASSERT_EQ(f1->AppendInt32("cueid", -2), 0);
  ASSERT_EQ(f1->AppendInt32("daction", 2), 0);
  ASSERT_EQ(f1->AppendInt32("playerid", 0), 0);
  window->MessageReceivedFromHost(f1);
  EXPECT_EQ(window->GetActionList()->currentIndex(), 2);
  EXPECT_EQ(std::string(window->GetPendingCurrentCueKey().Cstr()), "ccri_0\n");
  const ControlPointAddressSetRef addresses(NewObject<SingleAddressSet>(
      ControlPointAddress(component::kAutomation, component::kActive, component::kCue, component::kID, 0)));
  const ControlPointValueSetRef values(NewObject<SingleValueSet>(ControlPointValue(int32_t(12))));
  window->KeyedValuesReceived(String("ccri_0\n"), addresses, values);
  EXPECT_EQ(window->GetAwaitedCueId(), 12);  // not yet known: chosen when it arrives
  EXPECT_EQ(window->GetPendingCurrentCueKey().Length(), 0u);
  window->NodeDataUpdated("default/cues/12", CueNode("Twelve"));
  EXPECT_EQ(window->GetCurrentCueId(), 12);

  // A setup's "daction" outside the actions leaves the action alone.
  MessageRef odd = GetMessageFromPool(MakeTypeCode("Cp00"));
  ASSERT_EQ(odd->AppendInt32("daction", 3), 0);
  window->MessageReceivedFromHost(odd);
  EXPECT_EQ(window->GetActionList()->currentIndex(), 2);
}

}  // namespace
}  // namespace msgkit
