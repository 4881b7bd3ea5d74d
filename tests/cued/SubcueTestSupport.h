// SubcueTestSupport.h — small builders of subcue entries and a sysex recorder for the
// subcue data tests.
#pragma once

#include "db/MixerParameterSubcueData.h"
#include "support/SysexWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace msgkit::test {

inline std::string Hex(const uint8_t* data, uint32_t length) {
  std::string out;
  char byte[4];
  for (uint32_t i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof(byte), i == 0 ? "%02X" : " %02X", data[i]);
    out += byte;
  }
  return out;
}

/// "F0 <body> <checksum> F7" with the checksum computed here: body bytes plus checksum
/// are 0 modulo 128.
inline std::string Framed(const std::string& body) {
  unsigned sum = 0;
  for (size_t i = 0; i < body.size(); i += 3) sum += std::stoul(body.substr(i, 2), nullptr, 16);
  char tail[8];
  std::snprintf(tail, sizeof(tail), " %02X F7", (128 - sum % 128) % 128);
  return "F0 " + body + tail;
}

class RecordingSysexSender : public ISysexSender {
 public:
  std::vector<std::string> sent;
  std::vector<uint32_t> lengths;
  int32_t SendSysex(const SysexWriter& writer) override {
    sent.push_back(Hex(writer.GetData(), writer.GetLength()));
    lengths.push_back(writer.GetLength());
    return 0;
  }
};

/// A component set from ranges ({5} is one index, {3, 5} the range 3-5).
using Ranges = std::vector<std::pair<int16_t, int16_t>>;
inline IndexRangeSet SetOf(const Ranges& ranges) {
  IndexRangeSet set;
  for (const auto& [first, last] : ranges) EXPECT_EQ(set.AppendRange(IndexRange(first, last)), 0);
  return set;
}
inline IndexRangeSet Name(int16_t code) { return IndexRangeSet(code); }

/// An entry of the given component sets and value.
inline MixerParameterAddressesEntryRef MakeEntry(const std::vector<IndexRangeSet>& components,
                                                 const ControlPointValue& value, uint32_t wait = 0,
                                                 uint32_t fade = 0) {
  MixerParameterAddressesEntryRef entry(new MixerParameterAddressesEntry);
  for (const IndexRangeSet& set : components) EXPECT_EQ(entry->GetAddresses().GetComponents().AppendItem(set), 0);
  entry->GetTarget().value = value;
  entry->GetTarget().hasValue = true;
  entry->GetTarget().wait = wait;
  entry->GetTarget().fade = fade;
  return entry;
}

/// Runs tests/cued/frame_encoding.py with `args` (one encoding each) and returns its
/// output lines; fails the test when the encoder does not finish cleanly.
inline std::vector<std::string> RunFrameEncoder(const std::vector<std::string>& args) {
  std::string command = std::string(SONAVO_PYTHON3) + " " + SONAVO_SOURCE_DIR + "/tests/cued/frame_encoding.py";
  for (const std::string& arg : args) command += " " + arg;
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return lines;
  char line[8192];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    lines.push_back(text);
  }
  EXPECT_EQ(pclose(pipe), 0);
  return lines;
}

}  // namespace msgkit::test
