// CueLibraryWindowCuedTest.cpp — the cue library window on the real cue server: a cue asked for before it exists, its entries and the editor.
#include "windows/cues/CueLibraryWindow.h"

#include "cued/CueServerProcessSupport.h"
#include "editors/SubcueDropHandling.h"
#include "editors/SubcueEditorWidget.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/ServerListener.h"
#include "windows/cues/CueLibraryTableWidget.h"
#include "windows/cues/SubcueEntryTableWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QAction>
#include <QMenu>
#include <QTest>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

class CueLibraryWindowCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    ASSERT_EQ(home_.Create("sonavo-cuelibrary", "HOME"), 0);
    StartAll();
    window_ = std::make_unique<CueLibraryWindow>(Queue<String>(), kAllWindowTypesAllowed);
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
    window_.reset();
    CueServerProcessFixture::TearDown();
  }
  int32_t SelectedCue() const {
    int32_t player = 0, cueList = 0, cue = -7;
    window_->GetCurrentCueContext(player, cueList, cue);
    return cue;
  }

  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixerListener_;  // a stand-in mixer: these tests look at the cue server's side
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<CueLibraryWindow> window_;
};

TEST_F(CueLibraryWindowCuedTest, CueAskedForBeforeItExistsIsSelectedWithItsEntriesAndItsSubcueInTheEditor) {
  CueLibraryTableWidget* cues = window_->GetCueTable();
  ASSERT_TRUE(WaitForGui([&] { return window_->GetCuesMenu()->isEnabled(); }));
  const int32_t before = cues->GetNumRows();
  MessageRef show = GetMessageFromPool(MakeTypeCode("ClW0"));
  ASSERT_EQ(show->AppendInt32("cueID", before), 0);  // a fresh project: the next cue takes this id
  window_->MessageReceivedFromHost(show);
  MessageRef data = ObtainMessageFromPool(0);
  ASSERT_EQ(data->AppendInt32("bench_mark", 1), 0);
  ASSERT_EQ(UploadNewCueWithSubcue(window_->GetAutomationGateway(), "Make", "", "Asked", CompressMessage(data, 6, true),
                                   -1, -1, false),
            0);
  ASSERT_TRUE(WaitForGui([&] { return cues->GetNumRows() == before + 1 && SelectedCue() >= 0; })) << cued_->Output();
  EXPECT_EQ(cues->FindRowItem(SelectedCue())->GetName(), String("Asked"));

  SubcueEntryTableWidget* entries = window_->GetSubcueEntryTable();
  ASSERT_TRUE(WaitForGui([&] { return entries->GetCueID() == SelectedCue() && entries->GetNumRows() == 1; }));
  EXPECT_TRUE(window_->GetSubcueEntriesMenu()->isEnabled() || WaitForGui([&] {
    return window_->GetSubcueEntriesMenu()->isEnabled();
  }));
  OrvTableSelection one;
  const int32_t entryId = entries->GetRowID(0);
  ASSERT_EQ(one.PutValue(entryId, entries->FindRowItem(entryId)), 0);
  ASSERT_EQ(entries->SelectIds(one, false), 0);
  ASSERT_TRUE(WaitForGui([&] { return window_->GetEditorHost()->GetEntryID() == entryId; }));
  EXPECT_GE(window_->GetEditorHost()->GetSubcueID(), 0);
  EXPECT_EQ(window_->GetEditorHost()->GetCueID(), SelectedCue());
}

// Cues > New Cue leaves the keyboard where it was (here: the entry table). The new row's Name
// cell is framed as current, and the name typed next must land in it.
TEST_F(CueLibraryWindowCuedTest, NameTypedRightAfterNewCueNamesTheNewCue) {
  CueLibraryTableWidget* cues = window_->GetCueTable();
  window_->GetSubcueEntryTable()->setFocus();
  QAction* newCue = nullptr;
  for (QAction* action : window_->GetCuesMenu()->actions()) {
    if (action->text() == "&New Cue") newCue = action;
  }
  ASSERT_NE(newCue, nullptr);
  ASSERT_TRUE(WaitForGui([&] { return newCue->isEnabled(); }));  // once the table may edit
  const int32_t before = cues->GetNumRows();
  newCue->trigger();
  const int32_t row = before;  // a fresh project: the new cue sorts last
  ASSERT_TRUE(WaitForGui([&] {
    return cues->GetNumRows() == before + 1 && cues->currentIndex().row() == row &&
           cues->currentIndex().column() == CueLibraryTableWidget::kColumnName;
  })) << cued_->Output();

  // Each key goes where the window's keyboard focus is at that moment, as typing does.
  for (const char key : std::string("Overture")) QTest::keyClick(window_->focusWidget(), key);
  QTest::keyClick(window_->focusWidget(), Qt::Key_Return);
  const int32_t id = cues->GetRowID(row);
  ASSERT_TRUE(WaitForGui([&] {
    const OrvDBObject* cue = cues->FindRowItem(id);
    return cue != nullptr && cue->GetName() == String("Overture");
  })) << cued_->Output();
}

}  // namespace
}  // namespace msgkit
