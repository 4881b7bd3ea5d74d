// CaptureWindowStateTest.cpp — the capture window's settings through a window-state save and load, and a project that arrives in one batch.
#include "windows/cues/CaptureWindow.h"

#include "db/OrvCue.h"
#include "db/OrvCueList.h"
#include "db/OrvSubcueTypeHeader.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/WindowTypes.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "windows/cues/SubcueCategory.h"

#include <QAction>
#include <QCheckBox>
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

}  // namespace
}  // namespace msgkit
