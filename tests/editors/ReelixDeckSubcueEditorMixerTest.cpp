// ReelixDeckSubcueEditorMixerTest.cpp — deck-mode editors on a whole Simframe instance: an edit written to a virtual deck's media reaches another operator's editor of that deck.
#include "editors/ReelixDeckSubcueEditor.h"

#include "controlpoints/ComponentCodes.h"
#include "e2e/SimframeInstanceSupport.h"
#include "support/ScopedRuntimeFolder.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvLineEdit.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using msgkit_test::WaitUntilTrue;

/// One operator: a connection to the instance's mixer daemon and the gateway chain on it.
struct MixerOperator {
  // Declaration order matters here: the transmitter refers to connection and the chain points to
  // the transmitter, so each must be declared after what it uses. Destruction then runs backwards
  // and takes the chain down first.
  OrvMessageTransceiverThreadPool pool{msgkit_test::TestApplication()};
  bool connected = false;
  OrvMessageTransceiverHandler connection;
  msgkit_test::HandlerTransmitter transmitter{connection};
  CompleteControlPointValueUpdateGateway chain{nullptr, &transmitter, 0, 100};
};

/// A deck-mode editor bound to unit 1, deck 1 as a deck strip binds it, shown.
std::unique_ptr<ReelixDeckSubcueEditor> BoundEditor(MixerOperator& op) {
  auto e = std::make_unique<ReelixDeckSubcueEditor>(false, &op.chain, nullptr, nullptr, nullptr);
  e->SetBaseAddress(ControlPointAddress(kReelix, kDeck, kMedia));
  e->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
  e->SetOffsetAddress(1, ControlPointAddress(0, 0, 0, 0, 1));
  e->SetPageIndices(0, 0, 0);
  e->show();
  return e;
}

// Starts a complete instance for each test and stops it afterwards. The reserved instance number
// determines both the shared memory key and the mixer port, so the daemons and the connections
// made by Connect agree on the same instance.
class DeckEditorMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_FALSE(runtime_.Path().empty());
    reservation_ = simframe_instance::ReserveFreeInstance();
    ASSERT_NE(reservation_.Instance(), 0u) << "no instance has all its ports free";
    key_ = "Simframe-" + std::to_string(reservation_.Instance());
    frame_link_test::ProcessRun start({frame_link_test::SimframePath(), "startall", "shmem=" + key_});
    // Set before the exit code is checked, so a start that fails halfway or runs out of time is
    // still followed by stopall in TearDown.
    started_ = true;
    ASSERT_EQ(start.Finish(frame_link_test::kStartallDeadlineMillis), 0) << start.Output();
    mixerPort_ = PortsForInstance(reservation_.Instance()).ravozo;
  }
  void TearDown() override {
    if (!started_) return;
    // The stop runs twice and its result is ignored, so trouble while stopping does not turn a
    // passed test into a failed one. The key limits it to the instance that this fixture started.
    for (int i = 0; i < 2; ++i) {
      frame_link_test::ProcessRun stop({frame_link_test::SimframePath(), "stopall", "shmem=" + key_});
      (void)stop.Finish();
    }
  }
  bool Connect(MixerOperator& op) {
    return msgkit_test::ConnectChain(op.connection, op.pool, op.chain, mixerPort_, op.connected);
  }
  static std::vector<std::string> Names(const ReelixDeckSubcueEditor& e) {
    std::vector<std::string> out;
    for (ReelixDeckEntryItem* row : e.GetRows()) out.emplace_back(row->GetEntry().GetFileName().Cstr());
    return out;
  }

  cued_process_test::ScopedRuntimeFolder runtime_;  // first: outlives the daemons
  simframe_instance::InstanceReservation reservation_;
  std::string key_;
  bool started_ = false;
  uint16_t mixerPort_ = 0;
};

// The editors use separate connections, so names can reach the second one just by way of the mixer
// daemon.
TEST_F(DeckEditorMixerTest, AnEditReachesAnotherOperatorsEditorOfTheDeck) {
  MixerOperator first;
  MixerOperator second;
  ASSERT_TRUE(Connect(first));
  ASSERT_TRUE(Connect(second));
  auto editor = BoundEditor(first);
  auto other = BoundEditor(second);
  EXPECT_EQ(editor->Widgets().unitsEdit->text(), "1");
  // The deck's value as it is now arrives first; an edit before it would be replaced by it.
  ASSERT_TRUE(WaitUntilTrue([&] { return editor->IsValueKnown() && other->IsValueKnown(); }));
  editor->ApplyChosenFiles({"/mnt/scsi0/tapxaudio/show/act1.wav", "/home/op/act2.wav"}, false);
  // Checked before waiting on the other editor: two empty lists would also compare equal, and the
  // wait below would then succeed without anything having been sent.
  ASSERT_EQ(Names(*editor), (std::vector<std::string>{"show/act1.wav", "act2.wav"}));
  ASSERT_TRUE(WaitUntilTrue([&] { return Names(*other) == Names(*editor); }))
      << "the virtual deck holds the edit and tells the other operator";
  ASSERT_EQ(other->GetRows().size(), 2u);
  // Without channel hints a file takes one send, the lowest free one, so the second file has "2".
  // This shows that more than the file name made the trip.
  EXPECT_EQ(other->GetRows()[1]->GetEntry().GetChannelsText(), String("2"));
}

// The subcue editor is not bound to the deck. It takes its target from the typed unit and deck,
// asks the mixer when the button is clicked, and receives the entries later, which is why the
// result is waited for.
TEST_F(DeckEditorMixerTest, UpdateSubcueTakesTheLiveDecksEntries) {
  MixerOperator deckSide;
  MixerOperator subcueSide;
  ASSERT_TRUE(Connect(deckSide));
  ASSERT_TRUE(Connect(subcueSide));
  auto deck = BoundEditor(deckSide);
  ASSERT_TRUE(WaitUntilTrue([&] { return deck->IsValueKnown(); }));
  deck->ApplyChosenFiles({"/mnt/scsi0/tapxaudio/live/one.wav"}, false);
  ReelixDeckSubcueEditor subcue(true, &subcueSide.chain, nullptr, nullptr, nullptr);
  subcue.SetSubcueID(7);
  subcue.Widgets().unitsEdit->setText("1");
  subcue.Widgets().decksEdit->setText("1");
  // The texts are set from code, so the button's state is refreshed explicitly before it is
  // checked and clicked.
  subcue.UpdateButtons();
  ASSERT_TRUE(subcue.Widgets().updateButton->isEnabled());
  // The mixer holds the edit once another subscriber of the deck sees it.
  auto watcher = BoundEditor(subcueSide);
  ASSERT_TRUE(WaitUntilTrue([&] { return Names(*watcher) == std::vector<std::string>{"live/one.wav"}; }));
  subcue.Widgets().updateButton->click();
  ASSERT_TRUE(WaitUntilTrue([&] { return Names(subcue) == std::vector<std::string>{"live/one.wav"}; }))
      << "the mixer answers the keyed request with the deck's media";
  // The update takes over the deck's entries but must leave the target fields as typed, or the
  // next update would address something else.
  EXPECT_EQ(subcue.Widgets().unitsEdit->text(), "1");
  EXPECT_EQ(subcue.Widgets().decksEdit->text(), "1");
}

}  // namespace
}  // namespace msgkit
