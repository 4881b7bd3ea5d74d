// CueLibraryTableWidgetCuedTest.cpp — the cue library's "Subcues" selection answered by the real cue server.
#include "windows/cues/CueLibraryTableWidget.h"

#include "cued/CueServerProcessSupport.h"
#include "editors/SubcueDropHandling.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/OrvTableCellText.h"
#include "widgets/SelectFilterDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

// Fixture that puts a cue library table in front of a running cue server. SetUp connects the
// chain, makes four cues over it and opens the selection bar; SelectBy then drives that bar like a
// user and polls the table until the server's answer shows in its selection.
class CueLibraryTableCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    StartAll();
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
    table_ = std::make_unique<CueLibraryTableWidget>(&chain_, nullptr, nullptr);
    table_->InitializeTable();
    // Cue i holds subcue i, made with it; the data differ, or the server would share one subcue.
    int32_t mark = 0;
    for (const char* name : {"Zero", "One", "Two", "Three"}) {
      MessageRef data = ObtainMessageFromPool(0);
      ASSERT_EQ(data->AppendInt32("bench_mark", mark++), 0);
      ASSERT_EQ(UploadNewCueWithSubcue(chain_, "Make", "", name, CompressMessage(data, 6, true), -1, -1, false), 0);
    }
    // The uploads are answered later, through the connection. The selection must wait for all four
    // rows, as a cue without a row could not be selected.
    ASSERT_TRUE(WaitUntilTrue([&] { return table_->GetNumRows() == 4; })) << cued_->Output();
    ASSERT_EQ(table_->Select(), 0);
    bar_ = qobject_cast<SelectFilterDialog*>(table_->GetSelectDialog());
    ASSERT_NE(bar_, nullptr);
    // Counted from the end, because "Subcues" and "Control Points" are the last two choices
    // however many table columns come before them.
    bar_->GetColumnCombo()->setCurrentIndex(bar_->GetColumnCombo()->count() - 2);  // "Subcues"
  }
  void TearDown() override {
    // The table holds a pointer to chain_, so it goes before the base class takes the server down.
    // After a failed SetUp it may still be null, which reset() accepts.
    table_.reset();
    CueServerProcessFixture::TearDown();
  }
  /// The cue names the selection holds once the server's answer has changed it.
  std::vector<std::string> SelectBy(const char* pattern, TableMatchMode mode, bool negated) {
    // Starting from an empty selection means that a non-empty one can only come from this
    // operation.
    table_->clearSelection();
    bar_->GetMatchModeCombo()->setCurrentIndex(int(mode));
    bar_->GetNegationCombo()->setCurrentIndex(negated ? 1 : 0);
    bar_->GetPatternEdit()->setText(pattern);
    table_->DoSelectOperation();
    std::vector<std::string> names;
    (void)WaitUntilTrue([&] {
      OrvTableSelection selected;
      table_->GetSelectedItems(selected);
      // The lambda runs once per poll, so names is rebuilt each time and cannot gather duplicates.
      names.clear();
      HashtableIterator<int32_t, OrvDBObject*> it(selected);
      const int32_t* id = nullptr;
      OrvDBObject** object = nullptr;
      while (it.GetNextKeyAndValue(id, object) == 0) names.emplace_back((*object)->GetName().Cstr());
      // If the wait times out, names stays empty and the caller's comparison reports the failure.
      return !names.empty();
    });
    // Puts the names in alphabetical order, whatever order the table holds them in; expected lists
    // must be written that way, "Two" before "Zero".
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declaration order matters: transmitter_ refers to connection_ and chain_ to transmitter_, so
  // each is built after what it uses and destroyed before it.
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
  std::unique_ptr<CueLibraryTableWidget> table_;
  SelectFilterDialog* bar_ = nullptr;
};

// Subcue ids equal cue ids here, 0 for "Zero" to 3 for "Three". As a cue has exactly one entry,
// negating "0, 2" leaves precisely the other two cues, 1 and 3.
TEST_F(CueLibraryTableCuedTest, SubcueSelectionsSelectTheCuesTheServerFinds) {
  struct Case {
    const char* pattern;
    TableMatchMode mode;
    bool negated;
    std::vector<std::string> names;
  } cases[] = {
      {"0, 2", TableMatchMode::kEqualTo, false, {"Two", "Zero"}},
      {"2", TableMatchMode::kStartingWith, false, {"Three", "Two"}},  // subcue 2 and up
      {"1", TableMatchMode::kEndingWith, false, {"One", "Zero"}},     // subcue 1 and below
      {"0, 2", TableMatchMode::kEqualTo, true, {"One", "Three"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectBy(c.pattern, c.mode, c.negated), c.names) << c.pattern << " mode " << int(c.mode) << " not "
                                                               << c.negated;
  }
}

}  // namespace
}  // namespace msgkit
