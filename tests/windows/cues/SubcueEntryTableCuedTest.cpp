// SubcueEntryTableCuedTest.cpp — the subcue entry table on the real cue server: subcues dropped into a cue become entries, and renaming a shared subcue from one entry copies it for the other.
#include "windows/cues/SubcueEntryTableWidget.h"

#include "controlpoints/RecordingGateway.h"
#include "cued/CueServerProcessSupport.h"
#include "db/OrvSubcueEntry.h"
#include "db/OrvSubcueHeader.h"
#include "editors/SubcueDropHandling.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "widgets/MixerChainTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

const std::string kEntryObserver = std::string(SONAVO_SOURCE_DIR) + "/tests/editors/project_observer.py";

class SubcueEntryTableCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    StartAll();
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
  }
  std::string Observe() {
    msgkit_test::PythonPeer peer(kEntryObserver, "show", cuePort_);
    if (!peer.Started() || !peer.WaitForLine("DONE")) return "observer failed: " + peer.Output();
    (void)peer.Finish();
    return peer.Output();
  }
  std::string ObserveUntil(const std::string& pattern) {
    std::string seen;
    const std::regex re(pattern);
    (void)WaitUntilTrue([&] {
      seen = Observe();
      return std::regex_search(seen, re);
    });
    return seen;
  }
  /// The name of the subcue the table shows for the entry in `row`, "" when unknown.
  std::string SubcueNameOfRow(const SubcueEntryTableWidget& table, int32_t row) const {
    const auto* entry = dynamic_cast<const OrvSubcueEntry*>(table.FindRowItem(table.GetRowID(row)));
    const OrvSubcueHeader* header = entry != nullptr ? table.FindSubcueHeader(entry->GetSubcueID()) : nullptr;
    return header != nullptr ? header->GetName().Cstr() : "";
  }

  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
  testkit::RecordingGateway values_;
};

TEST_F(SubcueEntryTableCuedTest, RenamingASharedSubcueFromOneEntryCopiesItForTheOther) {
  MessageRef plain = ObtainMessageFromPool(0);
  ASSERT_EQ(plain->AppendInt32("bench_mark", 1), 0);
  ASSERT_EQ(UploadNewCueWithSubcue(chain_, "Create Mixer Settings Subcue", "", "Intro", CompressMessage(plain, 6, true),
                                   -1, -1, false),
            0);
  const std::string made = ObserveUntil("default/subcues/\\d+/scd");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(made, m, std::regex("default/cues/(\\d+) "))) << made;
  const int32_t cue = std::stoi(m[1]);
  ASSERT_TRUE(std::regex_search(made, m, std::regex("default/subcues/(\\d+) "))) << made;
  const int32_t subcue = std::stoi(m[1]);

  SubcueEntryTableWidget table(&chain_, nullptr, &values_, false, nullptr);
  table.resize(900, 300);
  table.InitializeTable();
  table.SetCueID(cue);
  ASSERT_TRUE(WaitUntilTrue([&] { return table.GetNumRows() == 1 && SubcueNameOfRow(table, 0) == "Intro: Mixer Settings"; }))
      << table.GetNumRows() << "\n" << Observe();

  // The library's subcue dropped at the top of the cue: a second entry of the same subcue.
  Hashtable<int32_t, MessageRef> dropped;
  MessageRef archive = ObtainMessageFromPool(0);
  MessageRef header = ObtainMessageFromPool(MakeTypeCode("dboe"));
  ASSERT_EQ(archive->AppendMessage("data", header), 0);
  ASSERT_EQ(dropped.PutValue(subcue, archive), 0);
  table.InsertOrReorderItems(0, String("default/subcues/"), dropped, false, false);
  ASSERT_TRUE(WaitUntilTrue([&] { return table.GetNumRows() == 2 && SubcueNameOfRow(table, 1) == "Intro: Mixer Settings"; }))
      << Observe();
  ASSERT_TRUE(WaitUntilTrue([&] { return table.GetRowColor(table.GetRowID(0)) == QColor(Qt::yellow); }));

  // Renamed from the first row: that entry keeps the subcue, the other moves to a copy.
  const int32_t renamedEntry = table.GetRowID(0);
  table.SetCellText(0, SubcueEntryTableWidget::kColumnName, "Verse");
  const std::string edited = ObserveUntil("undo: Modify Subcue");
  EXPECT_TRUE(std::regex_search(edited, std::regex("default/subcues/" + std::to_string(subcue) + " dboe .*o_name=Verse")))
      << edited;
  ASSERT_TRUE(WaitUntilTrue([&] {
    const int32_t row = table.GetRowOfId(renamedEntry);
    return table.GetNumRows() == 2 && row >= 0 && SubcueNameOfRow(table, row) == "Verse" &&
           SubcueNameOfRow(table, 1 - row).rfind("Intro", 0) == 0;
  })) << Observe();
  const auto* kept = dynamic_cast<const OrvSubcueEntry*>(table.FindRowItem(renamedEntry));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetSubcueID(), subcue);
  EXPECT_FALSE(table.GetRowColor(renamedEntry).isValid());  // no longer shared
}

}  // namespace
}  // namespace msgkit
