// FilterSessionFactoryTest.cpp — connections from different loopback addresses, screened by limits and patterns.
#include "msgkit/reflector/FilterSessionFactory.h"

#include "ServerTestSupport.h"
#include "msgkit/reflector/RateLimitSessionIOPolicy.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using test::LevelledLog;
using test::LoopThread;
using test::TestClient;

constexpr uint32_t kNoHostLimit = 0xFFFFFFFFu;
constexpr uint32_t kNoTotalLimit = 1000;

/// A client connected from `address` (every 127/8 address is on loopback).
std::unique_ptr<TestClient> ConnectFrom(const char* address, uint16_t port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  if (inet_pton(AF_INET, address, &local.sin_addr) != 1) return nullptr;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  remote.sin_addr.s_addr = htonl(kLoopbackIPAddress);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<TestClient>(fd);
}

/// True when the server made a storage session for the client (it answers a ping).
bool IsServed(TestClient& client) {
  if (!client.SendWhat(kCommandPing)) return false;
  const MessageRef pong = client.Receive();
  return pong && pong->what == kResultPong;
}

MessageRef PatternCommand(uint32_t what, const std::vector<const char*>& patterns) {
  MessageRef command = ObtainMessageFromPool(what);
  for (const char* pattern : patterns) EXPECT_EQ(command->AppendString(kFieldKeys, String(pattern)), 0);
  return command;
}

/// A running server whose only factory is a filter in front of a storage factory.
class FilteredServer {
 public:
  FilteredServer(uint32_t maxPerHost, uint32_t maxTotal, bool withSlave = true,
                 const std::vector<const char*>& privileged = {}) {
    const ReflectSessionFactoryRef slave =
        withSlave ? ReflectSessionFactoryRef(new StorageReflectSessionFactory) : ReflectSessionFactoryRef();
    filter = FilterSessionFactoryRef(new FilterSessionFactory(slave, maxPerHost, maxTotal));
    for (const char* host : privileged) {
      EXPECT_EQ(server.GetCentralState().AppendString("priv1", String(host)), 0);  // add bans and requires
      EXPECT_EQ(server.GetCentralState().AppendString("priv2", String(host)), 0);  // remove them
    }
    EXPECT_EQ(server.InstallAcceptFactory(0, filter), 0);
    port = filter->GetPort();
    loop = std::make_unique<LoopThread>(server);  // adds one control session
  }
  ~FilteredServer() {
    loop.reset();
    server.Cleanup();
  }

  void Start() { loop->Start(); }
  /// Runs `job` on the loop thread, where the factory lives.
  void OnLoop(const std::function<void(FilterSessionFactory&)>& job) {
    EXPECT_TRUE(loop->RunOnLoop([&] { job(*filter); }));
  }

  ReflectServer server;
  FilterSessionFactoryRef filter;
  uint16_t port = 0;
  std::unique_ptr<LoopThread> loop;
};

TEST(FilterSessionFactoryTest, PatternsDecideByThePeerAddress) {
  struct Row {
    const char* name;
    std::vector<const char*> required;
    std::vector<const char*> bans;
    const char* from;
    const char* refusal;  // null: admitted
  };
  const Row rows[] = {
      {"NoPatternsAdmitAll", {}, {}, "127.0.0.2", nullptr},
      {"BanRefusesItsAddress", {}, {"127.0.0.2"}, "127.0.0.2", "Connection from [127.0.0.2] matches ban pattern [127.0.0.2], access denied."},
      {"BanLeavesOtherAddresses", {}, {"127.0.0.2"}, "127.0.0.3", nullptr},
      {"WildcardBan", {}, {"127.0.0.1?"}, "127.0.0.12", "Connection from [127.0.0.12] matches ban pattern [127.0.0.1?], access denied."},
      {"RequireAdmitsItsSubnet", {"127.0.1.*"}, {}, "127.0.1.5", nullptr},
      {"RequireRefusesOtherSubnets", {"127.0.1.*"}, {}, "127.0.0.3", "Connection from [127.0.0.3] doesn't match any require pattern, access denied."},
      {"AnyRequirePatternAdmits", {"127.0.1.*", "127.0.0.4"}, {}, "127.0.0.4", nullptr},
      {"BanOverridesRequire", {"127.0.0.*"}, {"127.0.0.4"}, "127.0.0.4", "Connection from [127.0.0.4] matches ban pattern [127.0.0.4], access denied."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LevelledLog log;
    FilteredServer fs(kNoHostLimit, kNoTotalLimit);
    for (const char* pattern : row.required) EXPECT_EQ(fs.filter->AddRequirePattern(String(pattern)), 0);
    for (const char* pattern : row.bans) EXPECT_EQ(fs.filter->AddBanPattern(String(pattern)), 0);
    fs.Start();
    std::unique_ptr<TestClient> client = ConnectFrom(row.from, fs.port);
    ASSERT_TRUE(client);
    if (row.refusal == nullptr) {
      EXPECT_TRUE(IsServed(*client));
    } else {
      EXPECT_TRUE(client->WaitForClose());
      EXPECT_TRUE(log.WaitFor(kLogDebug, row.refusal));
    }
  }
}

TEST(FilterSessionFactoryTest, TotalLimitCountsEverySessionOfTheServer) {
  LevelledLog log;
  FilteredServer fs(kNoHostLimit, 3);  // the control session is one of the three
  fs.Start();
  auto first = ConnectFrom("127.0.0.2", fs.port);
  auto second = ConnectFrom("127.0.0.3", fs.port);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(IsServed(*first));
  EXPECT_TRUE(IsServed(*second));
  auto third = ConnectFrom("127.0.0.4", fs.port);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->WaitForClose());
  EXPECT_TRUE(log.WaitFor(kLogDebug, "Connection from [127.0.0.4] refused (all 3 sessions slots are in use)."));
}

TEST(FilterSessionFactoryTest, PerHostLimitCountsOnlyThatHost) {
  LevelledLog log;
  FilteredServer fs(2, kNoTotalLimit);
  fs.Start();
  auto first = ConnectFrom("127.0.0.2", fs.port);
  auto second = ConnectFrom("127.0.0.2", fs.port);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(IsServed(*first));
  EXPECT_TRUE(IsServed(*second));
  auto third = ConnectFrom("127.0.0.2", fs.port);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->WaitForClose());
  EXPECT_TRUE(log.WaitFor(kLogDebug, "Connection from [127.0.0.2] refused (host already has 2 sessions open)."));
  auto other = ConnectFrom("127.0.0.3", fs.port);
  ASSERT_TRUE(other);
  EXPECT_TRUE(IsServed(*other));
}

TEST(FilterSessionFactoryTest, WithoutSlaveEveryConnectionIsRefusedSilently) {
  LevelledLog log;
  FilteredServer fs(kNoHostLimit, kNoTotalLimit, false);
  fs.Start();
  auto client = ConnectFrom("127.0.0.2", fs.port);
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->WaitForClose());
  for (const test::LoggedLine& line : log.Lines()) {
    EXPECT_EQ(line.text.find("Connection from"), std::string::npos) << line.text;
  }
}

TEST(FilterSessionFactoryTest, PrivilegedClientsChangeThePatternsAtRunTime) {
  LevelledLog log;
  FilteredServer fs(kNoHostLimit, kNoTotalLimit, true, {"127.0.0.2"});
  fs.Start();
  auto admin = ConnectFrom("127.0.0.2", fs.port);
  ASSERT_TRUE(admin);
  ASSERT_TRUE(IsServed(*admin));
  // The admin's session id, from its root path "/127.0.0.2/<id>".
  ASSERT_TRUE(admin->SendWhat(kCommandGetParameters));
  const MessageRef params = admin->Receive();
  ASSERT_TRUE(params);
  String root;
  ASSERT_EQ(params->ReadString(kParamRootPath, root), 0);
  const std::string prefix = "Session [" + std::string(root.Cstr() + 1) + "] is ";
  const std::string onPort = "] on port " + std::to_string(fs.port);

  // One command, three values: three patterns, three lines.
  ASSERT_TRUE(admin->Send(PatternCommand(kCommandAddBans, {"127.0.0.5", "127.0.0.6", "127.0.0.7"})));
  ASSERT_TRUE(IsServed(*admin));  // the command has been applied
  for (const char* pattern : {"127.0.0.5", "127.0.0.6", "127.0.0.7"}) {
    EXPECT_EQ(log.Count(kLogDebug, prefix + "banning [" + pattern + onPort), 1) << pattern;
  }
  auto banned = ConnectFrom("127.0.0.6", fs.port);
  ASSERT_TRUE(banned);
  EXPECT_TRUE(banned->WaitForClose());

  // A pattern already present changes nothing and logs nothing.
  ASSERT_TRUE(admin->Send(PatternCommand(kCommandAddBans, {"127.0.0.5"})));
  ASSERT_TRUE(IsServed(*admin));
  EXPECT_EQ(log.Count(kLogDebug, prefix + "banning [127.0.0.5" + onPort), 1);

  // A client without the privilege is told so and changes nothing.
  auto visitor = ConnectFrom("127.0.0.3", fs.port);
  ASSERT_TRUE(visitor);
  ASSERT_TRUE(visitor->Send(PatternCommand(kCommandRemoveBans, {"*"})));
  const MessageRef refused = visitor->Receive();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->what, kResultNoPrivilege);

  // "*" drops every ban, each with its own line.
  ASSERT_TRUE(admin->Send(PatternCommand(kCommandRemoveBans, {"*"})));
  ASSERT_TRUE(IsServed(*admin));
  for (const char* pattern : {"127.0.0.5", "127.0.0.6", "127.0.0.7"}) {
    EXPECT_EQ(log.Count(kLogDebug, prefix + "removing ban [" + pattern + onPort), 1) << pattern;
  }
  auto unbanned = ConnectFrom("127.0.0.6", fs.port);
  ASSERT_TRUE(unbanned);
  EXPECT_TRUE(IsServed(*unbanned));

  // Requirements come and go the same way.
  ASSERT_TRUE(admin->Send(PatternCommand(kCommandAddRequires, {"127.0.0.2"})));
  ASSERT_TRUE(IsServed(*admin));
  EXPECT_EQ(log.Count(kLogDebug, prefix + "requiring [127.0.0.2" + onPort), 1);
  auto outsider = ConnectFrom("127.0.0.8", fs.port);
  ASSERT_TRUE(outsider);
  EXPECT_TRUE(outsider->WaitForClose());
  ASSERT_TRUE(admin->Send(PatternCommand(kCommandRemoveRequires, {"127.0.0.?"})));
  ASSERT_TRUE(IsServed(*admin));
  EXPECT_EQ(log.Count(kLogDebug, prefix + "removing requirement [127.0.0.2" + onPort), 1);
  auto welcome = ConnectFrom("127.0.0.8", fs.port);
  ASSERT_TRUE(welcome);
  EXPECT_TRUE(IsServed(*welcome));
}

TEST(FilterSessionFactoryTest, AdmittedSessionsGetTheFactorysPolicies) {
  FilteredServer fs(kNoHostLimit, kNoTotalLimit);
  const AbstractSessionIOPolicyRef input(new RateLimitSessionIOPolicy(1000000, 10000));
  const AbstractSessionIOPolicyRef output(new RateLimitSessionIOPolicy(2000000, 10000));
  fs.filter->SetInputPolicy(input);
  fs.filter->SetOutputPolicy(output);
  fs.Start();
  auto client = ConnectFrom("127.0.0.2", fs.port);
  ASSERT_TRUE(client);
  ASSERT_TRUE(IsServed(*client));
  int withPolicies = 0;
  ASSERT_TRUE(fs.loop->RunOnLoop([&] {
    for (SessionTable::Iterator it = fs.server.GetSessions(); it.HasMoreEntries();) {
      AbstractReflectSessionRef* session = it.NextValue();
      if (session == nullptr) break;
      if ((*session)->GetInputPolicy() == input && (*session)->GetOutputPolicy() == output) ++withPolicies;
    }
  }));
  EXPECT_EQ(withPolicies, 1);  // the storage session, not the control session
}

TEST(FilterSessionFactoryTest, PatternTablesChangeOnlyThroughValidPatterns) {
  FilterSessionFactory filter(ReflectSessionFactoryRef(), kNoHostLimit, kNoTotalLimit);
  EXPECT_EQ(filter.AddBanPattern(String("10.0.0.*")), 0);
  EXPECT_EQ(filter.AddBanPattern(String("10.0.0.*")), 0);  // already there
  EXPECT_EQ(filter.GetBanPatterns().GetNumItems(), 1u);
  EXPECT_EQ(filter.AddBanPattern(String(std::string(2000, 'a').c_str())), -1);  // too long: refused
  EXPECT_EQ(filter.AddRequirePattern(String("(")), -1);                         // does not compile
  EXPECT_EQ(filter.GetBanPatterns().GetNumItems(), 1u);
  EXPECT_EQ(filter.GetRequirePatterns().GetNumItems(), 0u);

  EXPECT_EQ(filter.DropBanPattern(String("10.0.0.1")), -1);  // only exact texts are dropped
  EXPECT_EQ(filter.DropBanPattern(String("10.0.0.*")), 0);
  EXPECT_EQ(filter.DropBanPattern(String("10.0.0.*")), -1);

  for (const char* pattern : {"10.1.0.1", "10.2.0.1", "192.168.0.1"}) EXPECT_EQ(filter.AddRequirePattern(String(pattern)), 0);
  EXPECT_EQ(filter.DropRequirePatternsMatching(String("10.*")), 0);
  ASSERT_EQ(filter.GetRequirePatterns().GetNumItems(), 1u);
  EXPECT_STREQ(filter.GetRequirePatterns().GetFirstKey()->Cstr(), "192.168.0.1");
}

}  // namespace
}  // namespace msgkit
