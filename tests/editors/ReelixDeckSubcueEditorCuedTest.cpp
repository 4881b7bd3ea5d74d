// ReelixDeckSubcueEditorCuedTest.cpp — the deck editor in the host on the real cue server: a loaded deck subcue, an added entry and an option change stored as subcue edits.
#include "editors/SubcueEditorWidget.h"

#include "cued/CueServerProcessSupport.h"
#include "db/ReelixDeckData.h"
#include "editors/EditorTestSupport.h"
#include "editors/ReelixDeckSubcueEditor.h"
#include "editors/SubcueDropHandling.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvLineEdit.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

const std::string kDeckObserver = std::string(SONAVO_SOURCE_DIR) + "/tests/editors/project_observer.py";

class DeckEditorCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    StartAll();
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
  }
  std::string ObserveUntil(const std::string& pattern) {
    std::string seen;
    const std::regex re(pattern);
    (void)WaitUntilTrue([&] {
      msgkit_test::PythonPeer peer(kDeckObserver, "show", cuePort_);
      if (!peer.Started() || !peer.WaitForLine("DONE")) return false;
      (void)peer.Finish();
      seen = peer.Output();
      return std::regex_search(seen, re);
    });
    return seen;
  }
  /// The deck the host holds now, as the cue server sent it back.
  static ReelixDeckData HeldDeck(const SubcueEditorWidget& host) {
    ReelixDeckData data;
    const MessageRef held = host.GetSubcueData();
    if (!held) return data;
    const MessageRef plain = held->HasField("_zlib") ? edtest::InflateZlibField(*held) : held;
    if (plain) (void)data.SetFromMessage(*plain);
    return data;
  }

  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
};

TEST_F(DeckEditorCuedTest, AddedEntryAndKeyAreStored) {
  ReelixDeckData deck;
  ReelixDeckEntryRef entry(new ReelixDeckEntry);
  entry->SetFileName("intro.wav");
  entry->SetChannelsFromText("1-2", kChannelCountFixed);
  ASSERT_EQ(deck.GetEntries().PutValue(0, entry), 0);
  deck.SetUnits(IndexRangeSet(int16_t(0)));
  deck.SetDecks(IndexRangeSet(int16_t(2)));
  MessageRef subcueData = ObtainMessageFromPool(3);
  ASSERT_EQ(deck.SaveToMessage(*subcueData), 0);
  subcueData->what = 3;
  ASSERT_EQ(UploadNewCueWithSubcue(chain_, "Create Reelix Deck Subcue", "", "Intro",
                                   CompressMessage(subcueData, 6, true), -1, -1, false),
            0);
  const std::string made = ObserveUntil("default/subcues/\\d+/scd 3 ");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(made, m, std::regex("default/subcues/(\\d+)/scd"))) << made;
  const int32_t subcue = std::stoi(m[1]);

  SubcueEditorWidget host(5, &chain_, nullptr, nullptr);
  host.SetSubcueID(subcue, -1, -1);
  ReelixDeckSubcueEditor* editor = nullptr;
  ASSERT_TRUE(WaitUntilTrue([&] {
    editor = dynamic_cast<ReelixDeckSubcueEditor*>(host.GetCurrentEditor());
    return editor != nullptr && !editor->IsReadOnly() && editor->GetRows().size() == 1;
  })) << cued_->Output();
  EXPECT_EQ(editor->Widgets().unitsEdit->text(), "1");
  EXPECT_EQ(editor->Widgets().decksEdit->text(), "3");
  EXPECT_TRUE(editor->Widgets().updateButton->isEnabled());

  editor->AddNewItem();
  ASSERT_TRUE(WaitUntilTrue([&] { return HeldDeck(host).GetEntries().GetNumItems() == 2; }))
      << "the cue server sends the added entry back";
  const ReelixDeckData held = HeldDeck(host);
  ReelixDeckEntryRef added;
  ASSERT_EQ(held.GetEntries().ReadValue(1, added), 0);
  EXPECT_EQ(added->GetChannelsText(), String("3")) << "the lowest send the deck does not use";
  editor->Widgets().keyEdit->setText("  Show A ");
  editor->EmitDataChanged();
  const std::string edited = ObserveUntil("subcues/" + std::to_string(subcue) + "/scd 3 \\(zlib\\) .*rld_key=Show A");
  EXPECT_TRUE(std::regex_search(edited, std::regex("undo: Modify Subcue"))) << edited;
}

}  // namespace
}  // namespace msgkit
