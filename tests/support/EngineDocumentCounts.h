// EngineDocumentCounts.h — the frame engine's own count of its document, asked through the hub by an independent frame link client.
#pragma once

#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <sstream>
#include <string>
#include <vector>

namespace engine_document {

using frame_link_test::ProcessRun;

inline const std::string kLinkClient = std::string(SONAVO_SOURCE_DIR) + "/tests/zebtcpcomd/frame_link_client.py";
// The engine's document status reply (class 16 command 26) from DSP 57 (device 0x38).
inline const std::string kStatusReply = "1f7e103e381b";

// The nine counts of the engine's document status, read by an independent frame link
// client through the hub; empty when no reply came.
inline std::vector<int> DocumentCounts(uint16_t hubPort) {
  ProcessRun ask({SONAVO_PYTHON3, kLinkClient, "--port", std::to_string(hubPort), "--type", "3", "--send",
                  "1f7e103f1a", "--expect", kStatusReply, "--timeout", "2"});
  if (ask.Finish() != 0) return {};
  std::istringstream lines(ask.Output());
  for (std::string line; std::getline(lines, line);) {
    const std::string prefix = "RECV " + kStatusReply;
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 36) continue;
    std::vector<int> counts;
    for (size_t at = prefix.size(); counts.size() < 9; at += 4) {
      const int low = std::stoi(line.substr(at, 2), nullptr, 16);
      const int high = std::stoi(line.substr(at + 2, 2), nullptr, 16);
      counts.push_back(low | high << 7);
    }
    return counts;
  }
  return {};
}

}  // namespace engine_document
