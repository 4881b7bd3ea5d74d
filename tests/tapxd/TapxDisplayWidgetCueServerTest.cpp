// TapxDisplayWidgetCueServerTest.cpp — names of the cues and subcues a deck's entries refer to, from the running cue server.
#include "tapxd/TapxDisplayWidget.h"

#include "controlpoints/RecordingGateway.h"
#include "cued/CueServerProcessSupport.h"
#include "widgets/MixerChainTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

// Runs a widget against a live cue server process to see that the cue names behind deck entries
// arrive and stay current. A Python peer changes the server's data over its own connection, while
// the widget listens through the chain. The names reach the widget asynchronously, so the test
// polls for them after each change.
const std::string kReferencePeer = std::string(SONAVO_SOURCE_DIR) + "/tests/tapxd/deck_reference_peer.py";

class TapxDisplayWidgetCueServerTest : public cued_process_test::CueServerProcessFixture {
 protected:
  // The order matters: the application object must exist before the Qt based members are used, and
  // the server must be running before the chain connects to its port.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    StartAll();
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
  }
  void RunPeer(const char* scenario) {
    msgkit_test::PythonPeer peer(kReferencePeer, scenario, cuePort_);
    ASSERT_TRUE(peer.Started());
    ASSERT_EQ(peer.Finish(), 0) << peer.Output() << cued_->Output();
  }
  // Members are built in this order and destroyed in reverse. The transmitter is built from the
  // connection and the chain holds the transmitter's address, so each must be declared after what
  // it uses.
  msgkit::OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  msgkit::OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  msgkit::CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
};

ReelixDeckEntryRef Reference(const char* number, uint8_t kind) {
  ReelixDeckEntryRef e(NewObject<ReelixDeckEntry>());
  e->SetFileName(String(number));
  e->SetKind(kind);
  return e;
}

TEST_F(TapxDisplayWidgetCueServerTest, EntriesShowTheNamesOfTheirCueAndSubcue) {
  // The peer has exited before the widget exists, so these names can't come from a change the
  // widget saw happen.
  RunPeer("name_references");
  testkit::RecordingGateway values;
  TapxDisplayWidget widget(&chain_, &values, nullptr, nullptr);
  widget.SetPageIndices(0, 0, 0);
  ReelixDeckData data;
  (void)data.GetEntries().PutValue(0, Reference("12", 9));
  (void)data.GetEntries().PutValue(1, Reference("12", 10));
  widget.SetDeckData(data);

  const auto named = [&](bool subcue, const char* name) {
    // A null result means no name is known yet, which counts as not matching, so the wait goes on.
    const QString* text = widget.GetReferenceName(12, subcue);
    return text != nullptr && *text == QString::fromUtf8(name);
  };
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] { return named(false, "Opening") && named(true, "Door slam"); }))
      << cued_->Output();

  // A rename reaches the subscribed cue.
  RunPeer("rename_cue");
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] { return named(false, "Finale"); })) << cued_->Output();
  // No wait is needed here, since this name was already present and the rename must leave it
  // alone.
  EXPECT_TRUE(named(true, "Door slam"));
}

}  // namespace
}  // namespace msgkit
