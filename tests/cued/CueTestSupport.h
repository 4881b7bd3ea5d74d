// CueTestSupport.h — a loopback server with the project session and thin client sessions, for the Python peers.
#pragma once

#include "cued/CueProjectSession.h"
#include "cued/CueSession.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ReflectSessionFactory.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/TypeCodes.h"

#include "support/PythonPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace msgkit::test {

/// Stands in for the cue server's client session: forwards cue-server commands ('Cue…')
/// and batch notices ('CdI…') to the project session, keeps notices from other sessions
/// away from its client, marks itself a GUI client on 'CueV', and takes the privileges
/// its client may not use from 'TstD' (int32 "priv" values). With BOOL "suppressreply"
/// it keeps the client's own changes from the client unless the project session forces
/// them through.
class ThinCueClientSession : public CueSession {
 public:
  [[nodiscard]] const char* TypeName() const override { return "Thin Cue Client"; }
  [[nodiscard]] bool IsCueClient() const override { return true; }
  [[nodiscard]] bool IsActionPermitted(int32_t privilege) const override { return !denied_.ContainsKey(privilege); }
  [[nodiscard]] uint64_t GetLastMessageTime() const override { return lastMessageOrder_; }
  void IncrementForcedNotifyDepth() override { ++forcedNotifyDepth_; }
  void DecrementForcedNotifyDepth() override { --forcedNotifyDepth_; }

  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override {
    if (!msg) return;
    // A strictly growing order, so "newest" never depends on the clock's resolution.
    lastMessageOrder_ = ++messageOrder_;
    if (msg->what == MakeTypeCode("TstD")) {
      int32_t privilege = 0;
      for (uint32_t i = 0; msg->ReadInt32("priv", i, privilege) == 0; ++i) (void)denied_.PutValue(privilege, true);
      return;
    }
    if (msg->what == MakeTypeCode("CueV")) {
      (void)StoreDataNode("guiclient", SharedEmptyMessage(), true, true, false, false, nullptr);
      return;
    }
    const bool notice = msg->what >= MakeTypeCode("CdIn") && msg->what <= MakeTypeCode("CdIx");
    const bool command = msg->what >= MakeTypeCode("CueA") && msg->what <= 0x43756584u;
    if (!notice && !command) {
      CueSession::MessageReceivedFromGateway(msg, userData);
      return;
    }
    bool suppress = false;
    (void)msg->ReadBool("suppressreply", 0, suppress);
    if (suppress) ++suppressDepth_;
    (void)SendToSessionsMatchingPath(msg, "svproj", ConstQueryFilterRef(), false);
    if (suppress) --suppressDepth_;
  }
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override {
    if (msg && &from != this && msg->what >= MakeTypeCode("CdIn") && msg->what <= MakeTypeCode("CdIx")) return;
    CueSession::MessageReceivedFromSession(from, msg, userData);
  }
  void QueueNodeUpdate(DataNode& node, const MessageRef& oldPayload, bool isBeingRemoved) override {
    if (suppressDepth_ == 0 || forcedNotifyDepth_ > 0) CueSession::QueueNodeUpdate(node, oldPayload, isBeingRemoved);
  }
  void AboutToDetachFromServer() override {
    MessageRef notice = ObtainMessageFromPool(MakeTypeCode("CdIs"));
    if (notice) SendToAllSessions(notice, nullptr, true);
    CueSession::AboutToDetachFromServer();
  }

 private:
  static inline std::atomic<uint64_t> messageOrder_{0};
  uint64_t lastMessageOrder_ = 0;
  uint32_t suppressDepth_ = 0;
  int32_t forcedNotifyDepth_ = 0;
  Hashtable<int32_t, bool> denied_;
};

class ThinCueClientFactory : public ReflectSessionFactory {
 public:
  AbstractReflectSession* CreateSession(const String&) override { return new ThinCueClientSession; }
};

const std::string kCuePeerScript = std::string(SONAVO_SOURCE_DIR) + "/tests/cued/cue_peer.py";

/// A server with the project session and a factory of thin client sessions on a free
/// loopback port, its loop on a thread of its own.
class CueServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLocalhostAddressOverride(kLoopbackIPAddress);
    NewServer();
  }
  void TearDown() override {
    StopServer();
    SetLocalhostAddressOverride(0);
  }

  void StartServer(uint32_t options = 0xFFFFFFF7u, const String& key = String()) {
    // Pooled nodes keep their index name counters; with empty pools free ids start as in a new process.
    FlushAllObjectPools();
    project_ = CueProjectSessionRef(new CueProjectSession(key, 0x1234, 0x5678, preservedProject_, preservedLog_,
                                                          "default", options));
    ASSERT_EQ(server_->AddSessionWithSocket(project_, -1), 0);
    factory_ = ReflectSessionFactoryRef(new ThinCueClientFactory);
    ASSERT_EQ(server_->InstallAcceptFactory(0, factory_), 0);
    port_ = factory_->GetPort();
    loop_ = std::make_unique<LoopThread>(*server_);
    loop_->Start();
  }
  void StopServer() {
    if (loop_) {
      EXPECT_EQ(loop_->Stop(), 0);
    }
    loop_.reset();
    server_->Cleanup();
    project_.ReleaseItem();
    NewServer();  // a server whose loop has ended is not run again
  }
  void NewServer() {
    server_ = std::make_unique<ReflectServer>();
    server_->SetDoLogging(false);
  }

  /// Runs a scenario of the Python peer to its end; its output is shown on failure.
  void RunScenario(const std::string& name) {
    msgkit_test::PythonPeer peer(kCuePeerScript, name, port_);
    ASSERT_TRUE(peer.Started());
    const int code = peer.Finish();
    EXPECT_EQ(code, 0) << peer.Output();
  }

  Message preservedProject_;
  Message preservedLog_;
  std::unique_ptr<ReflectServer> server_;
  CueProjectSessionRef project_;
  ReflectSessionFactoryRef factory_;
  std::unique_ptr<LoopThread> loop_;
  uint16_t port_ = 0;
};

}  // namespace msgkit::test
