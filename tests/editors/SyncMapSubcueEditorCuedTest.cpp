// SyncMapSubcueEditorCuedTest.cpp — the sync-map editor in the host on the real cue server: map and trajectory names from the project, a menu choice and a group change stored as subcue edits.
#include "editors/SubcueEditorWidget.h"

#include "cued/CueServerProcessSupport.h"
#include "db/OrvPanoscape.h"
#include "db/OrvTrajectory.h"
#include "db/SyncMapData.h"
#include "editors/EditorTestSupport.h"
#include "editors/SubcueDropHandling.h"
#include "editors/SyncMapSubcueEditor.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvLineEdit.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

const std::string kSyncMapObserver = std::string(SONAVO_SOURCE_DIR) + "/tests/editors/project_observer.py";

// Fixture that connects an automation gateway chain to a real cue server without any window. Edits
// travel from the editor through the host and chain to the server, and are checked in two places:
// in the data the host holds after the server's reply, and in the project as a separate observer
// process reads it.
class SyncMapEditorCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    StartAll();
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
  }
  // Starts a new observer on each poll, as one run shows only one moment. After a timeout the last
  // output is returned even though it does not match, so callers search it again and can print it
  // on failure.
  std::string ObserveUntil(const std::string& pattern) {
    std::string seen;
    const std::regex re(pattern);
    (void)WaitUntilTrue([&] {
      msgkit_test::PythonPeer peer(kSyncMapObserver, "show", cuePort_);
      if (!peer.Started() || !peer.WaitForLine("DONE")) return false;
      (void)peer.Finish();
      seen = peer.Output();
      return std::regex_search(seen, re);
    });
    return seen;
  }
  /// The sync map the host holds now, as the cue server sent it back.
  SyncMapData HeldSyncMap(const SubcueEditorWidget& host) {
    // Stays at its defaults when nothing is held or the data can't be inflated. Callers poll, so
    // an early call just counts as not ready yet.
    SyncMapData data;
    const MessageRef held = host.GetSubcueData();
    if (!held) return data;
    // The held Message may be compressed or plain, and both forms must be readable here.
    const MessageRef plain = held->HasField("_zlib") ? edtest::InflateZlibField(*held) : held;
    if (plain) (void)data.SetFromMessage(*plain);
    return data;
  }

  // The order matters: the chain points to the transmitter, which refers to the connection.
  // Members are destroyed in reverse, so each one outlives its user.
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
};

TEST_F(SyncMapEditorCuedTest, NamesComeFromTheProjectAndEditsAreStored) {
  MessageRef map = ObtainMessageFromPool(0);
  OrvPanoscape panoscape;
  panoscape.SetName("Hall");
  ASSERT_EQ(panoscape.SaveToMessage(*map), 0);
  MessageRef trajectory = ObtainMessageFromPool(0);
  OrvTrajectory path;
  path.SetName("Circle");
  ASSERT_EQ(path.SaveToMessage(*trajectory), 0);
  chain_.BeginBatch("Make map");
  // A path ending in a slash lets the server choose the node number. The test learns the IDs later
  // from the editor's menus.
  ASSERT_EQ(chain_.SetNodeData("default/maps/", map, 0, nullptr, nullptr), 0);
  ASSERT_EQ(chain_.SetNodeData("default/traj/", trajectory, 0, nullptr, nullptr), 0);
  (void)chain_.EndBatch();

  SyncMapData data;
  data.SetGroup(3);
  SyncMapEntry entry;
  entry.SetMap(0, 4000);  // no such map yet
  ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
  MessageRef subcueData = ObtainMessageFromPool(2);
  ASSERT_EQ(data.SaveToMessage(*subcueData), 0);
  // Set after the save so that the data has type 2 whatever SaveToMessage left there. The observer
  // pattern below looks for that type.
  subcueData->what = 2;
  ASSERT_EQ(UploadNewCueWithSubcue(chain_, "Create SyncMap Subcue", "", "Paths", CompressMessage(subcueData, 6, true),
                                   -1, -1, false),
            0);
  const std::string made = ObserveUntil("default/subcues/\\d+/scd 2 ");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(made, m, std::regex("default/subcues/(\\d+)/scd"))) << made;
  const int32_t subcue = std::stoi(m[1]);

  // There is no mixer gateway here, so the editor has to become editable from the automation side
  // alone.
  SubcueEditorWidget host(5, &chain_, nullptr, nullptr);
  host.SetSubcueID(subcue, -1, -1);
  SyncMapSubcueEditor* editor = nullptr;
  // The header, data and access state arrive from the server over time. The cast gives null until
  // the sync-map editor is shown, so it is repeated on each poll.
  ASSERT_TRUE(WaitUntilTrue([&] {
    editor = dynamic_cast<SyncMapSubcueEditor*>(host.GetCurrentEditor());
    return editor != nullptr && !editor->IsReadOnly() && editor->GetRows().size() == 1;
  })) << cued_->Output();
  int32_t mapID = -1;
  int32_t trajectoryID = -1;
  // Names arrive separately from the subcue's own data. Menu texts have the form "number. name",
  // so the match is on the ending while the number is still unknown.
  ASSERT_TRUE(WaitUntilTrue([&] {
    for (const auto& item : editor->GetMenuItems(int(SyncMapColumn::kMapA), 0)) {
      if (item.text.endsWith(". Hall")) mapID = item.id;
    }
    for (const auto& item : editor->GetMenuItems(int(SyncMapColumn::kTrajectory), 0)) {
      if (item.text.endsWith(". Circle")) trajectoryID = item.id;
    }
    return mapID >= 0 && trajectoryID >= 0;
  })) << "the project's map and trajectory names arrive";

  editor->ContextMenuItemChosen(int(SyncMapColumn::kMapA), 0, mapID);
  // The row shows the choice at once, before the server has answered.
  EXPECT_EQ(editor->GetRows()[0]->text(int(SyncMapColumn::kMapA)), QString::number(mapID) + ". Hall");
  // The entry began with map 4000, so seeing mapID here means the edit was stored and sent back.
  // The count is tested first because an empty result has no entry 0.
  ASSERT_TRUE(WaitUntilTrue([&] { return HeldSyncMap(host).GetEntries().GetNumItems() == 1 &&
                                         HeldSyncMap(host).GetEntries()[0].GetMap(0) == mapID; }))
      << "the cue server sends the chosen map back";
  // 20000 is above the group limit and must be stored as 16383. EmitDataChanged then sends the
  // edit, which the observer should list as a "Modify Subcue" undo step.
  editor->GetGroupBox()->setText("20000");
  editor->EmitDataChanged();
  const std::string edited = ObserveUntil("subcues/" + std::to_string(subcue) + "/scd 2 \\(zlib\\) .*smd_group=16383");
  EXPECT_TRUE(std::regex_search(edited, std::regex("undo: Modify Subcue"))) << edited;
}

}  // namespace
}  // namespace msgkit
