// SubcueEntryCaptureMixerTest.cpp — "Update Subcues" from the subcue entry table on the real cue server and mixer daemon, the fake frame holding the values.
#include "windows/cues/SubcueEntryTableWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "cued/CueServerProcessSupport.h"
#include "db/MixerParameterAddressesEntry.h"
#include "db/OrvSubcueEntry.h"
#include "editors/SubcueDropHandling.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "widgets/MixerChainTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

const std::string kCaptureObserver = std::string(SONAVO_SOURCE_DIR) + "/tests/editors/project_observer.py";

ControlPointAddress CapturedInputLevel(int16_t n) { return ControlPointAddress{component::kInput, component::kLevel, n}; }

/// Keeps the last node tree and keyed answer it was sent.
class TreeKeeper : public IAutomationSubscriber {
 public:
  explicit TreeKeeper(IAutomationUpdateGateway* gateway) : IAutomationSubscriber(gateway) {}
  void NodeTreeReceived(const String&, const MessageRef& tree) override { last = tree; }
  [[nodiscard]] int32_t HandleServerReply(const MessageRef&) override { return 0; }
  MessageRef last;
};
class KeyedKeeper : public IControlPointValueSubscriber {
 public:
  explicit KeyedKeeper(IControlPointValueUpdateGateway* gateway) : IControlPointValueSubscriber(gateway) {}
  void KeyedValuesReceived(const String&, const ControlPointAddressSetRef& a, const ControlPointValueSetRef& v) override {
    addresses = a;
    values = v;
  }
  ControlPointAddressSetRef addresses;
  ControlPointValueSetRef values;
};

class SubcueEntryCaptureMixerTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWithRecordingFrame());
    ASSERT_TRUE(mixer_->WaitForOutput("is now online+")) << mixer_->Output();
    ASSERT_TRUE(frame_->Order("store 0.14.7.0=100"));
    ASSERT_TRUE(msgkit_test::ConnectChain(automation_, pool_, chain_, cuePort_, cueConnected_)) << cued_->Output();
    ASSERT_TRUE(msgkit_test::ConnectChain(mixerLink_, pool_, values_, mixerPort_, mixerConnected_)) << mixer_->Output();
  }
  std::string Observe() {
    msgkit_test::PythonPeer peer(kCaptureObserver, "show", cuePort_);
    if (!peer.Started() || !peer.WaitForLine("DONE")) return "observer failed: " + peer.Output();
    (void)peer.Finish();
    return peer.Output();
  }
  /// The stored level of the subcue's one entry, read back from the cue server.
  bool StoredLevel(int32_t subcue, ControlPointValue& out) {
    TreeKeeper keeper(&chain_);
    Queue<String> paths;
    (void)paths.AppendItem(String(("default/subcues/" + std::to_string(subcue) + "/scd").c_str()));
    if (chain_.RequestNodeTree(paths, Queue<ConstQueryFilterRef>(), String("read"), -1, &keeper) != 0) return false;
    if (!WaitUntilTrue([&] { return bool(keeper.last); })) return false;
    MessageFieldIterator it = keeper.last->IterateFieldNames(kMessageTypeCode);
    const String* name = it.NextName();
    MessageRef node, packed;
    if (name == nullptr || keeper.last->ReadMessage(*name, 0, node) != 0 || node->ReadMessage("data", 0, packed) != 0) {
      return false;
    }
    const MessageRef plain = DecompressMessage(packed);
    MixerParameterSubcueData data;
    if (!plain || data.SetFromMessage(*plain) != 0 || data.GetEntries().GetNumItems() != 1) return false;
    out = data.GetEntries()[0]->GetTarget().value;
    return true;
  }

  /// A new cue holding one entry of a new subcue of input 7's level at -1 (a value the
  /// frame does not hold); its cue and subcue ids.
  void MakeCueOfLevel7(int32_t& cue, int32_t& subcue) {
    MixerParameterSubcueData data;
    MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
    ASSERT_EQ(entry->SetAddresses(IndexedBlockAddressSet(CapturedInputLevel(7))), 0);
    entry->GetTarget().value = ControlPointValue(-1.0f);
    entry->GetTarget().hasValue = true;
    ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
    MessageRef plain = ObtainMessageFromPool(0);
    ASSERT_EQ(data.SaveToMessage(*plain), 0);
    plain->what = 0;
    ASSERT_EQ(UploadNewCueWithSubcue(chain_, "Create Mixer Settings Subcue", "", "Seven",
                                     CompressMessage(plain, 6, true), -1, -1, false),
              0);
    std::string made;
    ASSERT_TRUE(WaitUntilTrue([&] {
      made = Observe();
      return std::regex_search(made, std::regex("default/cues/\\d+/\\d+ dbof"));
    })) << made;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(made, m, std::regex("default/cues/(\\d+) "))) << made;
    cue = std::stoi(m[1]);
    ASSERT_TRUE(std::regex_search(made, m, std::regex("default/subcues/(\\d+) "))) << made;
    subcue = std::stoi(m[1]);
  }
  /// What the mixer answers for input 7's level, asked apart.
  void AskLevel7(ControlPointValue& out) {
    KeyedKeeper asked(&values_);
    Ref<ListAddressSet> point(NewObject<ListAddressSet>());
    ASSERT_EQ(point->GetAddresses().AppendItem(CapturedInputLevel(7)), 0);
    ASSERT_EQ(values_.RequestKeyedValues(String("probe"), ControlPointAddressSetRef(point), 0, &asked), 0);
    ASSERT_TRUE(WaitUntilTrue([&] { return bool(asked.values); })) << mixer_->Output();
    ValueIteratorRef answer;
    ASSERT_EQ(asked.values->GetIterator(answer), 0);
    const ControlPointValue* value = answer->GetNextValue();
    ASSERT_NE(value, nullptr);
    out = *value;
    ASSERT_FALSE(out == ControlPointValue(-1.0f));
  }

  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool cueConnected_ = false;
  bool mixerConnected_ = false;
  OrvMessageTransceiverHandler automation_;
  OrvMessageTransceiverHandler mixerLink_;
  msgkit_test::HandlerTransmitter automationOut_{automation_};
  msgkit_test::HandlerTransmitter mixerOut_{mixerLink_};
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &automationOut_, 1};
  CompleteControlPointValueUpdateGateway values_{nullptr, &mixerOut_, 0, 100};
};

TEST_F(SubcueEntryCaptureMixerTest, UpdateSubcueStoresWhatTheMixerHolds) {
  int32_t cue = -1, subcue = -1;
  ASSERT_NO_FATAL_FAILURE(MakeCueOfLevel7(cue, subcue));
  ControlPointValue expected;
  ASSERT_NO_FATAL_FAILURE(AskLevel7(expected));
  ControlPointValue before;
  ASSERT_TRUE(StoredLevel(subcue, before));
  ASSERT_TRUE(before == ControlPointValue(-1.0f)) << before.ToString().Cstr();

  SubcueEntryTableWidget table(&chain_, nullptr, &values_, false, nullptr);
  table.resize(900, 300);
  table.InitializeTable();
  table.SetCueID(cue);
  ASSERT_TRUE(WaitUntilTrue([&] { return table.GetNumRows() == 1 && table.FindSubcueHeader(subcue) != nullptr; }));
  table.selectAll();
  table.UpdateItemsRequested();
  std::string updated;
  ASSERT_TRUE(WaitUntilTrue([&] {
    updated = Observe();
    return updated.find("undo: Update Subcue\n") != std::string::npos;
  })) << updated << mixer_->Output();
  ControlPointValue stored;
  ASSERT_TRUE(StoredLevel(subcue, stored));
  EXPECT_TRUE(stored == expected) << stored.ToString().Cstr() << " vs " << expected.ToString().Cstr();
  EXPECT_FALSE(table.IsCaptureInProgress());
}

TEST_F(SubcueEntryCaptureMixerTest, CaptureDifferencesGivesTheEntryANewSubcueAndLeavesTheOldOne) {
  int32_t cue = -1, subcue = -1;
  ASSERT_NO_FATAL_FAILURE(MakeCueOfLevel7(cue, subcue));
  ControlPointValue expected;
  ASSERT_NO_FATAL_FAILURE(AskLevel7(expected));

  SubcueEntryTableWidget table(&chain_, nullptr, &values_, false, nullptr);
  table.resize(900, 300);
  table.InitializeTable();
  table.SetCueID(cue);
  ASSERT_TRUE(WaitUntilTrue([&] { return table.GetNumRows() == 1 && table.FindSubcueHeader(subcue) != nullptr; }));
  table.selectAll();
  table.CaptureDiffsRequested();
  std::string captured;
  ASSERT_TRUE(WaitUntilTrue([&] {
    captured = Observe();
    return captured.find("undo: Capture Differences\n") != std::string::npos;
  })) << captured << cued_->Output();
  // One entry again, of another subcue with the old one's type text, holding the mixer's value.
  ASSERT_TRUE(WaitUntilTrue([&] {
    if (table.GetNumRows() != 1) return false;  // the server may give the new entry the old one's number
    const auto* entry = dynamic_cast<const OrvSubcueEntry*>(table.FindRowItem(table.GetRowID(0)));
    return entry != nullptr && entry->GetSubcueID() != subcue && table.FindSubcueHeader(entry->GetSubcueID()) != nullptr;
  })) << Observe();
  const auto* entry = dynamic_cast<const OrvSubcueEntry*>(table.FindRowItem(table.GetRowID(0)));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std::string(table.FindSubcueHeader(entry->GetSubcueID())->GetTypeText().Cstr()), "Mixer Settings");
  ControlPointValue stored;
  ASSERT_TRUE(StoredLevel(entry->GetSubcueID(), stored));
  EXPECT_TRUE(stored == expected) << stored.ToString().Cstr();
  ControlPointValue old;
  ASSERT_TRUE(StoredLevel(subcue, old));
  EXPECT_TRUE(old == ControlPointValue(-1.0f)) << "the old subcue stays as it was: " << old.ToString().Cstr();
}

}  // namespace
}  // namespace msgkit
