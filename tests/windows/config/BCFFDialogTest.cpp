// BCFFDialogTest.cpp — the auto-start dialog: showing the "bootscript" node, normalising its
// fields, and saving it with the flash command of the chosen start.
#include "windows/config/BCFFDialog.h"

#include "automation/AutomationTestSupport.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Keeps the data of every node set as well as the call texts.
class BootGateway : public autotest::RecordingAutomationGateway {
 public:
  std::vector<MessageRef> setData;
  [[nodiscard]] int32_t SetNodeData(const String& path, const MessageRef& data, uint32_t flags, const char* position,
                                    const char* ownerKey) override {
    setData.push_back(data);
    return RecordingAutomationGateway::SetNodeData(path, data, flags, position, ownerKey);
  }
  std::vector<std::string> SentCodes() const {
    std::vector<std::string> codes;
    for (const MessageRef& m : messages) {
      codes.push_back({char(m->what >> 24), char(m->what >> 16), char(m->what >> 8), char(m->what)});
    }
    return codes;
  }
};

// Types the text and finishes the edit as the operator would.
void TypeInto(OrvLineEdit* field, const QString& text) {
  field->setText(text);
  field->setModified(true);
  field->TextUpdatedAux();
}

class BCFFDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  BootGateway gateway_;
};

TEST_F(BCFFDialogTest, SubscribesToTheBootInstructionsAndSavesOnlyWhileConnected) {
  gateway_.connected = false;
  BCFFDialog dialog(&gateway_);
  EXPECT_NE(std::find(gateway_.calls.begin(), gateway_.calls.end(), "Subscribe bootscript -"), gateway_.calls.end());
  EXPECT_FALSE(dialog.GetSaveButton()->isEnabled());
  gateway_.SetConnected(true);
  EXPECT_TRUE(dialog.GetSaveButton()->isEnabled());
  gateway_.SetConnected(false);
  EXPECT_FALSE(dialog.GetSaveButton()->isEnabled());
}

TEST_F(BCFFDialogTest, ShowsTheNodeWithItsValuesBoundedAndDefaultsForMissingFields) {
  struct Case {
    const char* name;
    std::optional<int32_t> action, delay, cue, cueList;
    int item;
    const char* delayText;
    const char* cueText;
    const char* cueListText;
    bool fieldsEnabled;
    bool autoStartEnabled;
  };
  const Case cases[] = {
      {"empty node", {}, {}, {}, {}, 0, "30", "(None)", "(None)", true, false},
      {"special start", 2, 10, 4, 0, 1, "10", "4", "0", true, true},
      {"unknown action", 7, 10, 4, 3, 2, "10", "4", "3", false, false},
      {"no auto start", 1, 10, 4, 3, 2, "10", "4", "3", false, false},
      {"negative delay", 0, -5, -3, 12, 0, "0", "(None)", "12", true, true},
      {"cue list below none", 0, 0, -1, -9, 0, "0", "(None)", "(None)", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BCFFDialog dialog(&gateway_);
    const MessageRef node = GetMessageFromPool();
    if (c.action) ASSERT_EQ(node->AppendInt32("action", *c.action), 0);
    if (c.delay) ASSERT_EQ(node->AppendInt32("startupdelay", *c.delay), 0);
    if (c.cue) ASSERT_EQ(node->AppendInt32("startupcue", *c.cue), 0);
    if (c.cueList) ASSERT_EQ(node->AppendInt32("startupcuelist", *c.cueList), 0);
    dialog.NodeDataUpdated("bootscript", node);
    EXPECT_EQ(dialog.GetStartBox()->currentIndex(), c.item);
    EXPECT_EQ(dialog.GetDelayField()->text().toStdString(), c.delayText);
    EXPECT_EQ(dialog.GetCueField()->text().toStdString(), c.cueText);
    EXPECT_EQ(dialog.GetCueListField()->text().toStdString(), c.cueListText);
    EXPECT_EQ(dialog.GetMessageField()->text().toStdString(), "");
    EXPECT_FALSE(dialog.GetAutoStartBox()->isChecked());
    EXPECT_EQ(dialog.GetCueField()->isEnabled(), c.fieldsEnabled);
    EXPECT_EQ(dialog.GetMessageField()->isEnabled(), c.fieldsEnabled);
    EXPECT_EQ(dialog.GetAutoStartBox()->isEnabled(), c.autoStartEnabled);
  }
}

TEST_F(BCFFDialogTest, IgnoresOtherNodesAndRemovals) {
  BCFFDialog dialog(&gateway_);
  const MessageRef node = GetMessageFromPool();
  ASSERT_EQ(node->AppendInt32("action", 1), 0);
  dialog.NodeDataUpdated("bootscripts", node);
  dialog.NodeDataUpdated("bootscript", MessageRef());
  EXPECT_EQ(dialog.GetStartBox()->currentIndex(), 0);
  EXPECT_EQ(dialog.GetDelayField()->text(), "30");
  EXPECT_EQ(dialog.GetMessageField()->text(), "Zeb-9 BOOT SCRIPT COMPLETED");
}

TEST_F(BCFFDialogTest, FinishedEditsAreNormalised) {
  struct Case {
    OrvLineEdit* (BCFFDialog::*field)() const;
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {&BCFFDialog::GetCueField, "abc", "0"},      {&BCFFDialog::GetCueField, "", "(None)"},
      {&BCFFDialog::GetCueField, " 17x", "17"},    {&BCFFDialog::GetCueListField, "(x", "(None)"},
      {&BCFFDialog::GetDelayField, "-4", "0"},     {&BCFFDialog::GetDelayField, "", "0"},
      {&BCFFDialog::GetDelayField, "45", "45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    BCFFDialog dialog(&gateway_);
    OrvLineEdit* field = (dialog.*c.field)();
    TypeInto(field, c.typed);
    EXPECT_EQ(field->text().toStdString(), c.shown);
  }
}

TEST_F(BCFFDialogTest, SaveWritesTheNodeThenTheChoicesFlashCommand) {
  struct Case {
    int item;
    int32_t action;
    std::vector<std::string> sent;
  };
  const Case cases[] = {{0, 0, {"Cue]"}}, {1, 2, {"Cueg"}}, {2, 1, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    BCFFDialog dialog(&gateway_);
    gateway_.Clear();
    gateway_.setData.clear();
    dialog.GetStartBox()->setCurrentIndex(c.item);
    TypeInto(dialog.GetCueField(), "");
    TypeInto(dialog.GetCueListField(), "5");
    dialog.GetAutoStartBox()->setChecked(true);
    dialog.GetMessageField()->setText(QString::fromUtf8("Bühne bereit"));
    dialog.GetSaveButton()->click();
    ASSERT_EQ(gateway_.setData.size(), 1u);
    EXPECT_EQ(gateway_.calls.front(), "Set bootscript flags=0 pos=- owner=-");
    const Message& node = *gateway_.setData[0];
    int32_t action = -9, delay = -9, cue = -9, cueList = -9;
    bool autoStart = false;
    String text;
    EXPECT_EQ(node.what, 0u);
    ASSERT_EQ(node.ReadInt32("action", action), 0);
    ASSERT_EQ(node.ReadInt32("startupdelay", delay), 0);
    ASSERT_EQ(node.ReadInt32("startupcue", cue), 0);
    ASSERT_EQ(node.ReadInt32("startupcuelist", cueList), 0);
    ASSERT_EQ(node.ReadBool("autostartcuelist", autoStart), 0);
    ASSERT_EQ(node.ReadString("completionmessage", text), 0);
    EXPECT_EQ(action, c.action);
    EXPECT_EQ(delay, 30);
    EXPECT_EQ(cue, -1);
    EXPECT_EQ(cueList, 5);
    EXPECT_TRUE(autoStart);
    EXPECT_STREQ(text.Cstr(), "Bühne bereit");
    EXPECT_EQ(gateway_.SentCodes(), c.sent);
  }
}

TEST_F(BCFFDialogTest, FailedNodeSetStillSendsTheFlashCommand) {
  BCFFDialog dialog(&gateway_);
  gateway_.Clear();
  gateway_.results["Set"] = -1;
  dialog.GetSaveButton()->click();
  EXPECT_EQ(gateway_.SentCodes(), std::vector<std::string>{"Cue]"});
}

}  // namespace
}  // namespace msgkit
