// DeviceTextFunctionsTest.cpp — line reading and CR LF printing over a scripted byte-stream device.
#include "support/DeviceTextFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

// Serves `input` one read at a time, then reports `endResult`; records every write and
// fails the write numbered `failWriteAt` (0: never).
class ScriptedDevice : public IByteStreamDevice {
 public:
  std::string input;
  // Kept between calls, so the next DeviceReadLine goes on where the last one stopped.
  size_t readPos = 0;
  // Returned once the input is used up: 0 stands for a time-out, a negative value for a read
  // error.
  int32_t endResult = 0;
  std::string output;
  int32_t writes = 0;
  // Counts from 1. Writes are counted before the comparison, so 0 never matches.
  int32_t failWriteAt = 0;
  std::vector<int32_t> writeTimeouts;

  int32_t ReadDeviceBytes(uint8_t* buffer, int32_t count, int32_t) override {
    // The reader must ask for single bytes; a larger request could take bytes that belong to the
    // next line.
    EXPECT_EQ(count, 1);
    if (readPos >= input.size()) return endResult;
    buffer[0] = static_cast<uint8_t>(input[readPos++]);
    return 1;
  }
  int32_t WriteDeviceBytes(const uint8_t* buffer, int32_t count, int32_t timeout) override {
    EXPECT_EQ(count, 1);
    // Time-out and count are recorded before the failure test, so a failed write shows in both but
    // adds nothing to output.
    writeTimeouts.push_back(timeout);
    if (++writes == failWriteAt) return -1;
    output.append(reinterpret_cast<const char*>(buffer), count);
    return count;
  }
};

TEST(DeviceTextFunctionsTest, ReadLineSplitsAtCarriageReturnsAndSkipsLineFeeds) {
  struct Case {
    const char* what;
    std::string input;
    int32_t endResult;
    int32_t size;
    // Result and text expected from successive calls on one device.
    std::vector<std::pair<int32_t, std::string>> calls;
  };
  // Size includes the terminator: with size 4, "abcdefg" comes back as "abc", "def" and "g". The
  // line feed after a carriage return is skipped by the following call. On a time-out or error the
  // result is -1, yet the characters read so far are still in the buffer, terminated.
  const Case cases[] = {
      {"CR LF between lines", "AB\r\nC\r", 0, 10, {{2, "AB"}, {1, "C"}}},
      {"long line in pieces", "abcdefg\r", 0, 4, {{3, "abc"}, {3, "def"}, {1, "g"}}},
      {"leading line feeds", "\n\nX\r", 0, 10, {{1, "X"}}},
      {"empty line", "\r\rZ\r", 0, 10, {{0, ""}, {0, ""}, {1, "Z"}}},
      {"size one", "AB\r", 0, 1, {{0, ""}}},
      {"nothing more within the time-out", "AB", 0, 10, {{-1, "AB"}}},
      {"read error", "Q", -5, 10, {{-1, "Q"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedDevice device;
    device.input = c.input;
    device.endResult = c.endResult;
    for (const auto& [result, text] : c.calls) {
      char buffer[16];
      // The filler leaves no zero byte in the buffer, so the text compares equal only if the call
      // wrote the terminator itself.
      std::fill(std::begin(buffer), std::end(buffer), '#');
      EXPECT_EQ(DeviceReadLine(device, buffer, c.size, 100), result);
      EXPECT_EQ(std::string(buffer), text);
    }
  }
  // A size of zero or less touches nothing.
  ScriptedDevice device;
  device.input = "A\r";
  char untouched = '#';
  EXPECT_EQ(DeviceReadLine(device, &untouched, 0, 100), 0);
  EXPECT_EQ(untouched, '#');
  // The input is not consumed either, so the line is still there for a later call.
  EXPECT_EQ(device.readPos, 0u);
}

TEST(DeviceTextFunctionsTest, PrintfWritesLineFeedsAsCarriageReturnLineFeed) {
  ScriptedDevice device;
  // The result counts bytes sent, not characters formatted: four characters plus two added
  // carriage returns make 6.
  EXPECT_EQ(DevicePrintf(device, "x\ny\n"), 6);
  EXPECT_EQ(device.output, "x\r\ny\r\n");
  // Six entries for six bytes: each byte is its own write with the same time-out.
  EXPECT_EQ(device.writeTimeouts, std::vector<int32_t>(6, kDevicePrintTimeout));

  ScriptedDevice formatted;
  EXPECT_EQ(DevicePrintf(formatted, "%d-%s", 42, "ok"), 5);
  EXPECT_EQ(formatted.output, "42-ok");

  ScriptedDevice empty;
  // An empty text is a success with 0 bytes, distinct from the -1 of a failed write.
  EXPECT_EQ(DevicePrintf(empty, "%s", ""), 0);
  EXPECT_TRUE(empty.output.empty());
}

TEST(DeviceTextFunctionsTest, PrintfHandlesTextsPastTheStackBufferAndCutsAtTheLimit) {
  const std::string medium = std::string(2000, 'm') + "\n";
  ScriptedDevice device;
  // 2000 letters and one line feed, which goes out as two bytes, make 2002.
  EXPECT_EQ(DevicePrintf(device, "%s", medium.c_str()), 2002);
  EXPECT_EQ(device.output, std::string(2000, 'm') + "\r\n");

  const std::string huge(kMaxDevicePrintBytes + 100, 'h');
  ScriptedDevice cut;
  // A text over the limit is shortened, not refused, and the result is the shortened count. It
  // holds no line feeds, so bytes and characters agree here.
  EXPECT_EQ(DevicePrintf(cut, "%s", huge.c_str()), kMaxDevicePrintBytes);
  EXPECT_EQ(cut.output, std::string(kMaxDevicePrintBytes, 'h'));
}

TEST(DeviceTextFunctionsTest, PrintfStopsAtTheFirstFailedWrite) {
  struct Case {
    int32_t failWriteAt;
    std::string written;
  };
  // "a\nb": a, CR, LF, b.
  const Case cases[] = {{1, ""}, {2, "a"}, {3, "a\r"}, {4, "a\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failWriteAt);
    ScriptedDevice device;
    device.failWriteAt = c.failWriteAt;
    // The result is -1 even when some bytes were sent, so the caller does not learn how many.
    EXPECT_EQ(DevicePrintf(device, "a\nb"), -1);
    EXPECT_EQ(device.output, c.written);
    // The count equals the failing write's number, so nothing was retried or sent after it.
    EXPECT_EQ(device.writes, c.failWriteAt);
  }
}

}  // namespace
}  // namespace msgkit
