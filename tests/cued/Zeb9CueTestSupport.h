// Zeb9CueTestSupport.h — a recording frame session, the mixer side of its link and a fixture holding both, for the frame session's tests.
#pragma once

#include "cued/Zeb9CueProjectSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/RecordingGateway.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "cued/MixerMonitorSession.h"
#include "cued/Zeb9IsolatesWatcher.h"
#include "db/MixerParameterSubcueData.h"
#include "db/OrvParameterSet.h"
#include "db/OrvSubcueTypeData.h"
#include "db/ReelixDeckData.h"
#include "db/ReelixDeckEntry.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "cued/CueTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace msgkit::test {

/// The mixer daemon's side of the link: records what the session sends and asks.
class MixerLinkGateway : public testkit::RecordingGateway {
 public:
  // One entry per send, in call order. The reference is kept, so a message edited after it was
  // sent shows the edit here too.
  std::vector<MessageRef> sent;
  std::vector<std::string> keys;
  // Addresses of successive requests run together without a mark between them. A request with a
  // null set adds its key to `keys` but nothing here.
  std::vector<ControlPointAddress> keyedAddresses;
  int32_t removeAllCalls = 0;
  // Set by the test to make the link look down. Nothing here reacts to the change by itself; the
  // session sees it when it next asks IsConnected.
  bool connected = true;

  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber*) override {
    sent.push_back(message);
    return 0;
  }
  [[nodiscard]] bool IsConnected() const override { return connected; }
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses, int32_t,
                                           IControlPointValueSubscriber*) override {
    keys.emplace_back(key.Cstr());
    AddressIteratorRef it;
    if (addresses && addresses->GetIterator(it) == 0) {
      for (const ControlPointAddress* a = it->GetNextAddress(); a != nullptr; a = it->GetNextAddress()) {
        keyedAddresses.push_back(*a);
      }
    }
    return 0;
  }
  // Counts the call and leaves `keys` and `keyedAddresses` alone, so they stay a history of
  // requests and not a list of live subscriptions.
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber*) override {
    ++removeAllCalls;
    return 0;
  }
};

/// Records every frame operation with its arguments, in call order; the clock is the
/// test's.
class RecordingFrameSession : public Zeb9CueProjectSession {
 public:
  using Zeb9CueProjectSession::Zeb9CueProjectSession;

  // One recorded operation. SendTrajectoryNode(3, 1, 0, d) gives the text "TrajNode 3 1 0"; its
  // payload is found in `data` and leaves no trace in the text.
  struct Call {
    std::string text;  // operation and numeric arguments, "null"/"msg" for the data
    MessageRef data;
    bool configToMixer = true;  // the session's setting during the call
  };
  std::vector<Call> calls;
  // Stands still until a test moves it, so code that waits for time to pass sees none between two
  // calls unless the test adds some.
  uint64_t nowMicros = 1'000'000'000;
  // Returned by ComputeProjectSignature whatever the project holds. A test changes it to play a
  // changed project, or keeps it to play an unchanged one.
  int32_t signature = 4242;

  // Gives the operations alone, so a test can compare a whole sequence, order included, with one
  // list of strings.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.text);
    return out;
  }

  // The arguments widen to int64_t, so a uint8_t DSP number of 1 is written as "1" and not as a
  // character.
  void SendVersionToDSP(uint8_t dsp) override { Record("Version", {dsp}); }
  void SendProjectHeader() override { Record("Header", {}); }
  void SendTrajectoryCreated(int32_t id, const MessageRef& d) override { Record("TrajCreated", {id}, d); }
  void SendTrajectoryChanged(int32_t id, const MessageRef& d) override { Record("TrajChanged", {id}, d); }
  void SendTrajectoryCleared(int32_t id) override { Record("TrajCleared", {id}); }
  void SendTrajectoryNode(int32_t id, int32_t n, int32_t pos, const MessageRef& d) override {
    Record("TrajNode", {id, n, pos}, d);
  }
  void SendTrajectoryIndexChanged(int32_t id, int32_t n, int32_t pos, const MessageRef& d) override {
    Record("TrajIndex", {id, n, pos}, d);
  }
  void SendPanoscapeMapCreated(int32_t id, const MessageRef& d) override { Record("MapCreated", {id}, d); }
  void SendPanoscapeMapChanged(int32_t id, const MessageRef& d) override { Record("MapChanged", {id}, d); }
  void SendPanoscapeNodeCreated(int32_t id, int32_t n, const MessageRef& d) override {
    Record("MapNodeCreated", {id, n}, d);
  }
  void SendPanoscapeNodeChanged(int32_t id, int32_t n, const MessageRef& d) override {
    Record("MapNodeChanged", {id, n}, d);
  }
  void SendPanoscapeLinkChanged(int32_t id, int32_t n, int32_t l, const MessageRef& d) override {
    Record("MapLink", {id, n, l}, d);
  }
  void SendPanoscapeTrisetChanged(int32_t id, int32_t s, const MessageRef& d) override {
    Record("MapTriset", {id, s}, d);
  }
  void SendCueListCreated(int32_t id, const MessageRef& d) override { Record("ListCreated", {id}, d); }
  void SendCueListChanged(int32_t id, const MessageRef& d) override { Record("ListChanged", {id}, d); }
  void SendCueListEntryChanged(int32_t id, int32_t e, const MessageRef& d) override {
    Record("ListEntry", {id, e}, d);
  }
  // The operation character joins the name without a space, while the numbers follow with one: op
  // 'x' with 1, 2, 0 gives "ListIndexx 1 2 0".
  void SendCueListIndexChanged(int32_t id, int32_t e, char op, int32_t pos, const MessageRef& d) override {
    Record(std::string("ListIndex") + op, {id, e, pos}, d);
  }
  void SendCueCreated(int32_t id, const MessageRef& d) override { Record("CueCreated", {id}, d); }
  void SendCueChanged(int32_t id, const MessageRef& d) override { Record("CueChanged", {id}, d); }
  void SendCueEntryChanged(int32_t id, int32_t e, const MessageRef& d) override { Record("CueEntry", {id, e}, d); }
  void SendSubcueData(int32_t id, const MessageRef& d) override { Record("SubcueData", {id}, d); }
  void SendSubcueName(int32_t id, const MessageRef& d) override { Record("SubcueName", {id}, d); }
  void UploadBootScript(const MessageRef& d) override { Record("BootScript", {}, d); }
  // The sequence is unsigned and widened, so 4294967295 prints as itself; the signature is signed
  // and may print with a minus.
  void SendProjectSignature(uint8_t dsp, uint32_t seq, int32_t sig) override {
    Record("Signature", {dsp, int64_t(seq), sig});
  }
  void SendMessageToDSP(uint8_t dsp, const MessageRef& m) override { Record("ToDSP", {dsp}, m); }
  void GreetNewDSP(uint8_t dsp) override { Record("Greet", {dsp}); }
  // Answers without recording, so asking for the signature leaves no entry in `calls`.
  int32_t ComputeProjectSignature() override { return signature; }
  void SendTrackFromTopDone(int32_t p, int32_t l, int32_t e, int32_t t) override { Record("TFTDone", {p, l, e, t}); }

 protected:
  uint64_t CurrentTimeMicros() const override { return nowMicros; }
  // A fixed text, so tests of the code that hands out a report need not know its contents. The
  // report tests call AppendProjectReport instead.
  String BuildProjectReport() override { return String("report"); }

 private:
  void Record(const std::string& op, std::initializer_list<int64_t> args, const MessageRef& data = MessageRef(),
              bool withData = false) {
    (void)withData;
    std::string text = op;
    for (int64_t a : args) text += " " + std::to_string(a);
    // The mixer setting is read now because it can differ by the time the test looks at the call.
    calls.push_back({text, data, IsSendingConfigToMixer()});
  }
};

/// A client session the tests send commands as; keeps the replies and refuses the
/// privileges in `denied`.
class ReplyCollector : public CueSession {
 public:
  [[nodiscard]] const char* TypeName() const override { return "Test Client"; }
  [[nodiscard]] bool IsCueClient() const override { return true; }
  // An empty `denied` permits everything; one matching entry is enough to refuse.
  [[nodiscard]] bool IsActionPermitted(int32_t privilege) const override {
    for (int32_t d : denied) {
      if (d == privilege) return false;
    }
    return true;
  }
  /// Refused as `denied` is, and for the privileges of `deniedItems` on those items
  /// (the index of a one-component address).
  [[nodiscard]] bool IsActionPermittedAt(int32_t privilege, const ControlPointAddress& address) const override {
    // The pair {p, 3} refuses privilege p only where the address's first component is 3. With no
    // matching pair the general `denied` list decides.
    for (const auto& [p, index] : deniedItems) {
      if (p == privilege && address[0] == index) return false;
    }
    return IsActionPermitted(privilege);
  }
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef& msg, void*) override {
    replies.push_back(msg);
  }
  std::vector<int32_t> denied;
  std::vector<std::pair<int32_t, int16_t>> deniedItems;
  std::vector<MessageRef> replies;
};

// Uses EXPECT because ASSERT needs a function returning void; after a failed append the message is
// still returned, without that value.
inline MessageRef Msg(std::initializer_list<std::pair<const char*, int32_t>> ints, uint32_t what = 0) {
  MessageRef m = ObtainMessageFromPool(what);
  for (const auto& [name, value] : ints) EXPECT_EQ(m->AppendInt32(name, value), 0);
  return m;
}

class Zeb9CueProjectSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(kCueOptionAutoSendProject); }
  void TearDown() override { Stop(); }

  // Builds a fresh session on a fresh server. A failed ASSERT leaves only this function, so a test
  // that calls Start itself runs on afterwards. What `gateway_` recorded is kept across restarts.
  void Start(uint32_t options) {
    // Pooled nodes keep their index name counters; with empty pools free ids start as in a new process.
    FlushAllObjectPools();
    session_ = Ref<RecordingFrameSession>(
        new RecordingFrameSession(String(), 1, 2, preserved_, log_, "default", options));
    // Done before the session joins the server, so the link is already there for whatever the
    // session does on being attached.
    session_->IControlPointValueSubscriber::SetGateway(&gateway_);
    server_ = std::make_unique<ReflectServer>();
    server_->SetDoLogging(false);
    ASSERT_EQ(server_->AddSessionWithSocket(AbstractReflectSessionRef(session_.GetItem()), -1), 0);
    client_ = Ref<ReplyCollector>(new ReplyCollector);
    // Drops what attaching recorded, so a test's list begins with its own first operation.
    session_->calls.clear();
  }
  // Does nothing once the server is gone, so a test may call Stop itself and TearDown may follow.
  void Stop() {
    if (!server_) return;
    server_->Cleanup();
    // `session_` still holds a reference after Cleanup, which keeps the object alive for this
    // call. Without the detach, the gateway reused by the next Start could still be tied to the
    // old session.
    session_->IControlPointValueSubscriber::SetGateway(nullptr);
    session_.ReleaseItem();
    server_.reset();
  }

  // Takes a path below the project root: "title" is stored as "svproj/default/title". The node is
  // not put in its parent's ordered index.
  void Store(const std::string& path, const MessageRef& payload) {
    ASSERT_EQ(session_->StoreDataNode(String(("svproj/default/" + path).c_str()), payload, true, true, false, false,
                                      nullptr),
              0)
        << path;
  }
  void Remove(const std::string& path) {
    ASSERT_EQ(session_->DeleteMatchingNodes(String(("svproj/default/" + path).c_str()), ConstQueryFilterRef(), false),
              0);
  }
  // A null result means that there is no such node or that the node holds a null payload.
  MessageRef Payload(const std::string& path) {
    const DataNode* node = session_->FindNodeByPath(String(("svproj/default/" + path).c_str()));
    return node != nullptr ? node->GetPayload() : MessageRef();
  }
  // Hands the command straight to the session, with `client_` as sender, so that client's
  // permissions apply and its `replies` receive the answers. The client itself is never added to
  // the server.
  void Command(const MessageRef& command) { session_->MessageReceivedFromSession(*client_, command, nullptr); }
  void FrameId(uint8_t dsp, const ControlPointValue& value) {
    session_->ControlPointValueUpdated(ControlPointAddress(component::kFrame, component::kID, dsp), value);
  }
  // Move `nowMicros` first, then call this; the pulse and CurrentTimeMicros then agree on the
  // time.
  void Pulse() { session_->OnPulse(session_->nowMicros, 0); }

  // Declared before `session_`, so it is destroyed after it.
  MixerLinkGateway gateway_;
  Message preserved_;
  Message log_;
  Ref<RecordingFrameSession> session_;
  std::unique_ptr<ReflectServer> server_;
  Ref<ReplyCollector> client_;
};

}  // namespace msgkit::test
