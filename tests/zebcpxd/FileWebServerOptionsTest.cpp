// FileWebServerOptionsTest.cpp — the web server's ports, hub link port and instance from its command line.
#include "zebcpxd/FileWebServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds command lines to the web server's option parser and compares the listening ports in order,
// the hub link port and the public flag.
TEST(FileWebServerOptionsTest, PortsLinkPortAndInstance) {
  // A Simframe-N instance shifts the defaults by N x 100: for 3, 8080 becomes 8380 and 2980
  // becomes 3280. Explicit ports win, and httpport values precede port whatever the word order.
  // 70000 keeps its low 16 bits, 4464; 65536 becomes 0 and is dropped.
  const struct {
    std::vector<const char*> words;
    std::vector<uint16_t> ports;
    uint16_t linkPort;
    bool isPublic;
  } rows[] = {
      {{}, {80, 8080}, 2980, false},
      {{"port=9000", "httpport=8100", "httpport=8200"}, {8100, 8200, 9000}, 2980, false},
      {{"httpport=65536", "httpport=0", "port=70000"}, {4464}, 2980, false},  // low 16 bits; 0 skipped
      {{"httpport=8080", "shmem=Simframe-3"}, {8080}, 3280, false},
      {{"shmem=Simframe-3", "daemon"}, {8380}, 3280, false},  // the instance's own port
      {{"linkport=4000", "shmem=Simframe-3"}, {8380}, 4000, false},
      {{"public", "shmem=Other-7"}, {80, 8080}, 2980, true},
      {{"shmem=Simframe-x"}, {80, 8080}, 2980, false},
  };
  for (const auto& row : rows) {
    std::vector<const char*> argv{"simframe", "filewebserve"};
    argv.insert(argv.end(), row.words.begin(), row.words.end());
    std::string trace;
    for (const char* w : row.words) trace += std::string(w) + " ";
    SCOPED_TRACE(trace);
    msgkit::FileWebServerOptions options;
    msgkit::ParseFileWebServerOptions(int32_t(argv.size()), argv.data(), &options);
    // Copies just the first numPorts entries, so count and order are both compared.
    EXPECT_EQ(std::vector<uint16_t>(options.ports, options.ports + options.numPorts), row.ports);
    EXPECT_EQ(options.linkPort, row.linkPort);
    EXPECT_EQ(options.isPublic, row.isPublic);
  }
}

}  // namespace
