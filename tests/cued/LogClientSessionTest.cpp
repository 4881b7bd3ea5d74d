// LogClientSessionTest.cpp — the HTML log page's entry lines and escaping, against hand-written lines.
#include "cued/LogClientSession.h"

#include "msgkit/util/MiscUtilityFunctions.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

// severity is the raw level byte given to the entry. expected holds only the start of the line, up
// to the level column; the rest comes from the tails array in the test.
struct EntryRow {
  const char* name;
  uint8_t severity;
  const char* text;
  const char* comment;
  const char* expected;
};

TEST(LogClientSessionTest, EntryLines) {
  const std::string blanks(19, ' ');
  const EntryRow rows[] = {
      {"InfoWithoutTimeOrComment", 4, "Hello", "", "<i>info "},
      {"WarningIsBoldWithComment", 3, "Careful", "x", "<b><i>warn "},
      {"CriticalIsBold", 1, "Down", "", "<b><i>crit "},
      {"UnknownSeverity", 9, "Odd", "", "<i>???  "},
  };
  // Matched to rows by index, so a new row needs its tail at the same place. The 19 blanks fill
  // the time column of an entry whose creation time was not set. Bold closes after the text and
  // before the comment.
  const std::string tails[] = {
      blanks + "</i> Hello\r\n",
      blanks + "</i> Careful</b><i>[x]</i>\r\n",
      blanks + "</i> Down</b>\r\n",
      blanks + "</i> Odd\r\n",
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const EntryRow& row = rows[i];
    SCOPED_TRACE(row.name);
    OrvLogEntry entry(row.severity, String(row.text), OrvLogEntry::kNoSource);
    entry.SetComment(String(row.comment));
    EXPECT_EQ(std::string(FormatLogPageEntry(entry).Cstr()), std::string(row.expected) + tails[i]);
  }
}

TEST(LogClientSessionTest, TimeIsShownAsStoredAndPaddedTo19Columns) {
  // 2008/01/02 03:04:05 counted as local time: shown as it is, whatever the zone.
  const uint64_t stamp = ParseTimeString(String("2008/01/02 03:04:05"), kTimeTypeLocal);
  OrvLogEntry entry(4, String("t"), OrvLogEntry::kNoSource);
  entry.SetCreationTime(stamp);
  // The time text is exactly 19 characters, the width of the blank column in EntryLines, so the
  // text starts at the same column with or without a time.
  EXPECT_STREQ(FormatLogPageEntry(entry).Cstr(), "<i>info 2008/01/02 03:04:05</i> t\r\n");
}

TEST(LogClientSessionTest, TextAndCommentAreEscaped) {
  // A log line is partly written by clients: it must not become markup on the page.
  OrvLogEntry entry(4, String("<script>alert('x')</script> & \"more\""), OrvLogEntry::kNoSource);
  entry.SetComment(String("</i><b>"));
  EXPECT_STREQ(FormatLogPageEntry(entry).Cstr(),
               ("<i>info " + std::string(19, ' ') +
                "</i> &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;more&quot;<i>[&lt;/i&gt;&lt;b&gt;]</i>\r\n")
                   .c_str());
}

TEST(LogClientSessionTest, EmptyLogGivesHeaderAndEmptyPre) {
  // A null log still gives a whole page. Only its start and end are compared, which leaves the
  // form of the generation time between them open.
  const String html = BuildLogPageHtml(nullptr, ParseTimeString(String("2026/03/04 05:06:07"), kTimeTypeLocal));
  const std::string text = html.Cstr();
  EXPECT_EQ(text.rfind("<html><body><h1>Quil Corvane Log -- generated at ", 0), 0u) << text;
  EXPECT_NE(text.find("</h1><hr><pre></pre></body></html>\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace msgkit
