// ParameterSetsTableCuedTest.cpp — the control-point sets table on the real cue server: new, rename, lock, duplicate, delete.
#include "widgets/ParameterSetsTableWidget.h"

#include "cued/CueServerProcessSupport.h"
#include "widgets/MixerChainTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

// Runs a control-point sets table against a live cue server and follows one new row through its
// whole life. SetUp() starts the server and then connects the automation chain, which the table
// uses both to send edits and to receive rows. The test edits through the table and then polls
// with WaitUntilTrue() until the answer shows in the rows. Its steps share one row and the spy's
// signal count, so they work only in the order written.
class ParameterSetsTableCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    StartAll();
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
  }

  // Looks the row up by id on each call, so no row pointer is held across a wait. A missing row
  // gives an empty string, which lets a poll call this before the row exists.
  QString Name(const ParameterSetsTableWidget& table, int32_t id) const {
    const OrvDBObject* object = table.FindRowItem(id);
    return object != nullptr ? QString::fromUtf8(object->GetName().Cstr()) : QString();
  }

  // Declaration order matters here: the transmitter refers to the connection and the chain to the
  // transmitter, so destruction in reverse order removes each user before what it uses.
  msgkit::OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  msgkit::OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
};

TEST_F(ParameterSetsTableCuedTest, EditsShowWhenTheServerAnswers) {
  ParameterSetsTableWidget table(&chain_, nullptr, false, nullptr);
  table.InitializeTable();
  ASSERT_TRUE(WaitUntilTrue([&] { return table.IsConnected() && table.GetServerId() != 0; })) << cued_->Output();
  // Later row counts are measured from this baseline, so the test does not depend on the server
  // starting with no sets.
  const int32_t before = table.GetNumRows();

  // The spy has to exist before the request, or an early signal would be missed and the counts of
  // 1 and 2 below would be wrong.
  QSignalSpy autoSelected(&table, &OrvTableWidget::AutoSelectedID);
  table.NewItemRequested();
  ASSERT_TRUE(WaitUntilTrue([&] { return table.GetNumRows() == before + 1 && autoSelected.count() == 1; }))
      << cued_->Output();
  const int32_t id = autoSelected.at(0).at(0).toInt();
  EXPECT_STREQ(autoSelected.at(0).at(1).value<String>().Cstr(), "NewItem");
  EXPECT_TRUE(Name(table, id).startsWith("Control Point Set")) << Name(table, id).toStdString();
  // LockItems() and DuplicateItemRequested() take no id and work on the selection, so the new row
  // must be the sole selected one before they run.
  ASSERT_TRUE(WaitUntilTrue([&] {
    OrvTableSelection selection;
    table.GetSelectedItems(selection);
    return selection.GetNumItems() == 1 && selection.ContainsKey(id);
  }));
  EXPECT_EQ(table.currentIndex().column(), kTableColumnName);

  // A rename changes nothing until the server's update comes back.
  table.SetCellText(table.GetRowOfId(id), kTableColumnName, "Stage left");
  EXPECT_EQ(table.GetPendingEdits(id), 1);
  EXPECT_NE(Name(table, id), "Stage left");
  ASSERT_TRUE(WaitUntilTrue([&] { return Name(table, id) == "Stage left" && table.GetPendingEdits(id) == 0; }))
      << cued_->Output();

  ASSERT_EQ(table.LockItems(), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return table.FindRowItem(id) != nullptr && table.FindRowItem(id)->IsLocked(); }));
  uint32_t selected = 0, marked = 0;
  const uint32_t flags = table.GetEditOperationFlags(selected, marked);
  // With one locked row selected, delete, cut and lock are withheld and unlock is offered.
  EXPECT_EQ(flags & (kEditDelete | kEditCut | kEditLock), 0u);
  EXPECT_NE(flags & kEditUnlock, 0u);

  ASSERT_EQ(table.DuplicateItemRequested(), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return table.GetNumRows() == before + 2 && autoSelected.count() == 2; }))
      << cued_->Output();
  // The spy keeps the first signal at index 0, so the duplicate's id is in the second one, at
  // index 1.
  const int32_t copy = autoSelected.at(1).at(0).toInt();
  EXPECT_NE(copy, id);
  EXPECT_STREQ(autoSelected.at(1).at(1).value<String>().Cstr(), "DupItem");

  OrvTableSelection both;
  (void)both.PutValue(id, table.FindRowItem(id));
  (void)both.PutValue(copy, table.FindRowItem(copy));
  ASSERT_EQ(table.SelectIds(both, false), 0);
  ASSERT_EQ(table.UnlockItems(), 0);
  // Both rows must read as unlocked before the delete, since the flags above show that a locked
  // row does not offer it.
  ASSERT_TRUE(WaitUntilTrue([&] {
    return table.FindRowItem(id) != nullptr && !table.FindRowItem(id)->IsLocked() && table.FindRowItem(copy) != nullptr &&
           !table.FindRowItem(copy)->IsLocked();
  }));
  ASSERT_EQ(table.SelectIds(both, false), 0);
  ASSERT_EQ(table.Delete(false), 0);
  // Two rows were added, so deleting both brings before + 2 back to before.
  ASSERT_TRUE(WaitUntilTrue([&] { return table.GetNumRows() == before; })) << cued_->Output();
  EXPECT_EQ(table.FindRowItem(id), nullptr);
}

}  // namespace
}  // namespace msgkit
