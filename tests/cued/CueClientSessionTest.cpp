// CueClientSessionTest.cpp — which sessions a cue client's commands reach, and what a client may store under its own node.
#include "cued/CueClientSession.h"
#include "cued/CueProjectSession.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

constexpr uint32_t kHoEdit = MakeTypeCode("CueB");

// A real client session that notes the type of every Message another session hands it.
class HoRecordingClient : public CueClientSession {
 public:
  HoRecordingClient() : CueClientSession(String(), String()) {}
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override {
    if (msg) received.push_back(msg->what);
    CueClientSession::MessageReceivedFromSession(from, msg, userData);
  }
  [[nodiscard]] size_t CountReceived(uint32_t what) const {
    size_t count = 0;
    for (uint32_t w : received) count += w == what ? 1 : 0;
    return count;
  }
  std::vector<uint32_t> received;
};

// Two project sessions and two clients on one server, driven from the test thread.
class CueClientHandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.SetDoLogging(false);
    for (int i = 0; i < 2; ++i) {
      projects_[i] = CueProjectSessionRef(
          new CueProjectSession(String(), 1, 0, preservedProjects_[i], preservedLogs_[i], "default", 0xFFFFFFF7u));
      ASSERT_EQ(server_.AddSessionWithSocket(projects_[i], -1), 0);
    }
    ASSERT_EQ(server_.AddSessionWithSocket(poser_, -1), 0);
    ASSERT_EQ(server_.AddSessionWithSocket(editor_, -1), 0);
  }
  void TearDown() override { server_.Cleanup(); }

  void SendEdit(CueClientSession& from, const char* path) {
    MessageRef edit = ObtainMessageFromPool(kHoEdit);
    MessageRef payload = ObtainMessageFromPool(MakeTypeCode("dbod"));
    ASSERT_TRUE(edit && payload);
    ASSERT_EQ(payload->AppendString("o_name", String("Twelve")), 0);
    ASSERT_EQ(edit->AppendMessage(path, payload), 0);
    from.MessageReceivedFromGateway(edit, nullptr);
  }

  Message preservedProjects_[2];
  Message preservedLogs_[2];
  ReflectServer server_;  // after what its sessions use: gone first
  CueProjectSessionRef projects_[2];
  Ref<HoRecordingClient> poser_{new HoRecordingClient};
  Ref<HoRecordingClient> editor_{new HoRecordingClient};
};

TEST_F(CueClientHandOverTest, AClientNodeNamedLikeTheProjectDrawsNoCommands) {
  // However the node got there, it makes no project of the client's session.
  ASSERT_EQ(poser_->StorageReflectSession::StoreDataNode("svproj", SharedEmptyMessage(), true, true, false, false,
                                                         nullptr),
            0);
  ASSERT_NE(poser_->FindNodeByPath("svproj"), nullptr);
  SendEdit(*editor_, "default/cues/12");
  EXPECT_EQ(poser_->CountReceived(kHoEdit), 0u);
  for (const CueProjectSessionRef& project : projects_) {
    EXPECT_NE(project->FindNodeByPath("svproj/default/cues/12"), nullptr) << project->SessionIdText();
  }
}

TEST_F(CueClientHandOverTest, NodesBelowTheProjectNameAreRefusedUnderAClientsSession) {
  struct Row {
    const char* path;
    bool stored;
  };
  const Row rows[] = {
      {"svproj", false},
      {"svproj/default/cues/77", false},
      {"svproj/log/I0", false},
      {"svprojx", true},               // only the whole clause is the project's
      {"guiclient/svproj", true},      // deeper down it is no session's project
      {"guiclient", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const int32_t result = poser_->StoreDataNode(row.path, SharedEmptyMessage(), true, true, false, false, nullptr);
    EXPECT_EQ(result == 0, row.stored);
    EXPECT_EQ(poser_->FindNodeByPath(row.path) != nullptr, row.stored);
  }
  EXPECT_EQ(poser_->FindNodeByPath("svproj"), nullptr);
}

// The refused path is the client's own text: it logs as one line, escaped.
TEST_F(CueClientHandOverTest, ARefusedStoreLogsTheClientsPathAsOneEscapedLine) {
  msgkit_test::LogCapture log(kLogWarning);
  EXPECT_EQ(poser_->StoreDataNode("svproj/x\n12:00:00 [C] forged\x1b[2J", SharedEmptyMessage(), true, true, false,
                                  false, nullptr),
            -1);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("storing \"svproj/x\\x0a12:00:00 [C] forged\\x1b[2J\" refused"), std::string::npos)
      << log.lines[0];
}

}  // namespace
}  // namespace msgkit
