// CueListWindowCuedTest.cpp — the cue list window on the real cue server: a stab makes the selected entries time-code triggered.
#include "windows/cues/CueListWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "cued/CueServerProcessSupport.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvCueList.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/ServerListener.h"
#include "widgets/OrvChooserWidget.h"
#include "windows/cues/CueListEntryTableWidget.h"

#include <gtest/gtest.h>

#include <memory>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

// Runs a cue list window against a real cue server process and checks results that have to travel
// through that server. SetUp starts the processes, gives the window its ports and connection pool,
// and returns once the window reports its cue server connection. Tests seed objects through the
// window's own automation gateway, then poll the GUI until the server's updates reach the entry
// table. The mixer side is just an accepted connection, so time code is handed to the window
// directly.
class CueListWindowCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    ASSERT_EQ(home_.Create("sonavo-cuelist", "HOME"), 0);
    StartAll();
    window_ = std::make_unique<CueListWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(mixerListener_.Port(), cuePort_);
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->show();
    window_->ConnectTo("127.0.0.1");
    ASSERT_TRUE(mixerListener_.Accept());
    ASSERT_TRUE(WaitForGui([&] { return window_->IsAutomationConnected(); })) << cued_->Output();
  }
  void TearDown() override {
    // The window holds a pointer to pool_ and a live connection, so it goes first, while the pool
    // and the server still exist.
    window_.reset();
    CueServerProcessFixture::TearDown();
  }
  // Saves the object as one gateway batch and returns the SetNodeData result, or -1 if it cannot
  // be serialised. A folder path ending in a slash leaves the id to the server; a full path such
  // as default/cuelists/1 fixes it. Success does not mean the table has the object yet, so callers
  // wait for that separately.
  int32_t Create(const char* folder, const OrvDBObject& object) {
    MessageRef archive = ObtainMessageFromPool(0);
    if (object.SaveToMessage(*archive) != 0) return -1;
    IAutomationUpdateGateway& gateway = window_->GetAutomationGateway();
    gateway.BeginBatch("Seed");
    const int32_t result = gateway.SetNodeData(String(folder), archive, 0, nullptr, nullptr);
    (void)gateway.EndBatch();
    return result;
  }
  // Callers dereference the result unchecked, so wait for the row to exist first.
  const OrvCueEntry* EntryAt(int32_t row) const { return window_->GetEntryTable()->GetEntryAtRow(row); }

  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixerListener_;  // a stand-in mixer that never answers
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<CueListWindow> window_;
};

TEST_F(CueListWindowCuedTest, StabStoresTimeCodeTriggerAndFramesOfTheSelectedEntriesAndSelectsTheNextRow) {
  CueListEntryTableWidget* table = window_->GetEntryTable();
  OrvCueList list;
  list.SetName("Main");
  ASSERT_EQ(Create("default/cuelists/", list), 0);
  OrvCue cue;
  cue.SetName("Alpha");
  ASSERT_EQ(Create("default/cues/", cue), 0);
  // A fresh project: the first list and cue take id 0.
  window_->SelectCueList(0);
  ASSERT_TRUE(WaitForGui([&] { return table->GetCueListID() == 0 && table->FindCue(0) != nullptr; }));
  Hashtable<int32_t, MessageRef> items;
  MessageRef item = ObtainMessageFromPool(0);
  ASSERT_EQ(item->AppendMessage("data", ObtainMessageFromPool(MakeTypeCode("dbod"))), 0);
  ASSERT_EQ(items.PutValue(0, item), 0);
  // Each pass waits for its row before the next, because i is also the insert position: the third
  // drop at 2 needs rows 0 and 1 in place.
  for (int32_t i = 0; i < 3; ++i) {
    window_->GetAutomationGateway().BeginBatch("Drop Cues");
    table->InsertOrReorderItems(i, "default/cues/", items, false, false);
    (void)window_->GetAutomationGateway().EndBatch();
    ASSERT_TRUE(WaitForGui([&] { return table->GetNumRows() == i + 1; })) << cued_->Output();
  }

  OrvTableSelection selection;
  for (int32_t row : {0, 1}) ASSERT_EQ(selection.PutValue(table->GetRowID(row), table->FindRowItem(table->GetRowID(row))), 0);
  ASSERT_EQ(table->SelectIds(selection, false), 0);
  window_->StabTimeCode();  // the box is off: waits for a time code
  ASSERT_TRUE(window_->IsStabPending());
  // Packs 01:02:03.04 with rate 3 and the drop bit set.
  const int32_t packed = int32_t((1u << 25) | (2u << 19) | (3u << 13) | (4u << 8) | (3u << 3) | 4u);
  window_->ControlPointValueUpdated(ControlPointAddress(component::kTimeCode), ControlPointValue(packed));
  ASSERT_TRUE(WaitForGui([&] {
    return EntryAt(0)->GetTriggerMode() == 2 && EntryAt(1)->GetTriggerMode() == 2;
  })) << cued_->Output();
  // 1 * 108000 + 2 * 1800 + 3 * 30 + 4 = 111694; the rate and drop bits do not change the count.
  EXPECT_EQ(EntryAt(0)->GetTimeStampFrames(), 111694u);
  EXPECT_EQ(EntryAt(1)->GetTimeStampFrames(), 111694u);
  EXPECT_EQ(EntryAt(2)->GetTriggerMode(), 0);  // not selected: unchanged
  // Rows 0 and 1 were stabbed, so the selection moves on to row 2.
  OrvTableSelection after;
  table->GetSelectedItems(after);
  EXPECT_EQ(after.GetNumItems(), 1u);
  EXPECT_TRUE(after.ContainsKey(table->GetRowID(2)));
}

// A layout opens the window before it connects: the list its state names is shown once
// the cue server is there, and again after a reconnect.
TEST_F(CueListWindowCuedTest, TheRestoredCueListIsShownOnceTheCueServerConnects) {
  OrvCueList second;
  second.SetName(String("Second"));
  ASSERT_EQ(Create("default/cuelists/1", second), 0);
  window_->DisconnectFromServers();
  // Without this wait the later connection check could pass on the old connection.
  ASSERT_TRUE(WaitForGui([&] { return !window_->IsAutomationConnected(); }));
  Message state(MakeTypeCode("ovw:"));
  ASSERT_EQ(state.AppendString("server", "127.0.0.1"), 0);
  ASSERT_EQ(state.AppendBool("connected", true), 0);
  // List 1 is used because a state without a listid falls back to list 0, which would hide a lost
  // value.
  ASSERT_EQ(state.AppendInt32("listid", 1), 0);
  uint32_t mode = 0;
  ASSERT_EQ(window_->RestoreState(state, mode), 0);
  ASSERT_TRUE(WaitForGui([&] { return window_->IsAutomationConnected(); })) << cued_->Output();
  EXPECT_TRUE(WaitForGui([&] {
    return window_->GetEntryTable()->GetCueListID() == 1 && window_->GetChooser()->GetSelectedObjectId() == 1;
  })) << "shown " << window_->GetEntryTable()->GetCueListID();
}

}  // namespace
}  // namespace msgkit
