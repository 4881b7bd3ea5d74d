// ReelixDeckSubcueEditorCuedTest.cpp — the deck editor in the host on the real cue server: a loaded deck subcue, an added entry and an option change stored as subcue edits.
#include "editors/SubcueEditorWidget.h"

#include "cued/CueServerProcessSupport.h"
#include "db/ReelixDeckData.h"
#include "editors/EditorTestSupport.h"
#include "editors/ReelixDeckSubcueEditor.h"
#include "editors/ReplaceDialog.h"
#include "editors/SubcueDropHandling.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

// Runs the deck editor inside its host widget against a real cue server process. Subcues are
// uploaded through the gateway chain, an observer script reports what the server stored, and the
// test reads the new IDs from that report to point the hosts at them. An edit travels through the
// chain to the server and returns to the host as an update. None of this is immediate, so each
// step polls with WaitUntilTrue before the next one relies on its result.
const std::string kDeckObserver = std::string(SONAVO_SOURCE_DIR) + "/tests/editors/project_observer.py";

class DeckEditorCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    // The application must exist before the server is started and the chain connects, since the
    // thread pool works through it.
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    StartAll();
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
  }
  // Each attempt runs a fresh observer and searches its complete output, so a pattern may span
  // several lines. On a timeout the last complete output is returned, or an empty string, so
  // callers must test the result themselves.
  std::string ObserveUntil(const std::string& pattern) {
    std::string seen;
    const std::regex re(pattern);
    (void)WaitUntilTrue([&] {
      msgkit_test::PythonPeer peer(kDeckObserver, "show", cuePort_);
      // An observer that fails to start or to finish counts as "not yet" and is retried, not
      // reported as an error.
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
    // No data has arrived yet. An empty deck lets polling callers simply see zero entries.
    if (!held) return data;
    const MessageRef plain = held->HasField("_zlib") ? edtest::InflateZlibField(*held) : held;
    if (plain) (void)data.SetFromMessage(*plain);
    return data;
  }

  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  // The order of these members matters: the transmitter refers to the connection and the chain to
  // the transmitter, so each must be built after, and destroyed before, the one it uses.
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
  // The server assigns the ID, so it has to be read from the report.
  const std::string made = ObserveUntil("default/subcues/\\d+/scd 3 ");
  // A match keeps iterators into the searched string, so that string has to be a named variable
  // that outlives it.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(made, m, std::regex("default/subcues/(\\d+)/scd"))) << made;
  const int32_t subcue = std::stoi(m[1]);

  SubcueEditorWidget host(5, &chain_, nullptr, nullptr);
  host.SetSubcueID(subcue, -1, -1);
  ReelixDeckSubcueEditor* editor = nullptr;
  // Waits for the right kind of editor, for write access and for the loaded row. An entry added
  // earlier could be refused or overwritten by the arriving data. The pointer is fetched anew on
  // each try because the host can change its editor.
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
  // The first entry occupies 1-2, so the new one, stored under ID 1, gets 3.
  EXPECT_EQ(added->GetChannelsText(), String("3")) << "the lowest send the deck does not use";
  // The blanks are deliberate: the stored text must continue with "Show A" directly after the
  // equals sign.
  editor->Widgets().keyEdit->setText("  Show A ");
  editor->EmitDataChanged();
  const std::string edited = ObserveUntil("subcues/" + std::to_string(subcue) + "/scd 3 \\(zlib\\) .*rld_key=Show A");
  EXPECT_TRUE(std::regex_search(edited, std::regex("undo: Modify Subcue"))) << edited;
}

TEST_F(DeckEditorCuedTest, ProjectWideReplaceRewritesEveryDeckSubcue) {
  // The first name contains "take" twice and the second only "Take", so one run checks repeated
  // replacement and exact case.
  for (const char* name : {"take1_take2.wav", "Take3.wav"}) {
    ReelixDeckData deck;
    ReelixDeckEntryRef entry(new ReelixDeckEntry);
    entry->SetFileName(name);
    ASSERT_EQ(deck.GetEntries().PutValue(0, entry), 0);
    MessageRef data = ObtainMessageFromPool(3);
    ASSERT_EQ(deck.SaveToMessage(*data), 0);
    data->what = 3;
    ASSERT_EQ(UploadNewCueWithSubcue(chain_, "Create Reelix Deck Subcue", "", name, CompressMessage(data, 6, true), -1,
                                     -1, false),
              0);
  }
  const std::regex made("default/subcues/(\\d+)/scd 3 ");
  // Two matches are required, since the report could otherwise be taken when only the first upload
  // is stored. [\s\S] also matches line breaks, which a dot does not.
  const std::string seen = ObserveUntil("default/subcues/\\d+/scd 3 [\\s\\S]*default/subcues/\\d+/scd 3 ");
  std::vector<int32_t> subcues;
  for (std::sregex_iterator it(seen.begin(), seen.end(), made); it != std::sregex_iterator(); ++it) {
    subcues.push_back(std::stoi((*it)[1]));
  }
  ASSERT_EQ(subcues.size(), 2u) << seen;
  // The replacement is started from the first host only; the second shows whether it reached the
  // other subcue.
  SubcueEditorWidget first(5, &chain_, nullptr, nullptr);
  SubcueEditorWidget second(5, &chain_, nullptr, nullptr);
  first.SetSubcueID(subcues[0], -1, -1);
  second.SetSubcueID(subcues[1], -1, -1);
  ReelixDeckSubcueEditor* editor = nullptr;
  ASSERT_TRUE(WaitUntilTrue([&] {
    editor = dynamic_cast<ReelixDeckSubcueEditor*>(first.GetCurrentEditor());
    return editor != nullptr && editor->GetRows().size() == 1 && HeldDeck(second).GetEntries().GetNumItems() == 1;
  })) << cued_->Output();
  editor->SearchAndReplaceFileNamesRequester();
  ReplaceDialog* dialog = editor->GetReplaceDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->ReplaceEdit()->setText("take");
  dialog->WithEdit()->setText("mix");
  dialog->ScopeCombo()->setCurrentIndex(kReplaceScopeProject);
  dialog->DoItButton()->click();
  const auto nameIn = [](const SubcueEditorWidget& host) {
    ReelixDeckEntryRef e;
    const ReelixDeckData held = HeldDeck(host);
    // A missing entry yields an empty name, which keeps the wait below going.
    return held.GetEntries().ReadValue(0, e) == 0 && e ? std::string(e->GetFileName().Cstr()) : std::string();
  };
  std::set<std::string> names;
  ASSERT_TRUE(WaitUntilTrue([&] {
    // A set, because which host shows which name depends on the order of the IDs in the report.
    names = {nameIn(first), nameIn(second)};
    // Only the changed name can be waited for; "Take3.wav" looks the same before and after.
    return names.count("mix1_mix2.wav") == 1;
  })) << cued_->Output();
  EXPECT_EQ(names, (std::set<std::string>{"mix1_mix2.wav", "Take3.wav"})) << "exact case only";
  const std::string shown = editor->GetRows()[0]->GetEntry().GetFileName().Cstr();
  EXPECT_EQ(shown, nameIn(first)) << "the shown subcue follows the server's update";
}

}  // namespace
}  // namespace msgkit
