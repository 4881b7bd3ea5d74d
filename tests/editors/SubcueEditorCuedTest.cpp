// SubcueEditorCuedTest.cpp — a dropped subcue's new cue, subcue and list entry on the real cue server, undone in one step, and a host edit stored there.
#include "editors/SubcueEditorWidget.h"

#include "EditorTestSupport.h"
#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "cued/CueServerProcessSupport.h"
#include "db/OrvCueList.h"
#include "db/OrvDBObject.h"
#include "editors/MixerParameterSubcueEditor.h"
#include "editors/SubcueDropHandling.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "widgets/MixerChainTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

// Runs the subcue editing code against a real cue server process and judges the outcome by what
// the server holds. The fixture starts the servers and connects chain_, the gateway that uploads
// and editor hosts write through; a separate Python observer then prints the stored nodes and the
// undo title as text to match. Results arrive with a delay, so tests poll with ObserveUntil()
// before reading IDs or checking nodes. The editing tests also open the subcue in a
// SubcueEditorWidget and wait until its editor accepts changes.
const std::string kObserver = std::string(SONAVO_SOURCE_DIR) + "/tests/editors/project_observer.py";

class SubcueEditorCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    StartAll();
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
  }
  /// What the observer prints (after undoing the top step for "undo").
  std::string Observe(const char* scenario = "show") {
    // Each call starts a new observer process, so the output is a snapshot of that moment. A
    // failure comes back as text and then shows in the message of the check that trips over it.
    msgkit_test::PythonPeer peer(kObserver, scenario, cuePort_);
    if (!peer.Started() || !peer.WaitForLine("DONE")) return "observer failed: " + peer.Output();
    (void)peer.Finish();
    return peer.Output();
  }
  /// Waits (serving the event loop) until the observer's output matches `pattern`; that output.
  std::string ObserveUntil(const std::string& pattern) {
    // Keeps the latest output even if the wait runs out, so a failed check can print what the
    // server held.
    std::string seen;
    const std::regex re(pattern);
    (void)WaitUntilTrue([&] {
      seen = Observe();
      return std::regex_search(seen, re);
    });
    return seen;
  }
  // Returns the number right after the prefix, or -1. The space in the pattern limits the match to
  // a node's own line: default/subcues/12 followed by a space gives 12, while
  // default/subcues/12/scd does not match.
  static int32_t IdAfter(const std::string& text, const std::string& prefix) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(prefix + "(\\d+) "))) return -1;
    return std::stoi(m[1]);
  }

  // Order matters from here on: transmitter_ refers to connection_ and chain_ to transmitter_, so
  // members are built before, and destroyed after, those that use them.
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
};

// Type 0 is mixer settings. The marker is the only field, so an editor opened on this data starts
// without rows.
MessageRef MixerData(int32_t marker) {
  MessageRef m = ObtainMessageFromPool(0);
  EXPECT_EQ(m->AppendInt32("bench_mark", marker), 0);
  return CompressMessage(m, 6, true);
}

TEST_F(SubcueEditorCuedTest, DroppedSubcueMakesThreeObjectsThatOneUndoRemoves) {
  OrvCueList list;
  list.SetName("Main");
  MessageRef archive = ObtainMessageFromPool(0);
  ASSERT_EQ(list.SaveToMessage(*archive), 0);
  // The list gets a batch of its own, which makes it an earlier undo step that the single undo
  // below leaves alone.
  chain_.BeginBatch("Make list");
  ASSERT_EQ(chain_.SetNodeData("default/cuelists/", archive, 0, nullptr, nullptr), 0);
  (void)chain_.EndBatch();
  const std::string before = ObserveUntil("default/cuelists/\\d+ dbob");
  const int32_t listID = IdAfter(before, "default/cuelists/");
  ASSERT_GE(listID, 0) << before;

  ASSERT_EQ(UploadNewCueWithSubcue(chain_, "Create Mixer Settings Subcue", "", "", MixerData(1), listID, -1, false), 0);
  // The title given to the upload doubles as the undo title on the server, and the checks below
  // read the output in which it appeared.
  const std::string made = ObserveUntil("undo: Create Mixer Settings Subcue");
  EXPECT_TRUE(std::regex_search(made, std::regex("default/cues/\\d+ dbod .*o_name=Cue"))) << made;
  EXPECT_TRUE(std::regex_search(made, std::regex("default/subcues/\\d+ dboe .*sc_tstr=Mixer Settings"))) << made;
  EXPECT_TRUE(std::regex_search(made, std::regex("default/subcues/\\d+/scd 0 \\(zlib\\)"))) << made;
  EXPECT_TRUE(std::regex_search(made, std::regex("default/cuelists/" + std::to_string(listID) + "/\\S+ "))) << made;

  const std::string undone = Observe("undo");
  EXPECT_FALSE(std::regex_search(undone, std::regex("default/cues/"))) << undone;
  EXPECT_FALSE(std::regex_search(undone, std::regex("default/subcues/"))) << undone;
  EXPECT_FALSE(std::regex_search(undone, std::regex("default/cuelists/\\d+/"))) << undone;
  // Also shows that the observer ran, since a failure text would pass the three absence checks
  // above.
  EXPECT_TRUE(std::regex_search(undone, std::regex("default/cuelists/\\d+ dbob"))) << "the list stays: " << undone;
}

TEST_F(SubcueEditorCuedTest, HostEditIsStoredAsOneModifySubcueStep) {
  ASSERT_EQ(UploadNewCueWithSubcue(chain_, "Create Mixer Settings Subcue", "", "Intro", MixerData(1), -1, -1, false),
            0);
  const std::string made = ObserveUntil("default/subcues/\\d+/scd");
  const int32_t subcue = IdAfter(made, "default/subcues/");
  ASSERT_GE(subcue, 0) << made;

  SubcueEditorWidget host(5, &chain_, nullptr, nullptr);
  // The subcue data arrives from the server later, so the editor exists only after the event loop
  // has been served.
  host.SetSubcueID(subcue, -1, -1);
  ASSERT_TRUE(WaitUntilTrue([&] { return host.GetCurrentEditor() != nullptr; })) << cued_->Output();
  auto* editor = dynamic_cast<MixerParameterSubcueEditor*>(host.GetCurrentEditor());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(WaitUntilTrue([&] { return !editor->IsReadOnly(); }));
  // A new row, then its typed addresses: each edit is stored as a Modify Subcue step.
  Zeb9AddressProtocolTranslator translator;
  // Installed by pointer while the translator is a local, so it has to be reset to null before the
  // test ends. It is needed to read typed text such as Input 3 Level as addresses.
  SetAddressProtocolTranslator(&translator);
  editor->AddNewItem();
  ASSERT_EQ(editor->GetRows().size(), 1u);
  ASSERT_TRUE(editor->GetRows()[0]->SetFromEditedText(int(AddressSetColumn::kControlPoints), "Input 3 Level"));
  editor->EmitDataChanged();
  const std::string edited = ObserveUntil("undo: Modify Subcue");
  EXPECT_TRUE(std::regex_search(edited, std::regex("subcues/" + std::to_string(subcue) + "/scd 0 \\(zlib\\) mpsd_ae=csi5")))
      << edited;
  // Waits for the edit to come back from the server, so the checks cover the stored data and not
  // just the local row.
  ASSERT_TRUE(WaitUntilTrue([&] { return host.GetSubcueData() && host.GetSubcueData()->HasField("mpsd_ae"); }));
  MixerParameterSubcueData stored;
  ASSERT_EQ(stored.SetFromMessage(*host.GetSubcueData()), 0);
  ASSERT_EQ(stored.GetEntries().GetNumItems(), 1u);
  EXPECT_STREQ(stored.GetEntries()[0]->GetNormalizedAddressText().Cstr(), "Input 3 Level");
  SetAddressProtocolTranslator(nullptr);
}

TEST_F(SubcueEditorCuedTest, RecapturedDeckDataBecomesDeckSubcuesOnTheServer) {
  Zeb9AddressProtocolTranslator translator;
  SetAddressProtocolTranslator(&translator);
  MixerParameterSubcueData data;
  // One entry holds an input level and the other two deck channels, so the recapture meets both
  // data that stays and data that splits off.
  for (const char* text : {"Input Level 1", "Reelix Channel Deck 1 2-3"}) {
    MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
    IndexedBlockAddressSet set;
    ASSERT_EQ(set.SetFromString(String(text), true), 0);
    ASSERT_EQ(entry->SetAddresses(set), 0);
    ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
  }
  MessageRef plain = ObtainMessageFromPool(0);
  ASSERT_EQ(data.SaveToMessage(*plain), 0);
  plain->what = 0;
  ASSERT_EQ(UploadNewCueWithSubcue(chain_, "Create Mixer Settings Subcue", "", "Decks", CompressMessage(plain, 6, true),
                                   -1, -1, false),
            0);
  const std::string made = ObserveUntil("default/subcues/\\d+/scd");
  const int32_t subcue = IdAfter(made, "default/subcues/");
  ASSERT_GE(subcue, 0) << made;

  // Records value requests so the test can deliver the captured values itself; declared before the
  // host, which is given its address.
  edtest::EditorValueGateway values;
  SubcueEditorWidget host(5, &chain_, &values, nullptr);
  host.SetSubcueID(subcue, -1, -1);
  ASSERT_TRUE(WaitUntilTrue([&] { return host.GetCurrentEditor() != nullptr; })) << cued_->Output();
  auto* editor = dynamic_cast<MixerParameterSubcueEditor*>(host.GetCurrentEditor());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(WaitUntilTrue([&] { return !editor->IsReadOnly() && editor->GetRows().size() == 2; }));
  editor->ControlPointValueUpdated(ControlPointAddress{component::kSystem, component::kConfig},
                                   ControlPointValue(ConfigRef(NewObject<Config>())));
  editor->RecaptureAll();
  // The request key contains the subcue ID, for example b12 for subcue 12, and the delivery below
  // must use the same key.
  ASSERT_EQ(values.keyedRequests, (std::vector<std::string>{"b" + std::to_string(subcue)}));

  MessageRef deck = ObtainMessageFromPool(kReelixDeckDataTypeCode);
  ASSERT_EQ(deck->AppendString("deck_mark", String("d")), 0);
  Ref<ListAddressSet> addresses(NewObject<ListAddressSet>());
  Ref<ListValueSet> captured(NewObject<ListValueSet>());
  // Typed numbers count from one and addresses from zero: Input Level 1 is index 0, and Deck 1 2-3
  // becomes 0 with channels 1 and 2.
  const ControlPointAddress level{component::kInput, component::kLevel, 0};
  ASSERT_EQ(addresses->GetAddresses().AppendItem(level), 0);
  ASSERT_EQ(captured->GetValues().AppendItem(ControlPointValue(0.5f)), 0);
  // Addresses and values are matched by position, so both lists grow together. The two channels
  // carry the same deck message, yet each must end up as a separate subcue.
  for (int16_t channel : {1, 2}) {
    ASSERT_EQ(addresses->GetAddresses().AppendItem(
                  ControlPointAddress{component::kReelix, component::kChannel, component::kDeck, 0, channel}),
              0);
    ASSERT_EQ(captured->GetValues().AppendItem(ControlPointValue(deck)), 0);
  }
  values.DeliverKeyed(values.keyedRequests[0], ControlPointAddressSetRef(addresses), ControlPointValueSetRef(captured));
  // The mixer data stays in this subcue; each deck becomes a subcue of its own.
  // (The server names deck subcues after their data's units and channels itself.)
  const std::string split = ObserveUntil("sc_type=3 [^\\n]*\\n[^\\n]*sc_type=3");
  const std::regex deckData("/scd 3 \\(zlib\\) deck_mark=d");
  EXPECT_EQ(std::distance(std::sregex_iterator(split.begin(), split.end(), deckData), std::sregex_iterator()), 2)
      << split;
  // The original subcue is still type 0 under its old ID; only the decks moved out.
  EXPECT_TRUE(std::regex_search(split, std::regex("subcues/" + std::to_string(subcue) + "/scd 0 \\(zlib\\) mpsd_ae=csi5")))
      << split;
  SetAddressProtocolTranslator(nullptr);
}

}  // namespace
}  // namespace msgkit
