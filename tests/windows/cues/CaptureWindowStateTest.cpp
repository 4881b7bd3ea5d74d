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
