// PolicyBenchSupport.h — a frame link hub and cued of their own for the policy benchmarks, with the policy "Boss" stored.
#pragma once

#include "BenchProcessSupport.h"
#include "zebcpxd/WebBenchSupport.h"

#include "db/PolicyPassword.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace policy_bench {

/// The first message of `what` within 30 s, or null.
inline msgkit::MessageRef Await(bench_process::MessageClient& client, uint32_t what) {
  for (int waited = 0; waited < 300; ++waited) {
    for (const msgkit::MessageRef& reply : client.Receive(100)) {
      if (reply && reply->what == what) return reply;
    }
  }
  return msgkit::MessageRef();
}

/// Stores the policy "Boss" (id 1) with the password "secret" at production hash strength
/// and waits until the server has taken it. False on failure.
inline bool StorePolicy(uint16_t port) {
  using namespace msgkit;
  String form;
  if (HashPolicyPassword("secret", form) != 0) return false;
  bench_process::MessageClient admin(port);
  MessageRef header = ObtainMessageFromPool(MakeTypeCode("dboz"));
  MessageRef data = ObtainMessageFromPool(MakeTypeCode("dbo{"));
  MessageRef set = ObtainMessageFromPool(MakeTypeCode("CueB"));
  if (!admin.Ok() || !header || !data || !set || header->AppendString("o_name", "Boss") != 0 ||
      header->AppendString("aph_pw", form) != 0 || set->AppendMessage("default/policies/1", header) != 0 ||
      set->AppendMessage("default/policies/1/apdata", data) != 0 || !admin.Send(set)) {
    return false;
  }
  const MessageRef ping = ObtainMessageFromPool(kCommandPing);
  return ping && admin.Send(ping) && Await(admin, kResultPong);
}

/// cued at its defaults behind a hub (so it serves clients), in a private runtime folder,
/// holding the policy "Boss". `port` stays 0 when anything failed.
struct PolicyServer {
  /// `tag` names the folder and instance; the ports are reserved test server ports.
  explicit PolicyServer(const std::string& tag) {
    std::string pattern = "/tmp/" + tag + "-XXXXXX";
    root = mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp";
    const std::string instance = tag + "-" + std::to_string(getpid());
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + root};
    const uint16_t hubPort = web_bench::FreeBenchPort();
    hub = std::make_unique<web_bench::Child>(
        std::vector<std::string>{web_bench::BinFolder() + "/simframe", "zebtcpcomd", "port=" + std::to_string(hubPort),
                                 "noudp", "shmem=" + instance + "h"},
        env);
    if (!web_bench::WaitForPort(hubPort)) return;
    const uint16_t cuePort = web_bench::FreeBenchPort();
    const uint16_t httpPort = web_bench::FreeBenchPort();
    const uint16_t discoveryPort = web_bench::FreeBenchPort();
    cued = std::make_unique<web_bench::Child>(
        std::vector<std::string>{web_bench::BinFolder() + "/simframe", "cued",
                                 "host=127.0.0.1:" + std::to_string(hubPort),
                                 "ravozo=127.0.0.1:" + std::to_string(web_bench::FreeBenchPort()),
                                 "port=" + std::to_string(cuePort), "httpport=" + std::to_string(httpPort),
                                 "discoveryport=" + std::to_string(discoveryPort), "disablelemurdetect",
                                 "shmem=" + instance},
        env);
    if (web_bench::WaitForPort(cuePort) && StorePolicy(cuePort)) port = cuePort;
  }
  ~PolicyServer() {
    cued.reset();
    hub.reset();
    if (root != "/tmp") (void)system(("rm -rf '" + root + "'").c_str());
  }
  PolicyServer(const PolicyServer&) = delete;
  PolicyServer& operator=(const PolicyServer&) = delete;

  std::string root;
  std::unique_ptr<web_bench::Child> hub;
  std::unique_ptr<web_bench::Child> cued;
  uint16_t port = 0;
};

}  // namespace policy_bench
