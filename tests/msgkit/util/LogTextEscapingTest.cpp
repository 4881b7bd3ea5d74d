// LogTextEscapingTest.cpp — a client's text inside a log line: nothing in it may end the line or reach the terminal.
#include "msgkit/util/LogTextEscaping.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

TEST(LogTextEscapingTest, WritesOutWhatCouldEndTheLineOrDriveATerminal) {
  struct Case {
    const char* name;
    const char* text;
    const char* escaped;
  };
  const Case kCases[] = {
      {"Plain", "Input 1 Label", "Input 1 Label"},
      {"NewLineForgesALine", "a\n12:00:00 [C] forged", "a\\x0a12:00:00 [C] forged"},
      {"CarriageReturnAndTab", "x\r\ty", "x\\x0d\\x09y"},
      {"TerminalControl", "\x1b[2J", "\\x1b[2J"},
      {"Delete", "a\x7f", "a\\x7f"},
      {"BackslashDoubledSoEscapesStayUnambiguous", "C:\\x0a", "C:\\\\x0a"},
      {"HighBytesKept", "Caf\xc3\xa9", "Caf\xc3\xa9"},
      {"Empty", "", ""},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(EscapeLogText(String(row.text)).Cstr(), row.escaped);
    EXPECT_STREQ(EscapeLogText(row.text).Cstr(), row.escaped);
  }
  EXPECT_STREQ(EscapeLogText(static_cast<const char*>(nullptr)).Cstr(), "(null)");
}

}  // namespace
}  // namespace msgkit
