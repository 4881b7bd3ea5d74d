// WebPageTextTest.cpp — MIME types, escaping, frame lists, status values, typed sysex, form fields and the not-found page.
#include "zebcpxd/WebPageText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the helpers that read what a browser sends (target, query, typed sysex, form body) and
// those that write what it gets back (escaped text, frame lists, status values, the not-found
// page). Larger sets of inputs sit in tables whose rows are traced on failure, so a broken row
// names itself. Two helpers are checked as a pair: the frame bits expected from the query parser
// are also the input of the list formatter. Output is compared as exact text, so a change of
// spacing or wording fails here too.
TEST(WebPageTextTest, MimeTypeByExactExtension) {
  const struct {
    const char* target;
    const char* type;
  } rows[] = {
      {"/a.jpeg", "image/jpeg"},     {"/a.jpg", "image/jpeg"},        {"/pic.JPG", "application/octet-stream"},
      {"/a.gif", "image/gif"},       {"/notes.txt", "text/plain"},    {"/a.html", "text/html"},
      {"/a.htm", "text/html"},       {"/a.zip", "application/zip"},   {"/a.jar", "application/java-archive"},
      {"/noext", "application/octet-stream"}, {"/a.txt.bak", "application/octet-stream"},
      {"/dir.txt/file", "application/octet-stream"},
  };
  // Only the last extension of the last path segment counts, and case matters: "/pic.JPG" and
  // "/a.txt.bak" fall back to application/octet-stream, as does "/dir.txt/file", whose dot belongs
  // to a folder.
  for (const auto& row : rows) EXPECT_STREQ(msgkit::MimeTypeForTarget(row.target), row.type) << row.target;
}

TEST(WebPageTextTest, EscapesMarkupCharacters) {
  msgkit::String out;
  // Single quotes pass through unchanged, so an attribute value built from this text must be
  // enclosed in double quotes.
  ASSERT_EQ(msgkit::AppendHtmlEscaped(&out, "/<script>\"a\"&'b'"), 0);
  EXPECT_STREQ(out.Cstr(), "/&lt;script&gt;&quot;a&quot;&amp;'b'");
}

// Ids run from 1 to 32, and an entry outside that range or not a plain number is skipped without
// spoiling its neighbours. In "2,5,2,40" the second 2 sets a bit already set and 40 is dropped,
// leaving 0x12. No query at all, or one starting with "all", asks for every frame, while an empty
// query asks for none.
TEST(WebPageTextTest, WantedFramesFromTheQuery) {
  const struct {
    const char* target;
    // Bit n - 1 stands for frame id n, so id 32 uses the top bit.
    uint32_t wanted;
    // Null where the list text is not checked, as for the all-frames mask; an empty string is a
    // real expectation.
    const char* list;
  } rows[] = {
      {"/status?2,5,2,40", (1u << 1) | (1u << 4), " 2, 5"},
      {"/status", 0xFFFFFFFFu, nullptr},
      {"/status?all", 0xFFFFFFFFu, nullptr},
      {"/status?allframes", 0xFFFFFFFFu, nullptr},
      {"/status?1,32", 1u | (1u << 31), " 1, 32"},
      {"/status?0,33,-1,x", 0, ""},
      {"/status?", 0, ""},
      {"/status?4294967297", 0, ""},  // wraps to 1 in 32 bits: must not name frame 1
      {"/status? 3", 0, ""},
      // The list as the not-found page's help writes it, "(id,id,...)": it was taken as
      // "(1", which is no number, and ended at "3)", so only frame 2 was asked for.
      {"/status?(1,2,3)", 1u | (1u << 1) | (1u << 2), " 1, 2, 3"},
      {"/smallstatus?(5)", 1u << 4, " 5"},
      {"/status?(4,0)", 1u << 3, " 4"},
      {"/status?2)", 0, ""},    // a closing parenthesis needs its opening one
      {"/status?((2)", 0, ""},
      {"/status?(2)x", 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    EXPECT_EQ(msgkit::ParseWantedFrames(row.target), row.wanted);
    // The formatter gets the expected mask, not the parsed one, so a parser fault cannot hide or
    // cause a failure here. Each id carries a leading space, the first included.
    if (row.list != nullptr) EXPECT_STREQ(msgkit::FormatFrameList(row.wanted).Cstr(), row.list);
  }
}

TEST(WebPageTextTest, StatusValueTexts) {
  const struct {
    uint32_t index;
    uint32_t value;
    // Picks the wording for the smaller page: state 3 loses its colour and becomes "Syncing",
    // while percentages stay the same.
    bool small;
    const char* text;
  } rows[] = {
      {0, 42, false, "42%"},          {1, 100, true, "100%"},          {2, 0, false, "No Link (black)"},
      {3, 1, false, "Trouble (red)"}, {2, 2, false, "Working (green)"}, {3, 3, false, "Syncing (orange)"},
      {2, 0, true, "NoLink!"},        {3, 3, true, "Syncing"},         {2, 9, false, "9???"},
      {4, 3, false, "0.50ms"},        {5, 77, false, "77"},            {6, 2512, false, "25.12&deg;C"},
      {7, 5, false, "0.05&deg;C"},    {8, 330, false, "+3.30"},        {10, 1200, false, "-12.00"},
      {12, 500, false, "+5.00"},      {13, 16383, false, "16383"},     {40, 7, false, "7"},
  };
  for (const auto& row : rows) {
    char text[64];
    msgkit::FormatStatusValue(row.index, row.value, row.small, text, sizeof(text));
    EXPECT_STREQ(text, row.text) << row.index << " " << row.value;
  }
  EXPECT_STREQ(msgkit::StatusValueName(0), "DSP  Usage");
  EXPECT_STREQ(msgkit::StatusValueName(16), "Subscription Count");
  EXPECT_STREQ(msgkit::StatusValueName(17), "???");
  EXPECT_STREQ(msgkit::StatusValueShortName(7), "Back");
  EXPECT_EQ(msgkit::StatusValueShortName(8), nullptr);
}

// A closing F7 is removed together with the byte before it, the checksum:
// "F0,1F,7E,00,3F,21,03,F7" loses both 03 and F7, and "01,F7" ends up empty. Without F7 nothing is
// taken off the end.
TEST(WebPageTextTest, TypedSysexBytes) {
  const struct {
    const char* text;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {"F0,1F,7E,00,3F,21,03,F7", {0x1F, 0x7E, 0x00, 0x3F, 0x21}},
      {"1f 7e 00 3f 21", {0x1F, 0x7E, 0x00, 0x3F, 0x21}},
      {"12,F3,1F,7E", {0x1F, 0x7E}},       // F0..F6 starts over
      {"1FF,x,7", {0xFF, 0x07}},           // low 8 bits of a long run
      {"F7", {0xF7}},                      // one byte: nothing to drop
      {"01,F7", {}},
      {"", {}},
  };
  for (const auto& row : rows) {
    uint8_t out[msgkit::kMaxPageSysexBytes];
    const uint32_t count = msgkit::ParseSysexText(row.text, out, sizeof(out));
    // Building the vector from the returned count checks the length as well as the bytes.
    EXPECT_EQ(std::vector<uint8_t>(out, out + count), row.bytes) << row.text;
  }
  std::string many;
  // 3000 values exceed the buffer, so parsing has to stop at its capacity and report only what was
  // stored.
  for (int i = 0; i < 3000; ++i) many += "01,";
  uint8_t out[msgkit::kMaxPageSysexBytes];
  EXPECT_EQ(msgkit::ParseSysexText(many.c_str(), out, sizeof(out)), msgkit::kMaxPageSysexBytes);
}

// The checksum brings the sum of the bytes to a multiple of 128. The request adds up to 0xFD,
// whose low seven bits are 0x7D, and 0x80 - 0x7D = 0x03.
TEST(WebPageTextTest, FrameSysexChecksumOfTheStatusRequest) {
  const uint8_t registration[] = {0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x01, 0x00, 0x00};
  const uint8_t request[] = {0x1F, 0x7E, 0x00, 0x3F, 0x21};
  EXPECT_EQ(msgkit::FrameSysexChecksum(registration, sizeof(registration)), 0x73);
  EXPECT_EQ(msgkit::FrameSysexChecksum(request, sizeof(request)), 0x03);
}

// A name must match a whole field, so "xtoken" does not answer for "token". A repeated field is
// refused instead of picking one value, and so is %00, which would end the C string early.
TEST(WebPageTextTest, FormFields) {
  const struct {
    const char* body;
    const char* name;
    int32_t result;
    const char* value;
  } rows[] = {
      {"token=ab12&sysex=F0%2C1F", "token", 0, "ab12"},
      {"token=ab12&sysex=F0%2C1F", "sysex", 0, "F0,1F"},
      {"sysex=1+2", "sysex", 0, "1 2"},
      {"xtoken=1", "token", -1, ""},
      {"token=1&token=1", "token", -1, ""},
      {"token=%4", "token", -1, ""},
      {"token=%zz", "token", -1, ""},
      {"token=a%00b", "token", -1, ""},
      {"token", "token", -1, ""},
      {"", "token", -1, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.body) + " " + row.name);
    char out[64] = {};
    ASSERT_EQ(msgkit::FindFormField(row.body, row.name, out, sizeof(out)), row.result);
    // The buffer is compared only after success; what a failed lookup leaves in it is not part of
    // the contract.
    if (row.result == 0) EXPECT_STREQ(out, row.value);
  }
  char small[4];
  // Six characters and the terminator do not fit in four bytes, and the value is refused, not
  // shortened.
  EXPECT_EQ(msgkit::FindFormField("token=abcdef", "token", small, sizeof(small)), -1);
}

TEST(WebPageTextTest, NotFoundPageByteForByte) {
  // The blank line after the headers is part of the returned text, so the page can be sent as it
  // stands.
  const std::string expected =
      "HTTP/1.0 404 File Not Found\r\nContent-type: text/html\r\n\r\n"
      "<html><head><title>Corvane</title><H1>File/Command [/x&lt;y&gt;&amp;&quot;] Not Found</H1></head>"
      "<body>Available special Corvane commands include:<ol>"
      "<li>status?[all|(id,id,...)]       (check frame(s) status)</li>"
      "<li>smallstatus?[all|(id,id,...)]  (as above, but smaller format)</li>"
      "<li>sysex?[F0],1F,7E,...,[CK],[F7] (send a sysex to frame(s))</li>"
      "<li>:8000                          (show current contents of system log)</li>"
      "</ol></body></html>";
  EXPECT_EQ(std::string(msgkit::NotFoundPage("/x<y>&\"").Cstr()), expected);
}

}  // namespace
