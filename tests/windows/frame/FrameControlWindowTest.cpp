// FrameControlWindowTest.cpp — the frame control window: the one node it serves its editor, its stored data and window state.
#include "windows/frame/FrameControlWindow.h"

#include "db/SysexEntry.h"
#include "db/SysexSubcueData.h"
#include "editors/OrvSubcueEditor.h"
#include "editors/SubcueEditorWidget.h"
#include "editors/SysexSubcueEditor.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/SettingsStore.h"
#include "qtsupport/WindowTypes.h"
#include "windows/SettingsWriteCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

constexpr uint32_t kFrameControlType = MakeTypeCode("ovwL");

/// Externals data with one entry per command name, as a saved subcue holds it.
MessageRef ExternalsData(const std::vector<const char*>& commands) {
  SysexSubcueData data;
  for (const char* command : commands) {
    SysexEntryRef entry(new SysexEntry);
    entry->SetType("Frame");
    entry->SetCommand(command);
    EXPECT_EQ(data.GetEntries().AppendItem(entry), 0);
  }
  MessageRef archive = GetMessageFromPool(0);
  EXPECT_EQ(data.SaveToMessage(*archive), 0);
  archive->what = kSubcueKindExternals;
  return archive;
}

/// A subscriber that is not the editor host: records every node it is told about.
class RecordingSubscriber : public IAutomationSubscriber {
 public:
  void NodeDataUpdated(const String& path, const MessageRef& data) override {
    (void)data;
    paths.emplace_back(path.Cstr());
  }
  std::vector<std::string> paths;
};

class FrameControlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    window_ = std::make_unique<FrameControlWindow>(Queue<String>(), kAllWindowTypesAllowed);
  }
  /// A state of no server, so that the window stays offline.
  void Restore(const MessageRef& data) {
    Message state(kFrameControlType);
    ASSERT_EQ(state.AppendString("server", ""), 0);
    if (data) ASSERT_EQ(state.AppendMessage("fcw_scd", data), 0);
    uint32_t mode = 0;
    ASSERT_EQ(window_->RestoreState(state, mode), 0);
  }
  SysexSubcueEditor* Editor() const {
    return dynamic_cast<SysexSubcueEditor*>(window_->GetEditorHost()->GetCurrentEditor());
  }
  /// The commands of the entries the editor lists; "<no editor>" when none is up.
  std::vector<std::string> ShownCommands() const {
    SysexSubcueEditor* editor = Editor();
    if (editor == nullptr) return {"<no editor>"};
    Message data;
    EXPECT_EQ(editor->GetSubcueData(data), 0);
    SysexSubcueData entries;
    (void)entries.SetFromMessage(data);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < entries.GetEntries().GetNumItems(); ++i) {
      out.emplace_back(entries.GetEntries()[i]->GetCommand().Cstr());
    }
    return out;
  }

  std::unique_ptr<FrameControlWindow> window_;
};

TEST_F(FrameControlWindowTest, IsTypeOvwLOfItsSizeSubscribedToItsDataAndEmptyUntilRestored) {
  EXPECT_EQ(window_->GetWindowType(), kFrameControlType);
  QSize size;
  window_->GetDefaultSize(size);
  EXPECT_EQ(size, QSize(650, 650));
  ASSERT_NE(window_->GetEditorHost(), nullptr);
  EXPECT_TRUE(window_->GetClientArea()->isAncestorOf(window_->GetEditorHost()));
  // The host asked for its header (refused) and its data (served) when it took subcue 0.
  EXPECT_EQ(window_->GetEditorHost()->GetSubcueID(), 0);
  EXPECT_EQ(window_->GetSubscriptionCount(), 1u);
  EXPECT_FALSE(window_->GetStoredData());
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_TRUE(window_->GetDataGateway().IsConnected());
}

TEST_F(FrameControlWindowTest, NewWindowShowsAnEmptyEditableExternalsSubcue) {
  Restore(MessageRef());
  ASSERT_TRUE(window_->GetStoredData());
  EXPECT_EQ(window_->GetStoredData()->what, kSubcueKindExternals);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(ShownCommands(), std::vector<std::string>{});
  // The window's gateway counts as connected, so the operator may edit at once.
  EXPECT_FALSE(Editor()->IsReadOnly());
}

TEST_F(FrameControlWindowTest, ServesOnlyTheDataPathAndOnlyToTheEditorHost) {
  Restore(ExternalsData({"Before"}));
  ASSERT_EQ(ShownCommands(), std::vector<std::string>{"Before"});
  RecordingSubscriber other;
  struct Row {
    const char* name;
    bool byHost;
    const char* path;
    bool quiet;
    int32_t result;
    uint32_t countAfter;
    const char* shownAfter;  // the host's entry once the stored data became "After"
  };
  // Each row starts from one open subscription of the host and "Before" on screen.
  const Row rows[] = {
      {"another subscriber on the data path", false, kFrameControlDataPath, false, -1, 1, "Before"},
      {"the host on its header path", true, "default/subcues/0", false, -1, 1, "Before"},
      {"the host on another subcue's data", true, "default/subcues/1/scd", false, -1, 1, "Before"},
      {"the host on a path below the data", true, "default/subcues/0/scd/x", false, -1, 1, "Before"},
      {"the host quietly on the data path: counted, nothing delivered", true, kFrameControlDataPath, true, 0, 2,
       "Before"},
      {"the host on the data path: counted and delivered", true, kFrameControlDataPath, false, 0, 2, "After"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    window_ = std::make_unique<FrameControlWindow>(Queue<String>(), kAllWindowTypesAllowed);
    Restore(ExternalsData({"Before"}));
    FrameControlDataGateway& gateway = window_->GetDataGateway();
    // Stored without a delivery, as an edit by the host itself is.
    ASSERT_EQ(gateway.SetNodeData(String(kFrameControlDataPath), ExternalsData({"After"}), 0, nullptr, nullptr), 0);
    IAutomationSubscriber* subscriber = row.byHost ? static_cast<IAutomationSubscriber*>(window_->GetEditorHost())
                                                   : static_cast<IAutomationSubscriber*>(&other);
    EXPECT_EQ(gateway.SubscribeToNodes(String(row.path), ConstQueryFilterRef(), subscriber, row.quiet), row.result);
    EXPECT_EQ(window_->GetSubscriptionCount(), row.countAfter);
    EXPECT_EQ(ShownCommands(), std::vector<std::string>{row.shownAfter});
  }
  EXPECT_TRUE(other.paths.empty());
}

TEST_F(FrameControlWindowTest, AnswersEveryOtherRequestWithFailureAndChangesNothing) {
  Restore(ExternalsData({"Kept"}));
  const MessageRef kept = window_->GetStoredData();
  FrameControlDataGateway& gateway = window_->GetDataGateway();
  IAutomationSubscriber* host = window_->GetEditorHost();
  EXPECT_EQ(gateway.SetNodeData(String("default/subcues/1/scd"), ExternalsData({"Other"}), 0, nullptr, nullptr), -1);
  EXPECT_EQ(gateway.SetNodeData(String("default/config"), ExternalsData({"Other"}), 0, nullptr, nullptr), -1);
  EXPECT_EQ(gateway.RequestNodeData(String(kFrameControlDataPath), ConstQueryFilterRef()), -1);
  EXPECT_EQ(gateway.SendMessageToServer(GetMessageFromPool(MakeTypeCode("Cue^")), host), -1);
  EXPECT_EQ(gateway.UnsubscribeFromAllNodes(host), -1);
  EXPECT_EQ(window_->GetStoredData().GetItem(), kept.GetItem());
  EXPECT_EQ(ShownCommands(), std::vector<std::string>{"Kept"});

  // Unsubscribing always answers -1; only the host's own, open subscription counts down.
  RecordingSubscriber other;
  struct Row {
    const char* name;
    IAutomationSubscriber* subscriber;
    const char* path;
    uint32_t countAfter;
  };
  const Row rows[] = {
      {"another subscriber", &other, kFrameControlDataPath, 1},
      {"another path", host, "default/subcues/0", 1},
      {"the host's subscription", host, kFrameControlDataPath, 0},
      {"none left to close", host, kFrameControlDataPath, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(gateway.UnsubscribeFromNodes(String(row.path), ConstQueryFilterRef(), row.subscriber), -1);
    EXPECT_EQ(window_->GetSubscriptionCount(), row.countAfter);
  }
}

TEST_F(FrameControlWindowTest, RestoringOtherDataWhileSubscribedShowsItAtOnce) {
  Restore(ExternalsData({"First"}));
  EXPECT_EQ(ShownCommands(), std::vector<std::string>{"First"});
  Restore(ExternalsData({"Second", "Third"}));
  EXPECT_EQ(ShownCommands(), (std::vector<std::string>{"Second", "Third"}));
  // With the host's subscription closed the data is stored but not shown.
  ASSERT_EQ(window_->GetDataGateway().UnsubscribeFromNodes(String(kFrameControlDataPath), ConstQueryFilterRef(),
                                                           window_->GetEditorHost()),
            -1);
  Restore(ExternalsData({"Unseen"}));
  EXPECT_EQ(ShownCommands(), (std::vector<std::string>{"Second", "Third"}));
}

TEST_F(FrameControlWindowTest, SavedStateHoldsTheEditorStateAndTheDataAndRestoresIntoANewWindow) {
  Message bare(kFrameControlType);
  ASSERT_EQ(window_->SaveState(bare), 0);  // before any restore
  EXPECT_TRUE(bare.HasField("editorstate", kMessageTypeCode));
  EXPECT_FALSE(bare.HasField("fcw_scd"));  // no data before a restore or an edit

  Restore(ExternalsData({"Fire", "Reset"}));
  Message saved(kFrameControlType);
  ASSERT_EQ(window_->SaveState(saved), 0);
  MessageRef editorState;
  ASSERT_EQ(saved.ReadMessage("editorstate", editorState), 0);
  EXPECT_TRUE(editorState->HasField("editorgui_1", kMessageTypeCode));
  MessageRef data;
  ASSERT_EQ(saved.ReadMessage("fcw_scd", data), 0);
  SysexSubcueData decoded;
  (void)decoded.SetFromMessage(*data);
  ASSERT_EQ(decoded.GetEntries().GetNumItems(), 2u);
  EXPECT_STREQ(decoded.GetEntries()[1]->GetCommand().Cstr(), "Reset");

  auto second = std::make_unique<FrameControlWindow>(Queue<String>(), kAllWindowTypesAllowed);
  uint32_t mode = 0;
  ASSERT_EQ(second->RestoreState(saved, mode), 0);
  window_ = std::move(second);
  EXPECT_EQ(ShownCommands(), (std::vector<std::string>{"Fire", "Reset"}));
}

TEST_F(FrameControlWindowTest, TwoEditsWithinASecondStoreTheWindowStateOnce) {
  Restore(MessageRef());
  ASSERT_NE(Editor(), nullptr);
  const std::string key = "wintype_" + std::to_string(kFrameControlType);
  msgkit_test::SettingsWriteCounter writes(key);
  ASSERT_TRUE(writes.Ok());
  Editor()->AddNewItem();
  Editor()->AddNewItem();
  // Each edit reached the window (as the compressed form the host uploads) ...
  ASSERT_TRUE(window_->GetStoredData());
  EXPECT_EQ(ShownCommands().size(), 2u);
  EXPECT_EQ(writes.Count(), 0);  // ... and nothing is written until the window has been quiet
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return writes.Count() >= 1; }));
  EXPECT_EQ(writes.Count(), 1);
  Message stored;
  ASSERT_EQ(LoadMessageFromRegistry(key.c_str(), stored), 0);
  MessageRef data;
  ASSERT_EQ(stored.ReadMessage("fcw_scd", data), 0);
  // The stored form is the second edit's: restored into a new window it shows both entries.
  auto second = std::make_unique<FrameControlWindow>(Queue<String>(), kAllWindowTypesAllowed);
  uint32_t mode = 0;
  ASSERT_EQ(second->RestoreState(stored, mode), 0);
  window_ = std::move(second);
  EXPECT_EQ(ShownCommands().size(), 2u);
}

}  // namespace
}  // namespace msgkit
