// CueClientSessionTest.cpp — which sessions a cue client's commands reach, and what a client may store under its own node.
#include "cued/CueClientSession.h"
#include "cued/CueProjectSession.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <iterator>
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
  void NameHost(const char* host) { SetPeerHostName(String(host)); }
  [[nodiscard]] size_t CountReceived(uint32_t what) const {
    size_t count = 0;
    for (uint32_t w : received) count += w == what ? 1 : 0;
    return count;
  }
  std::vector<uint32_t> received;
};

// A real project session that keeps every Message handed to it, as a queue of its own would.
class HoKeepingProject : public CueProjectSession {
 public:
  HoKeepingProject(Message& preservedProject, Message& preservedLog)
      : CueProjectSession(String(), 1, 0, preservedProject, preservedLog, "default", 0xFFFFFFF7u) {}
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override {
    if (msg && msg->what == kHoEdit) kept.push_back(msg);
    CueProjectSession::MessageReceivedFromSession(from, msg, userData);
  }
  std::vector<MessageRef> kept;
};

// The names and first "o_name" of each value of the Message fields of `msg`, in order.
std::vector<std::string> HoEditShape(const Message& msg) {
  std::vector<std::string> shape;
  for (const MessageField& field : msg.Fields()) {
    if (field.type != kMessageTypeCode) continue;
    MessageRef value;
    for (uint32_t i = 0; msg.ReadMessage(field.name, i, value) == 0; ++i) {
      String name;
      shape.push_back(std::string(field.name.Cstr()) + "=" +
                      (value && value->ReadString("o_name", 0, name) == 0 ? name.Cstr() : "-"));
    }
  }
  return shape;
}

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

  Message preservedProjects_[3];  // the third for a project session a test adds
  Message preservedLogs_[3];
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

// Every edit reaches the project under the project's name of each path with its own
// values, whatever shape the one before had: most are of one node, handed on in a kept
// Message of their own. One that a project session keeps stays as it came.
TEST_F(CueClientHandOverTest, EditsOfEveryShapeReachTheProjectUnderItsPathsWithTheirOwnValues) {
  struct Field {
    const char* path;
    std::vector<const char*> names;  // one value per name
  };
  struct Row {
    const char* label;
    std::vector<Field> fields;
    std::vector<std::string> handedOn;
  };
  const Row rows[] = {
      {"one node", {{"default/cues/1/0", {"a"}}}, {"svproj/default/cues/1/0=a"}},
      {"the same node again", {{"default/cues/1/0", {"b"}}}, {"svproj/default/cues/1/0=b"}},
      {"a node of a path as long", {{"default/cues/1/1", {"c"}}}, {"svproj/default/cues/1/1=c"}},
      {"a node of a longer path", {{"default/cues/12/1", {"d"}}}, {"svproj/default/cues/12/1=d"}},
      {"two values", {{"default/cues/12/1", {"e", "f"}}}, {"svproj/default/cues/12/1=e", "svproj/default/cues/12/1=f"}},
      {"two nodes", {{"default/cues/2/0", {"g"}}, {"default/cues/3/0", {"h"}}},
       {"svproj/default/cues/2/0=g", "svproj/default/cues/3/0=h"}},
      {"a path named like the project already", {{"svproj/default/cues/5/0", {"i"}}},
       {"svproj/svproj/default/cues/5/0=i"}},
      {"one node after the others", {{"default/cues/1/0", {"j"}}}, {"svproj/default/cues/1/0=j"}},
  };
  // First with nobody keeping what is handed on, then with a project session that keeps it.
  const Ref<HoKeepingProject> keeper(new HoKeepingProject(preservedProjects_[2], preservedLogs_[2]));
  for (const bool keeping : {false, true}) {
    SCOPED_TRACE(keeping ? "kept" : "not kept");
    if (keeping) ASSERT_EQ(server_.AddSessionWithSocket(keeper, -1), 0);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.label);
      MessageRef edit = ObtainMessageFromPool(kHoEdit);
      ASSERT_TRUE(edit);
      for (const Field& field : row.fields) {
        for (const char* name : field.names) {
          MessageRef payload = ObtainMessageFromPool(MakeTypeCode("dbod"));
          ASSERT_TRUE(payload);
          ASSERT_EQ(payload->AppendString("o_name", String(name)), 0);
          ASSERT_EQ(edit->AppendMessage(field.path, payload), 0);
        }
      }
      const size_t before = keeper->kept.size();
      editor_->MessageReceivedFromGateway(edit, nullptr);
      if (keeping) {
        ASSERT_EQ(keeper->kept.size(), before + 1);
        EXPECT_EQ(HoEditShape(*keeper->kept.back()), row.handedOn);
      }
      for (const Field& field : row.fields) {
        const String stored = String("svproj/") + field.path;
        const DataNode* node = projects_[0]->FindNodeByPath(stored);
        ASSERT_NE(node, nullptr) << stored.Cstr();
        String name;
        EXPECT_EQ(node->GetPayload() && node->GetPayload()->ReadString("o_name", 0, name) == 0 ? name.Cstr() : "-",
                  std::string(field.names.back()))
            << stored.Cstr();
      }
    }
  }
  // Each edit kept is the one handed on then: none was changed by those after it.
  ASSERT_EQ(keeper->kept.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(HoEditShape(*keeper->kept[i]), rows[i].handedOn) << rows[i].label;
}

// One client's changes, pass after pass: each pass's first one marks the other hosts
// again, also one whose mark went by other means than a mark (as a load clears them).
TEST_F(CueClientHandOverTest, EachPassOfOneClientsChangesMarksTheOtherHostsAgain) {
  poser_->NameHost("10.0.0.2");
  editor_->NameHost("10.0.0.3");
  const String mark("svproj/dirty/10.0.0.2");
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    SendEdit(*editor_, "default/cues/12");
    SendEdit(*editor_, "default/cues/12");
    for (const CueProjectSessionRef& project : projects_) project->OnEndOfPass();
    ASSERT_NE(projects_[0]->FindNodeByPath(mark), nullptr);
    ASSERT_EQ(projects_[0]->DeleteMatchingNodes(mark, ConstQueryFilterRef(), false), 0);
    ASSERT_EQ(projects_[0]->FindNodeByPath(mark), nullptr);
  }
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
