// AutomationProtocolSupport.h — readable automation-protocol messages, a title-recording transmitter, and a loopback cue server and window.
#pragma once

#include "automation/INetworkTransmitter.h"
#include "automation/NetworkTestSupport.h"
#include "controlpoints/INetworkReceiver.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/MessageTransceiverThread.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/reflector/TransceiverConstants.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace msgkit::autotest {

/// The eight letters a subscriber's tag starts with, written out here: for each byte of
/// the low 32 bits of its address, least significant first, 'A' + low nibble, then
/// 'A' + high nibble.
inline std::string TagLetters(const void* subscriber) {
  const uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(subscriber));
  std::string out;
  for (int byte = 0; byte < 4; ++byte) {
    const uint32_t b = (id >> (8 * byte)) & 0xFF;
    out += char('A' + (b & 0x0F));
    out += char('A' + (b >> 4));
  }
  return out;
}

/// A message as a peer reads it: the what-code, then each field in order as
/// name=value[,value...]; strings bare, bools true/false, sub-messages in braces.
/// "!Pc= !SnKy={CueB a={dbod}},{CueH !SnKy=b} undotitle=Move".
inline std::string Describe(const Message& message) {
  std::string out = gwtest::Code(message.what);
  MessageFieldIterator it = message.IterateFieldNames();
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) {
    out += " " + std::string(name->Cstr()) + "=";
    uint32_t type = 0;
    uint32_t count = 0;
    if (message.DescribeField(*name, &type, &count, nullptr) != 0) continue;
    for (uint32_t i = 0; i < count; ++i) {
      if (i > 0) out += ",";
      String text;
      MessageRef sub;
      bool flag = false;
      int32_t number = 0;
      if (message.ReadString(*name, i, text) == 0) {
        out += text.Cstr();
      } else if (message.ReadBool(*name, i, flag) == 0) {
        out += flag ? "true" : "false";
      } else if (message.ReadInt32(*name, i, number) == 0) {
        out += std::to_string(number);
      } else if (message.ReadMessage(*name, i, sub) == 0) {
        const std::string inner = Describe(*sub);
        out += "{" + (sub->what == 0 && sub->GetNumFields() == 0 ? std::string() : inner) + "}";
      } else {
        out += "<" + gwtest::Code(type) + ">";
      }
    }
  }
  return out;
}

inline std::vector<std::string> DescribeAll(const std::vector<MessageRef>& messages) {
  std::vector<std::string> out;
  for (const MessageRef& m : messages) out.push_back(Describe(*m));
  return out;
}

/// The recording transmitter that also keeps every PendingBatchesChanged title.
class TitleTransmitter : public gwtest::RecordingTransmitter {
 public:
  std::vector<std::string> titles;
  void PendingBatchesChanged(const String& title) override { titles.emplace_back(title.Cstr()); }
  std::vector<std::string> Sent() const { return DescribeAll(sent); }
};

// ---------------------------------------------------------------------------------
// Loopback cue server

constexpr uint32_t kCueB = MakeTypeCode("CueB");
constexpr uint32_t kCueC = MakeTypeCode("CueC");
constexpr uint32_t kCueD = MakeTypeCode("CueD");
constexpr uint32_t kCueH = MakeTypeCode("CueH");

/// What the fake servers saw, in arrival order (loop thread writes, test reads under the lock).
struct ServerLog {
  std::mutex mutex;
  std::vector<std::string> received;  // Describe() of each message from a client
  std::vector<std::string> Snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    received.clear();
  }
};

/// A storage session that stands in for the cue daemon's client session: it keeps the
/// project under its node "svproj", reflects changes to its own client as the cue
/// daemon does, and executes the node commands "CueB", "CueC", "CueD" and "CueH" the way
/// the cue daemon maps them onto the storage commands. Storage commands, batches and
/// echoes are the real session's. Every message it gets is logged, batch members too.
class FakeCueSession : public StorageReflectSession {
 public:
  explicit FakeCueSession(ServerLog* log, bool reflectToSelf) : log_(log), reflectToSelf_(reflectToSelf) {}

  [[nodiscard]] int32_t OnAttachedToServer() override {
    if (StorageReflectSession::OnAttachedToServer() != 0) return -1;
    if (!reflectToSelf_) return 0;
    MessageRef self = ObtainMessageFromPool(MakeTypeCode("!Pc1"));
    if (!self || self->AppendBool("!Self", true) != 0) return -1;
    StorageReflectSession::MessageReceivedFromGateway(self, nullptr);
    return 0;
  }

  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override {
    if (!msg) return;
    {
      std::lock_guard<std::mutex> lock(log_->mutex);
      log_->received.push_back(Describe(*msg));
    }
    switch (msg->what) {
      case kCueB: {
        MessageFieldIterator it = msg->IterateFieldNames(kMessageTypeCode);
        for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) {
          MessageRef payload;
          for (uint32_t i = 0; msg->ReadMessage(*name, i, payload) == 0; ++i) {
            (void)StoreDataNode(String("svproj/") + *name, payload, true, true, false, false, nullptr);
          }
        }
        return;
      }
      case kCueC: {
        MessageRef insert = ObtainMessageCopyFromPool(*msg);
        String key;
        if (!insert || insert->ReadString("!SnKy", 0, key) != 0) return;
        (void)insert->OverwriteString(true, "!SnKy", 0, String("svproj/") + key);
        insert->what = MakeTypeCode("!Pc8");
        StorageReflectSession::MessageReceivedFromGateway(insert, userData);
        return;
      }
      case kCueH: {
        String key;
        for (uint32_t i = 0; msg->ReadString("!SnKy", i, key) == 0; ++i) {
          (void)DeleteMatchingNodes(String("svproj/") + key, ConstQueryFilterRef(), false);
        }
        return;
      }
      case kCueD: {
        MessageRef reorder = ObtainMessageCopyFromPool(*msg);
        if (!reorder) return;
        reorder->what = MakeTypeCode("!Pc?");
        StorageReflectSession::MessageReceivedFromGateway(reorder, userData);
        return;
      }
      default:
        StorageReflectSession::MessageReceivedFromGateway(msg, userData);
    }
  }

 private:
  ServerLog* log_;
  bool reflectToSelf_;
};

class FakeCueSessionFactory : public StorageReflectSessionFactory {
 public:
  FakeCueSessionFactory(ServerLog* log, bool reflectToSelf) : log_(log), reflectToSelf_(reflectToSelf) {}
  [[nodiscard]] AbstractReflectSession* CreateSession(const String&) override {
    auto* session = new FakeCueSession(log_, reflectToSelf_);
    if (ConfigureSession(*session) != 0) {
      delete session;
      return nullptr;
    }
    return session;
  }

 private:
  ServerLog* log_;
  bool reflectToSelf_;
};

/// A real server loop on a free loopback port, run on a thread of its own: the cue daemon
/// (fake cue sessions that see their own changes) or the host daemon (plain storage
/// sessions that do not).
class LoopbackServer {
 public:
  explicit LoopbackServer(bool cueDaemon) {
    SetLocalhostAddressOverride(kLoopbackIPAddress);
    server_.SetDoLogging(false);
    factory_ = Ref<FakeCueSessionFactory>(new FakeCueSessionFactory(&log, cueDaemon));
    EXPECT_EQ(server_.InstallAcceptFactory(0, factory_), 0);
    port = factory_->GetPort();
    loop_ = std::make_unique<test::LoopThread>(server_);
    loop_->Start();
  }
  ~LoopbackServer() {
    EXPECT_EQ(loop_->Stop(), 0);
    loop_.reset();
    server_.Cleanup();
    SetLocalhostAddressOverride(0);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  /// Ends every client session, as a server restart or a lost link would.
  void DropClients() {
    EXPECT_TRUE(loop_->RunOnLoop([this] {
      SessionTable::Iterator it = server_.GetSessions();
      for (AbstractReflectSessionRef* s = it.NextValue(); s != nullptr; s = it.NextValue()) {
        if (dynamic_cast<StorageReflectSession*>(s->GetItem()) != nullptr) (*s)->EndSession();
      }
    }));
  }
  /// Waits until the server has received a message described as `text`.
  bool WaitForReceived(const std::string& text) {
    return loop_->WaitOnLoop([&] {
      for (const std::string& r : log.Snapshot()) {
        if (r == text) return true;
      }
      return false;
    });
  }

  uint16_t port = 0;
  ServerLog log;

 private:
  ReflectServer server_;
  Ref<FakeCueSessionFactory> factory_;
  std::unique_ptr<test::LoopThread> loop_;
};

/// A window's network transmitter over real TCP: one client transceiver thread per
/// connection id. The test thread pumps it: each batch of results becomes, for the
/// connection's receiver, NetworkConnected / one incoming burst / NetworkDisconnected,
/// as the window delivers them. Sends on a connection that is not up answer -1.
class LoopbackWindow : public INetworkTransmitter {
 public:
  ~LoopbackWindow() override {
    for (auto& [id, link] : links_) link->thread.StopThread(true);
  }

  /// Connects `connectionId` to the server's port; its results go to `receiver`.
  void Connect(int32_t connectionId, uint16_t port, INetworkReceiver* receiver) {
    std::unique_ptr<Link>& link = links_[connectionId];
    if (!link) {
      link = std::make_unique<Link>();
      ASSERT_EQ(link->thread.StartThread(), 0);
    }
    link->receiver = receiver;
    ASSERT_EQ(link->thread.ConnectByAddress(kLoopbackIPAddress, port), 0);
  }

  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t connectionId) override {
    auto it = links_.find(connectionId);
    if (it == links_.end() || !it->second->up || !message) return -1;
    ++sentCount;
    return it->second->thread.SendMessageToSessions(message);
  }
  void PendingBatchesChanged(const String& title) override { titles.emplace_back(title.Cstr()); }

  [[nodiscard]] bool IsUp(int32_t connectionId) const {
    auto it = links_.find(connectionId);
    return it != links_.end() && it->second->up;
  }

  /// Delivers results until `condition` holds (checked after every delivery and at least
  /// every 20 ms); false when it does not within the deadline.
  bool PumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + test::kDeadline;
    while (!condition()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      std::vector<pollfd> fds;
      for (auto& [id, link] : links_) fds.push_back(pollfd{link->thread.OwnerWakeSocket(), POLLIN, 0});
      // A condition on the server's side changes without a delivery here: look again soon.
      (void)poll(fds.data(), fds.size(), int(std::min<int64_t>(left.count() + 1, 20)));
      for (auto& [id, link] : links_) Deliver(id, *link);
    }
    return true;
  }

  std::vector<std::string> titles;
  uint32_t sentCount = 0;

 private:
  struct Link {
    MessageTransceiverThread thread;
    INetworkReceiver* receiver = nullptr;
    bool up = false;
  };

  void Deliver(int32_t id, Link& link) {
    uint32_t code = 0;
    MessageRef message;
    bool inBurst = false;
    while (link.thread.TakeNextResult(code, &message) >= 0) {
      if (code == kTransceiverMessageReceived && message) {
        if (!inBurst) link.receiver->BeginIncomingBatch(id);
        inBurst = true;
        (void)link.receiver->NetworkMessageReceived(message, id);
        continue;
      }
      if (inBurst) link.receiver->EndIncomingBatch(id);
      inBurst = false;
      if (code == kTransceiverSessionConnected) {
        link.up = true;
        link.receiver->NetworkConnected(id);
      } else if (code == kTransceiverSessionDisconnected) {
        link.up = false;
        link.receiver->NetworkDisconnected(id);
      }
    }
    if (inBurst) link.receiver->EndIncomingBatch(id);
  }

  std::map<int32_t, std::unique_ptr<Link>> links_;
};

}  // namespace msgkit::autotest
