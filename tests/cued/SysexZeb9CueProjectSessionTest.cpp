// SysexZeb9CueProjectSessionTest.cpp — registration bytes, frame batches, the published
// project signature and raw sysex Messages of the frame project session.
#include "cued/SysexZeb9CueProjectSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "msgkit/reflector/ReflectServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

class ConnectableGateway : public testkit::RecordingGateway {
 public:
  bool connected = true;
  [[nodiscard]] bool IsConnected() const override { return connected; }
};

class SysexCueSessionTest : public ::testing::Test {
 protected:
  void TearDown() override { Stop(); }

  // Captures every finished sysex from the start, registration included.
  void Start(uint32_t options) {
    session_ = Ref<SysexZeb9CueProjectSession>(
        new SysexZeb9CueProjectSession(String(), 1, 2, preserved_, log_, "default", options));
    session_->SetProjectGeneration(3);
    session_->IControlPointValueSubscriber::SetGateway(&gateway_);
    capture_ = ObtainByteBufferFromPool(0);
    ASSERT_TRUE(capture_);
    session_->SetFlashCaptureBuffer(capture_);
    server_ = std::make_unique<ReflectServer>();
    server_->SetDoLogging(false);
    ASSERT_EQ(server_->AddSessionWithSocket(AbstractReflectSessionRef(session_.GetItem()), -1), 0);
  }
  void Stop() {
    if (!server_) return;
    server_->Cleanup();
    session_->IControlPointValueSubscriber::SetGateway(nullptr);
    session_.ReleaseItem();
    server_.reset();
  }
  // The captured sysexes as hex texts; the capture is emptied.
  std::vector<std::string> TakeSysexes() {
    std::vector<std::string> out;
    std::string current;
    for (uint32_t i = 0; i < capture_->GetNumBytes(); ++i) {
      char byte[4];
      std::snprintf(byte, sizeof(byte), current.empty() ? "%02X" : " %02X", capture_->GetBuffer()[i]);
      current += byte;
      if (capture_->GetBuffer()[i] == 0xF7) out.push_back(std::move(current)), current.clear();
    }
    (void)capture_->Resize(0, false);
    return out;
  }
  std::vector<int32_t> PublishedSignatures() const {
    std::vector<int32_t> out;
    for (const testkit::GatewayCall& call : gateway_.CallsOf("Set")) {
      EXPECT_EQ(call.addresses.size(), 1u);
      if (call.addresses.empty() || call.values.empty()) continue;
      EXPECT_EQ(call.addresses[0], ControlPointAddress(component::kServer, component::kChecksum));
      out.push_back(call.values[0].GetInt32(-999));
    }
    return out;
  }

  ConnectableGateway gateway_;
  Message preserved_;
  Message log_;
  Ref<SysexZeb9CueProjectSession> session_;
  std::unique_ptr<ReflectServer> server_;
  ByteBufferRef capture_;
};

TEST_F(SysexCueSessionTest, AttachRegistersAsCueServerThenAsksForIdentity) {
  Start(0);
  const std::vector<std::string> sent = TakeSysexes();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], "F0 1F 7E 30 3F 00 08 00 00 6C F7");
  EXPECT_EQ(sent[1], "F0 1F 7E 30 3F 0A 6A F7");
}

TEST_F(SysexCueSessionTest, SignatureIsPublishedOnChangeAndAfterReconnect) {
  Start(0);
  gateway_.calls.clear();
  EXPECT_EQ(session_->ComputeProjectSignature(), 300'000'000);  // no project nodes
  session_->GatewayConnectionChanged();
  session_->PublishProjectSignature();  // unchanged: nothing
  EXPECT_EQ(PublishedSignatures(), std::vector<int32_t>{300'000'000});

  session_->GatewayConnectionChanged();  // a reconnected mixer gets the same value again
  EXPECT_EQ(PublishedSignatures(), (std::vector<int32_t>{300'000'000, 300'000'000}));

  gateway_.connected = false;
  session_->SetProjectGeneration(4);
  session_->PublishProjectSignature();
  EXPECT_EQ(PublishedSignatures().size(), 2u);  // link down: nothing
  gateway_.connected = true;

  session_->BeginFrameBatch(false);
  session_->PublishProjectSignature();
  EXPECT_EQ(PublishedSignatures().size(), 2u);  // never inside a batch
  session_->EndFrameBatch();
  EXPECT_EQ(PublishedSignatures().back(), 400'000'000);
}

TEST_F(SysexCueSessionTest, SignatureCountsProjectChildren) {
  Start(0);
  const struct {
    const char* path;
    int32_t weight;
  } nodes[] = {{"subcues/1", 1},        {"subcues/2", 1},          {"cues/1", 1'000},
               {"cuelists/1", 100'000}, {"maps/1", 1'000'000},     {"traj/1", 10'000'000}};
  int32_t expected = 300'000'000;
  for (const auto& node : nodes) {
    SCOPED_TRACE(node.path);
    ASSERT_EQ(session_->StoreDataNode(String("svproj/default/") + node.path, GetMessageFromPool(), true, true, false,
                                      false, nullptr),
              0);
    expected += node.weight;
    EXPECT_EQ(session_->ComputeProjectSignature(), expected);
  }
  ASSERT_FALSE(PublishedSignatures().empty());
  EXPECT_EQ(PublishedSignatures().back(), expected);
}

TEST_F(SysexCueSessionTest, OnlyTheOutermostBatchChoosesTheStreamAndSends) {
  struct Row {
    uint32_t options;
    bool wholeProject;
    uint8_t stream;
  };
  const Row rows[] = {
      {0, true, kPlainProjectStream},
      {kCueOptionCompressBatches, true, kCompressedProjectStream},
      {0, false, kPlainBatchStream},
      {kCueOptionCompressBatches, false, kCompressedBatchStream},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.options << " " << row.wholeProject);
    Stop();
    Start(row.options);
    (void)TakeSysexes();
    session_->BeginFrameBatch(row.wholeProject);
    session_->BeginFrameBatch(!row.wholeProject);  // inner: only counts
    EXPECT_EQ(session_->GetFrameSender().GetBatchTag(), row.stream);
    session_->SendVersionToDSP(0);
    session_->EndFrameBatch();
    EXPECT_TRUE(TakeSysexes().empty());
    EXPECT_GT(session_->GetFrameSender().GetCollectedBytes(), 0u);
    session_->EndFrameBatch();
    EXPECT_EQ(session_->GetFrameSender().GetBatchDepth(), 0);
    EXPECT_EQ(session_->GetFrameSender().GetCollectedBytes(), 0u);
  }
}

TEST_F(SysexCueSessionTest, RawSysexMessagesQueueEachItem) {
  Start(0);
  const Ref<AbstractMessageIOGateway> owner(session_->CreateDefaultGateway());
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(owner.GetItem());
  ASSERT_NE(gateway, nullptr);
  const uint32_t before = gateway->GetNumQueuedSysexes();
  MessageRef raw = GetMessageFromPool(kRawFrameSysexCode);
  const uint8_t sysexes[3][4] = {{0xF0, 1, 2, 0xF7}, {0xF0, 3, 4, 0xF7}, {0xF0, 5, 6, 0xF7}};
  for (const auto& sysex : sysexes) ASSERT_EQ(raw->AppendTypedData("rd", sysex, sizeof(sysex), kRawTypeCode), 0);
  EXPECT_EQ(gateway->MessageToSysexes(raw), 0);
  EXPECT_EQ(gateway->GetNumQueuedSysexes(), before + 3);
  EXPECT_EQ(gateway->MessageToSysexes(GetMessageFromPool(MakeTypeCode("othr"))), 0);
  EXPECT_EQ(gateway->GetNumQueuedSysexes(), before + 3);
}

}  // namespace
}  // namespace msgkit
