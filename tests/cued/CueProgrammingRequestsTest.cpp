// CueProgrammingRequestsTest.cpp — keyed requests of the project session through a real control-point chain, answered by the test as the mixer would.
#include "cued/CueProjectSession.h"

#include "CueTestSupport.h"
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/NetworkTestSupport.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "automation/GatewayTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace msgkit::test {
namespace {

using gwtest::F;
using gwtest::L;

const std::string kProgramPeerScript = std::string(SONAVO_SOURCE_DIR) + "/tests/cued/capture_peer.py";

/// The project session's value gateway is a window's whole chain whose transmitter keeps
/// what the mixer daemon would receive; the test answers in its place, on the loop thread.
class CueProgrammingRequestsTest : public CueServerFixture {
 protected:
  void StartWithChain() {
    StartServer();
    ASSERT_TRUE(loop_->RunOnLoop([&] {
      chain_ = std::make_unique<CompleteControlPointValueUpdateGateway>(
          nullptr, &wire_, 0, NetworkControlPointValueUpdateGateway::kNoAddressLimit);
      project_->IControlPointValueSubscriber::SetGateway(chain_.get());
      chain_->NetworkConnected(0);
    }));
  }
  void TearDown() override {
    if (loop_) {
      (void)loop_->RunOnLoop([&] {
        if (project_) project_->IControlPointValueSubscriber::SetGateway(nullptr);
        chain_.reset();
      });
    }
    CueServerFixture::TearDown();
  }

  // The requests and cancels sent so far, as "<code> <own key>[ <addresses>]".
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    (void)loop_->RunOnLoop([&] {
      for (const MessageRef& m : wire_.sent) {
        const char* key = nullptr;
        if (m->ReadStringPointer("k", 0, key) != 0) continue;
        std::string line = gwtest::Code(m->what) + " " + OwnKey(key);
        const ControlPointAddressSetRef set = GetArchivedAddressSet(*m, 0);
        if (set) {
          AddressIteratorRef walk;
          if (set->GetIterator(walk) != 0) continue;
          for (const ControlPointAddress* a = walk->GetNextAddress(); a != nullptr; a = walk->GetNextAddress()) {
            line += " " + Named(*a);
          }
        }
        out.push_back(line);
      }
    });
    return out;
  }
  // The mixer's answer to the request sent with `ownKey`: `values` for the named addresses.
  void Answer(const std::string& ownKey, const std::map<int16_t, float>& levels) {
    ASSERT_TRUE(loop_->RunOnLoop([&] {
      std::string wireKey;
      for (const MessageRef& m : wire_.sent) {
        const char* key = nullptr;
        if (m->what == MakeTypeCode("ovt7") && m->ReadStringPointer("k", 0, key) == 0 && OwnKey(key) == ownKey) {
          wireKey = key;
        }
      }
      ASSERT_FALSE(wireKey.empty()) << ownKey;
      ListAddressSet addresses;
      ListValueSet values;
      for (const auto& [index, level] : levels) {
        ASSERT_EQ(addresses.GetAddresses().AppendItem(L(index)), 0);
        ASSERT_EQ(values.GetValues().AppendItem(F(level)), 0);
      }
      // The mixer answers an end marker (no addresses asked) with empty sets.
      MessageRef reply = CreateAddressValueMessage(MakeTypeCode("ovr2"), &addresses, &values);
      ASSERT_TRUE(reply);
      ASSERT_EQ(reply->AppendString("k", String(wireKey.c_str())), 0);
      chain_->BeginIncomingBatch(0);
      EXPECT_EQ(chain_->NetworkMessageReceived(reply, 0), 0);
      chain_->EndIncomingBatch(0);
    }));
  }
  // "L5", and "wait:L5" / "fade:L5" for the time addresses of input 5's level.
  static std::string Named(const ControlPointAddress& a) {
    if (a[0] != component::kWaitTime && a[0] != component::kFadeTime) return gwtest::Name(a);
    ControlPointAddress timed;
    for (uint32_t i = 0; i + 1 < ControlPointAddress::kNumComponents; ++i) timed[i] = a[i + 1];
    return std::string(a[0] == component::kWaitTime ? "wait:" : "fade:") + gwtest::Name(timed);
  }
  static std::string OwnKey(const char* wireKey) {
    const char* colon = strchr(wireKey, ':');
    return colon != nullptr ? colon + 1 : wireKey;
  }
  // An answer for `key` handed to the session directly, as if the gateway let it through.
  void LateAnswer(const std::string& key) {
    Ref<ListValueSet> values(NewObject<ListValueSet>());
    ASSERT_TRUE(values);
    ASSERT_EQ(values->GetValues().AppendItem(F(0.75f)), 0);
    project_->KeyedValuesReceived(String(key.c_str()), gwtest::AddressRef({L(5)}), ControlPointValueSetRef(values));
  }
  int32_t Pending(const std::string& key) {
    int32_t count = -1;
    (void)loop_->RunOnLoop([&] { count = project_->GetPendingKeyedRequests(String(key.c_str())); });
    return count;
  }

  gwtest::RecordingTransmitter wire_;
  std::unique_ptr<CompleteControlPointValueUpdateGateway> chain_;
};

/// A peer scenario that stops after its commands ("READY") until the test has answered.
class Peer {
 public:
  explicit Peer(const std::string& scenario, uint16_t port) : peer_(kProgramPeerScript, scenario, port) {}
  bool Ready() { return peer_.WaitForLine("READY"); }
  bool Go() { return peer_.Continue(); }
  void Finish() {
    const int code = peer_.Finish();
    EXPECT_EQ(code, 0) << peer_.Output();
  }
  const std::string& Output() { return peer_.Output(); }

 private:
  msgkit_test::PythonPeer peer_;
};

TEST_F(CueProgrammingRequestsTest, CueUpdateAsksEachSubcueOnceThenTheEndMarkerAndStoresTheAnswer) {
  StartWithChain();
  Peer peer("update_cue_in_place", port_);
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  // Subcue 3 appears twice in cue 1 and is asked once; the externals subcue 4 is not
  // asked; cue 2 has no entries and sends no end marker.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"ovt7 US3:-1:1:-1: L5 wait:L5 fade:L5 L6 wait:L6 fade:L6", "ovt7 ENDUCU1"}));
  EXPECT_EQ(Pending("US3:-1:1:-1:"), 1);
  Answer("US3:-1:1:-1:", {{5, 0.75f}, {6, 0.25f}});
  Answer("ENDUCU1", {});
  EXPECT_EQ(Pending("US3:-1:1:-1:"), 0);
  ASSERT_TRUE(peer.Go());
  peer.Finish();
}

TEST_F(CueProgrammingRequestsTest, BlankUpdateAsksOnlyForEntriesWithoutValueAndLogsTheSubcue) {
  StartWithChain();
  Peer peer("update_blanks", port_);
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"ovt7 US3:-1:-2:-1: L6 wait:L6 fade:L6"}));
  Answer("US3:-1:-2:-1:", {{6, 0.25f}});
  ASSERT_TRUE(peer.Go());
  peer.Finish();
}

TEST_F(CueProgrammingRequestsTest, DifferenceCaptureGivesOnlyThatCueANewSubcue) {
  StartWithChain();
  Peer peer("capture_differences", port_);
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"ovt7 US3:1:1:-1: L5 wait:L5 fade:L5 L6 wait:L6 fade:L6", "ovt7 ENDUCD1",
                                              "ovt7 US3:-1:-1:-1: L5 wait:L5 fade:L5 L6 wait:L6 fade:L6"}));
  Answer("US3:1:1:-1:", {{5, 0.75f}});
  Answer("ENDUCD1", {});
  // The quiet direct update of the shared subcue: in place, no line of its own.
  Answer("US3:-1:-1:-1:", {{6, 0.5f}});
  ASSERT_TRUE(peer.Go());
  peer.Finish();
}

TEST_F(CueProgrammingRequestsTest, ProgrammingByTypeRepliesWithTheCountAndEachAnswerWithTheKey) {
  StartWithChain();
  Peer peer("program_by_type", port_);
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  const std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  // The copy cue is the cue (CueY); the reply client is the requester's session id.
  EXPECT_EQ(sent[0].rfind("ovt7 US3:1:-1:", 0), 0u) << sent[0];
  EXPECT_NE(sent[0].find(":PROG_run1 L5 wait:L5"), std::string::npos) << sent[0];
  EXPECT_EQ(sent[1].rfind("ovt7 US5:1:-1:", 0), 0u) << sent[1];
  for (const std::string& line : sent) Answer(line.substr(5, line.find(' ', 5) - 5), {{5, 0.75f}});
  ASSERT_TRUE(peer.Go());
  peer.Finish();
}

TEST_F(CueProgrammingRequestsTest, CancelMatchesTheKeyAsSubstringAndLateAnswersChangeNothing) {
  StartWithChain();
  Peer peer("cancel_programming", port_);
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  // Run "12" was asked, then "1" cancelled: the key of run 12 holds "PROG_1" too.
  std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].rfind("ovt7 US3:-1:-1:", 0), 0u) << sent[0];
  EXPECT_EQ(sent[1].rfind("ovt= US3:-1:-1:", 0), 0u) << sent[1];
  const std::string key = sent[0].substr(5, sent[0].find(' ', 5) - 5);
  EXPECT_EQ(Pending(key), 0);
  // An answer that still arrives for the cancelled key is refused.
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    LateAnswer(key);
  }));
  ASSERT_TRUE(peer.Go());
  peer.Finish();
}

TEST_F(CueProgrammingRequestsTest, KeyNumbersPastThirtyTwoBitsNameNoCue) {
  StartWithChain();
  Peer peer("oversized_key_numbers", port_);
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  // 2^32 + 1 would wrap to cue 1.
  const std::string key = "US3:4294967297:-1:-1:";
  ASSERT_TRUE(loop_->RunOnLoop(
      [&] { ASSERT_EQ(project_->RequestKeyedValues(String(key.c_str()), ControlPointAddressSetRef()), 0); }));
  Answer(key, {{5, 0.75f}});
  ASSERT_TRUE(peer.Go());
  peer.Finish();
}

TEST_F(CueProgrammingRequestsTest, ConnectionChangeForgetsPendingRequests) {
  StartWithChain();
  LevelledLog log;
  Peer peer("pending_then_reconnect", port_);
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  // A programming request, and a cue update whose end marker is still out (the first
  // update found no subcue in cue 2 and asked nothing).
  const std::vector<std::string> sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].rfind("ovt7 US5:-1:2:-1:", 0), 0u) << sent[1];
  EXPECT_EQ(sent[2], "ovt7 ENDUCU2");
  const std::string key = sent[0].substr(5, sent[0].find(' ', 5) - 5);
  EXPECT_EQ(Pending(key), 1);
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    chain_->NetworkDisconnected(0);
    chain_->NetworkConnected(0);
    EXPECT_EQ(project_->CountPendingKeys(), 0u);
    // The end marker ended unanswered: the update did not finish, so no summary.
    for (const LoggedLine& line : log.Lines()) EXPECT_EQ(line.text.find("subcues in cue 2"), std::string::npos);
    // The answer to a request of the old link, and a cancel that finds nothing.
    LateAnswer(key);
  }));
  ASSERT_TRUE(peer.Go());
  peer.Finish();
  EXPECT_EQ(Sent().size(), 3u);  // the late cancel sent nothing
}

}  // namespace
}  // namespace msgkit::test
