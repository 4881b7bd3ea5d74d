// WebRequestReaderTest.cpp — request lines, headers and bodies as browsers and hostile peers send them.
#include "zebcpxd/WebRequestReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using msgkit::WebRequestReader;
using State = WebRequestReader::State;

// Drives the incremental request reader with a table of byte streams and compares the state it
// ends in and the method, target and body it kept. The table test gives each stream to a fresh
// reader twice, once whole and once in single bytes, since the reader carries its progress from
// one Feed call to the next. Two further tests cover what a table row cannot express: the flag for
// a shortened target and the count of bytes consumed.
struct RequestCase {
  const char* name;
  std::string bytes;
  State state;
  const char* method;
  const char* target;
  const char* body;
};

// A stream that merely stops early stays at kNeedMore, while one that breaks a rule becomes
// kUnreadable. The method and target appear once the request line is complete: "HeadersNeverEnd"
// already has them, "ClosedInLine" does not. "NulInLine" passes its length of 21 because a string
// built from the bare literal would end at the NUL.
const RequestCase kRequestCases[] = {
    {"PlainGet", "GET /status?2,5 HTTP/1.0\r\n\r\n", State::kComplete, "GET", "/status?2,5", ""},
    {"LineFeedsOnly", "GET /a.txt HTTP/1.0\nHost: x\n\n", State::kComplete, "GET", "/a.txt", ""},
    {"HeadersSkipped", "GET / HTTP/1.1\r\nHost: h\r\nUser-Agent: u\r\n\r\n", State::kComplete, "GET", "/", ""},
    {"MethodNotLookedAt", "BREW /pot HTTP/1.0\r\n\r\n", State::kComplete, "BREW", "/pot", ""},
    {"PostBody", "POST /sysex HTTP/1.0\r\nContent-Length: 9\r\n\r\ntoken=abc", State::kComplete, "POST", "/sysex",
     "token=abc"},
    {"HeaderNameAnyCase", "POST /x HTTP/1.0\r\ncontent-LENGTH:3\r\n\r\nabcEXTRA", State::kComplete, "POST", "/x", "abc"},
    {"OneBlankOnly", "GET /\r\n\r\n", State::kUnreadable, "", "", ""},
    {"NoBlank", "GET\r\n\r\n", State::kUnreadable, "", "", ""},
    {"HeadersNeverEnd", "GET / HTTP/1.0\r\nHost: h\r\n", State::kNeedMore, "GET", "/", ""},
    {"ClosedInLine", "GET / HT", State::kNeedMore, "", "", ""},
    {"LineTooLong", "GET /" + std::string(1100, 'a') + " HTTP/1.0\r\n\r\n", State::kUnreadable, "", "", ""},
    {"HeaderTooLong", "GET / HTTP/1.0\r\nX: " + std::string(1100, 'b') + "\r\n\r\n", State::kUnreadable, "GET", "/",
     ""},
    {"NulInLine", std::string("GET /a\0b HTTP/1.0\r\n\r\n", 21), State::kUnreadable, "", "", ""},
    {"BodyAboveLimit", "POST /sysex HTTP/1.0\r\nContent-Length: 8193\r\n\r\n", State::kBodyTooLarge, "POST", "/sysex",
     ""},
    {"LengthPast32Bits", "POST / HTTP/1.0\r\nContent-Length: 99999999999\r\n\r\n", State::kUnreadable, "POST", "/", ""},
    {"LengthNotANumber", "POST / HTTP/1.0\r\nContent-Length: 1e3\r\n\r\n", State::kUnreadable, "POST", "/", ""},
    {"LengthNegative", "POST / HTTP/1.0\r\nContent-Length: -1\r\n\r\n", State::kUnreadable, "POST", "/", ""},
    {"TwoLengthsDiffer", "POST / HTTP/1.0\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", State::kUnreadable,
     "POST", "/", ""},
    {"TooManyHeaders",
     [] {
       std::string r = "GET / HTTP/1.0\r\n";
       // The blank line added below would complete this request, so only the number of headers can
       // make the reader refuse it.
       for (int i = 0; i < 101; ++i) r += "X: y\r\n";
       return r + "\r\n";
     }(),
     State::kUnreadable, "GET", "/", ""},
};

TEST(WebRequestReaderTest, ReadsOrRefusesEachRequest) {
  for (const RequestCase& row : kRequestCases) {
    SCOPED_TRACE(row.name);
    // Fed whole and byte by byte: where a read splits the stream must not matter.
    for (const bool byteByByte : {false, true}) {
      // A reader that has reached a final state cannot serve the second pass, so each pass gets
      // its own.
      auto reader = std::make_unique<WebRequestReader>();
      if (byteByByte) {
        // Results are ignored and feeding goes on past the end: after "abc" completes the body,
        // the five bytes of "EXTRA" must change neither state nor body.
        for (char c : row.bytes) (void)reader->Feed(reinterpret_cast<const uint8_t*>(&c), 1);
      } else {
        (void)reader->Feed(reinterpret_cast<const uint8_t*>(row.bytes.data()), row.bytes.size());
      }
      ASSERT_EQ(reader->GetState(), row.state);
      // The strings in kUnreadable rows are not compared, because a refused request promises
      // nothing about its fields.
      if (row.state == State::kUnreadable) continue;
      EXPECT_STREQ(reader->Request().method, row.method);
      EXPECT_STREQ(reader->Request().target, row.target);
      // Reading the body as a C string also requires the reader to terminate it after the
      // announced length.
      EXPECT_STREQ(reinterpret_cast<const char*>(reader->Request().body), row.body);
    }
  }
}

// Overlong parts are cut, not refused, as long as the whole line fits: this one has 281 characters
// before its line end. The method keeps 63 of 70 characters and the target 127 of 201. The flag
// lets a caller tell a cut target from one that really has that length.
TEST(WebRequestReaderTest, CutsLongMethodAndTargetAndMarksTheTarget) {
  const std::string method(70, 'M');
  const std::string target = "/" + std::string(200, 't');
  const std::string bytes = method + " " + target + " HTTP/1.0\r\n\r\n";
  auto reader = std::make_unique<WebRequestReader>();
  ASSERT_EQ(reader->Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), State::kComplete);
  EXPECT_EQ(std::string(reader->Request().method), method.substr(0, 63));
  EXPECT_EQ(std::string(reader->Request().target), target.substr(0, 127));
  EXPECT_TRUE(reader->Request().targetTooLong);
}

TEST(WebRequestReaderTest, StopsAtTheEndOfTheRequest) {
  const std::string bytes = "GET / HTTP/1.0\r\n\r\nGET /second HTTP/1.0\r\n\r\n";
  auto reader = std::make_unique<WebRequestReader>();
  size_t consumed = 0;
  ASSERT_EQ(reader->Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &consumed), State::kComplete);
  // The first request takes 18 bytes, so the second one stays unread and its target must not
  // replace "/".
  EXPECT_EQ(consumed, std::string("GET / HTTP/1.0\r\n\r\n").size());
  EXPECT_STREQ(reader->Request().target, "/");
}

}  // namespace
