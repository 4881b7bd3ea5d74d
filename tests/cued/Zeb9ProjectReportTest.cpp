// Zeb9ProjectReportTest.cpp — the project report, byte for byte: heading, lists, listings, files and deck send tables.
#include "cued/Zeb9CueTestSupport.h"

#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvCueList.h"
#include "db/OrvSubcueHeader.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit::test {
namespace {

// Ends in a newline of its own, which is why the heading's "by" starts a new line. The same date
// is spelled out again in kHeading, and the two must change together.
constexpr const char* kDate = "Wed Jan  2 10:03:55 2008\n";
constexpr const char* kHeading = "Report Generated on Wed Jan  2 10:03:55 2008\nby Sonavo v4.6.1 (Build #8819, Jan  2 2008)\n\n";

// Each test stores saved objects as project nodes, in the layout the session reads, then compares
// the report's text. Expected strings include column padding, so a change of one space in the
// report shows up here.
class ProjectReportTest : public Zeb9CueProjectSessionTest {
 protected:
  static MessageRef Saved(const OrvDBObject& object) {
    MessageRef m = ObtainMessageFromPool();
    EXPECT_EQ(object.SaveToMessage(*m), 0);
    return m;
  }
  // Returns by value, so the result can go straight into Saved or be kept to set more fields. An
  // empty comment leaves out the braces: "Intro" against "Bows {Softly}".
  template <class T>
  static T Named(const char* name, const char* comment = "") {
    T object;
    object.SetName(String(name));
    object.SetComment(String(comment));
    return object;
  }
  static MessageRef Text(const char* field, const char* text) {
    MessageRef m = ObtainMessageFromPool();
    EXPECT_EQ(m->AppendString(field, String(text)), 0);
    return m;
  }
  // Differs from Store in the sixth argument, which puts the node in its parent's ordered index.
  // Cue list entries need this, since table rows and their numbers follow that index.
  void Indexed(const std::string& path, const MessageRef& payload) {
    ASSERT_EQ(session_->StoreDataNode(String(("svproj/default/" + path).c_str()), payload, true, true, false, true,
                                      nullptr),
              0);
  }
  // The report shows the delay in seconds, 1500 as "1.50", and the frames as a time at 30 per
  // second. A follow of -1 prints blank and -2 prints "NEXT"; other values here print as the
  // number.
  static MessageRef ListEntry(int32_t cue, int32_t trigger, int32_t follow, uint32_t delay, uint32_t frames = 0) {
    OrvCueEntry entry;
    entry.SetCueID(cue);
    entry.SetTriggerMode(trigger);
    entry.SetAutoFollowID(follow);
    entry.SetAutoFollowDelayMillis(delay);
    entry.SetTimeStampFrames(frames);
    return Saved(entry);
  }
  static MessageRef SubcueEntry(int32_t subcue) {
    OrvSubcueEntry entry;
    entry.SetSubcueID(subcue);
    return Saved(entry);
  }
  // A list without entries shows its table heading only while its node has an ordered
  // index; whether the storage keeps an emptied index is not the report's business.
  std::string EmptyTable(const std::string& path) const {
    // Looks at the stored node, so call it after the list has been stored. The result is part of
    // the expected text and may be empty.
    const DataNode* node = session_->FindNodeByPath(String(("svproj/default/" + path).c_str()));
    return node != nullptr && node->GetIndex() != nullptr
               ? " Index     Time     Trg AutoF Delay CueID Cue Name\n\n"
               : "";
  }
  // Passing a fixed date keeps the text the same from run to run, which the byte comparisons need.
  std::string Report() const {
    String report;
    session_->AppendProjectReport(report, kDate);
    return report.Cstr();
  }
};

// The headings stay even with nothing below them, but the column titles, the file section and the
// send tables are absent.
TEST_F(ProjectReportTest, AnEmptyProjectHasEverySectionHeading) {
  EXPECT_EQ(Report(), std::string(kHeading) +
                          "Project Title is: Untitled\n\n"
                          "Project Notes:\n\n"
                          "Mixer Configuration:\n\n"
                          "Cue Lists:\n\n"
                          "Cues by ID:\n\n"
                          "Cues by Name:\n\n"
                          "Subcues by ID:\n\n"
                          "Subcues by Name:\n\n"
                          "\nEnd of Report.\n");
}

TEST_F(ProjectReportTest, TitleComesFromTheTitleNodeElseTheDefaultTitle) {
  struct Case {
    const char* name;
    const char* title;     // the "title" node's field; null: no node, "": a node without the field
    const char* defTitle;  // the "deftitle" node's field; null: no node
    const char* shown;
  };
  // The last case is the telling one: a title node that exists but lacks the field still blocks
  // the default title, so "Untitled" is shown and not "Default Show".
  const Case cases[] = {
      {"neither", nullptr, nullptr, "Untitled"},
      {"default only", nullptr, "Default Show", "Default Show"},
      {"title wins", "Big Show", "Default Show", "Big Show"},
      {"title node without title", "", "Default Show", "Untitled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp has already started a session, and the previous case left nodes in it. Restarting
    // gives each case an empty project, which the "no node" cases rely on.
    Stop();
    Start(kCueOptionAutoSendProject);
    if (c.title != nullptr) Store("title", c.title[0] != '\0' ? Text("title", c.title) : ObtainMessageFromPool());
    if (c.defTitle != nullptr) Store("deftitle", Text("title", c.defTitle));
    // The two newlines at the end stop a longer title that merely begins with the expected one
    // from matching.
    EXPECT_NE(Report().find(std::string("Project Title is: ") + c.shown + "\n\n"), std::string::npos);
  }
}

// One project that reaches every section at once, with gaps put in on purpose: an unreadable
// entry, a missing cue, a missing subcue and a send beyond the table.
TEST_F(ProjectReportTest, AWholeProjectByteForByte) {
  Store("title", Text("title", "Big Show"));
  Store("notes", Text("notes", "Bring coffee"));
  MessageRef config = ObtainMessageFromPool();
  // The text sits one level down: a message field named "configreport" holds a message whose
  // string field has the same name.
  ASSERT_EQ(config->AppendMessage("configreport", Text("configreport", "Frame: 2 units")), 0);
  Store("config", config);

  // Cue lists 2, 10 and 1; list 1 has entries I2, I7 (unreadable), I3, I4 in its order.
  Store("cuelists/2", Saved(Named<OrvCueList>("Main", "Act 1")));
  // Stored as 2, 10, 1 but reported as 1, 2, 10. The order is by number; sorting the names as text
  // would put 10 before 2.
  Store("cuelists/10", Saved(Named<OrvCueList>("Encore")));
  Store("cuelists/1", Saved(Named<OrvCueList>("Pre")));
  // 3661 seconds at 30 frames each, plus 5 frames, is 109835 frames and prints as 01:01:01:05.
  // Trigger mode 3 prints [T] and 100000 milliseconds print as 100.00.
  Indexed("cuelists/1/I2", ListEntry(9, 3, 4, 100000, 30 * 3661 + 5));
  // It uses up position 1 without printing a row, so the rows in the expected text are numbered 0,
  // 2 and 3.
  Indexed("cuelists/1/I7", ObtainMessageFromPool(MakeTypeCode("junk")));  // not an entry: its position stays empty
  // No cue 77 is stored, so the row keeps the number and ends with an empty name. Trigger mode 7
  // prints [?], and the zero delay prints as blanks.
  Indexed("cuelists/1/I3", ListEntry(77, 7, -1, 0));
  Indexed("cuelists/1/I4", ListEntry(12, 1, -2, 1500));

  Store("cues/12", Saved(Named<OrvCue>("Intro")));
  Store("cues/12/1", SubcueEntry(40));
  Store("cues/12/2", SubcueEntry(41));
  Store("cues/9", Saved(Named<OrvCue>("Bows", "Softly")));
  Store("cues/9/1", SubcueEntry(40));
  // Cue 9 shows only subcue 40 in the listing by name; the missing 99 is passed over without a
  // line.
  Store("cues/9/2", SubcueEntry(99));  // no such subcue
  // The lower-case name checks the order by name: "after" comes behind "Bows" and "Intro", as
  // upper-case letters sort first here.
  Store("cues/100", Saved(Named<OrvCue>("after")));

  OrvSubcueHeader deckHeader = Named<OrvSubcueHeader>("Walk-in");
  deckHeader.SetSubcueType(3);
  deckHeader.SetTypeText(String("Deck (1,3)"));
  Store("subcues/40", Saved(deckHeader));
  ReelixDeckData deck;
  // Units and decks are stored from 0 and shown from 1, so unit 0 is "Unit #1" and deck 2 is the 3
  // in the send cells.
  deck.SetUnits(IndexRangeSet(int16_t(0)));
  deck.SetDecks(IndexRangeSet(int16_t(2)));
  // Two files send to index 2, which is S3, and the cell shows "3*"; the later tests have one file
  // per send and show a plain number. Send 40 lies past the 32 cells and is not drawn. The file
  // list ignores case, giving A.wav, b.wav, B.wav, with the last two in stored order.
  const std::pair<const char*, std::vector<int16_t>> files[] = {{"b.wav", {2}}, {"A.wav", {2, 40}}, {"B.wav", {}}};
  uint8_t id = 0;
  for (const auto& [file, sends] : files) {
    ReelixDeckEntryRef entry(new ReelixDeckEntry);
    entry->SetFileName(String(file));
    for (int16_t s : sends) ASSERT_EQ(entry->GetChannels().AppendItem(s), 0);
    ASSERT_EQ(deck.GetEntries().PutValue(id++, entry), 0);
  }
  MessageRef deckData = ObtainMessageFromPool(3);
  ASSERT_EQ(deck.SaveToMessage(*deckData), 0);
  // Set again after saving, so the code is 3, like the header's subcue type, whatever
  // SaveToMessage leaves there.
  deckData->what = 3;
  Store("subcues/40/scd", deckData);

  OrvSubcueHeader mixerHeader = Named<OrvSubcueHeader>("Level");
  mixerHeader.SetTypeText(String("Mixer"));
  Store("subcues/41", Saved(mixerHeader));
  MixerParameterSubcueData mixer;
  MixerParameterAddressesEntryRef level(new MixerParameterAddressesEntry);
  ASSERT_EQ(level->SetAddresses(IndexedBlockAddressSet(ControlPointAddress(component::kInput, component::kLevel, 1))),
            0);
  // The value is written directly into the target, so the flag beside it has to be set by hand to
  // mark it as present.
  level->GetTarget().value = ControlPointValue(0.5f);
  level->GetTarget().hasValue = true;
  ASSERT_EQ(mixer.GetEntries().AppendItem(level), 0);
  MessageRef mixerData = ObtainMessageFromPool(0);
  ASSERT_EQ(mixer.SaveToMessage(*mixerData), 0);
  mixerData->what = 0;
  Store("subcues/41/scd", mixerData);

  const std::string dots9 = "  .  .  .  .  .  .";  // S4 to S9
  std::string dots23;
  // S10 to S32 make 23 cells. Each is four characters wide, one more than the cells up to S9, to
  // line up with the three-character column names.
  for (int k = 9; k < 32; ++k) dots23 += "   .";
  // Each file counts one reference although two cues play subcue 40, so deck entries are counted
  // and not uses. Subcue details come from the objects' own ToString(10), so their wording is not
  // fixed here. Send tables cut the cue name to 11 characters, "Bows {Softl", and lists 2 and 10,
  // having no entries, get no table. The table heading stops at S16 while rows run to S32.
  const std::string expected =
      std::string(kHeading) +
      "Project Title is: Big Show\n\n"
      "Project Notes:\n\nBring coffee\n\n"
      "Mixer Configuration:\n\nFrame: 2 units\n\n"
      "Cue Lists:\n\n"
      "1: Pre\n"
      " Index     Time     Trg AutoF Delay CueID Cue Name\n"
      "     0  01:01:01:05 [T]     4 100.00     9 Bows {Softly}\n"
      "     2              [?]                77 \n"
      "     3              [A]  NEXT  1.50    12 Intro\n"
      "\n"
      "2: Main {Act 1}\n" + EmptyTable("cuelists/2") + "10: Encore\n" + EmptyTable("cuelists/10") +
      "\n"
      "Cues by ID:\n"
      "    ID  Cue Name:\n"
      "     9  Bows {Softly}\n"
      "    12  Intro\n"
      "   100  after\n"
      "\n"
      "Cues by Name:\n"
      "    ID  Cue Name:\n"
      "     9  Bows {Softly}\n"
      "         40 Walk-in [Deck (1,3)]\n"
      "    12  Intro\n"
      "         40 Walk-in [Deck (1,3)]\n"
      "         41 Level [Mixer]\n"
      "   100  after\n"
      "\n"
      "Subcues by ID:\n"
      "    ID  Subcue Name:\n"
      "    40  Walk-in [Deck (1,3)]\n"
      "    41  Level [Mixer]\n"
      "\n"
      "Subcues by Name:\n"
      "    ID  Subcue Name:\n"
      "    41  Level [Mixer]\n" +
      std::string(mixer.ToString(10).Cstr()) + "    40  Walk-in [Deck (1,3)]\n" + deck.ToString(10).Cstr() +
      "\n"
      "Referenced Reelix Files:\n\n"
      " Refs FileName\n"
      "    1 A.wav\n"
      "    1 b.wav\n"
      "    1 B.wav\n"
      "\nReelix Send Assignments for Unit #1 in Cue List #1: Pre\n"
      "\n Index CueID Cue Name    S1 S2 S3 S4 S5 S6 S7 S8 S9 S10 S11 S12 S13 S14 S15 S16\n"
      "     0     9 Bows {Softl  .  . 3*" + dots9 + dots23 + "\n"
      "     2    77              .  .  ." + dots9 + dots23 + "\n"
      "     3    12 Intro        .  . 3*" + dots9 + dots23 + "\n"
      "\n"
      "\n"
      "\nEnd of Report.\n";
  EXPECT_EQ(Report(), expected);
}

// A deck subcue on unit 2 gives a second send table over the same rows; cues of equal
// names keep the order they were stored in.
TEST_F(ProjectReportTest, EachUsedUnitHasATableOverTheSameRowsAndEqualNamesKeepTheirOrder) {
  Store("cuelists/1", Saved(Named<OrvCueList>("Pre")));
  // The entries play cues 5, 3 and 8, an order that is neither by number nor by name, so the table
  // rows can only have taken it from the list.
  Indexed("cuelists/1/I1", ListEntry(5, 0, -1, 0));
  Indexed("cuelists/1/I2", ListEntry(3, 0, -1, 0));
  Indexed("cuelists/1/I3", ListEntry(8, 0, -1, 0));
  // Cue 5 is stored before cue 3 under the same name. The listing by name must show 5 first, which
  // a tie broken by number would reverse.
  Store("cues/5", Saved(Named<OrvCue>("Same")));
  Store("cues/5/1", SubcueEntry(40));
  Store("cues/3", Saved(Named<OrvCue>("Same")));
  Store("cues/3/1", SubcueEntry(41));
  // Cue 3 plays decks on both units, so its row has a 3 under S1 in the first table and a 6 under
  // S2 in the second.
  Store("cues/3/2", SubcueEntry(40));
  // Plays no subcue at all, yet keeps its row of dots in both tables.
  Store("cues/8", Saved(Named<OrvCue>("Alpha")));
  // Subcue 40: unit 1, deck 3, sending to S1; subcue 41: unit 2, deck 6, sending to S2.
  const struct {
    int32_t id;
    int16_t unit;
    int16_t deck;
    int16_t send;
  } decks[] = {{40, 0, 2, 0}, {41, 1, 5, 1}};
  for (const auto& d : decks) {
    OrvSubcueHeader header = Named<OrvSubcueHeader>("Deck");
    header.SetSubcueType(3);
    header.SetTypeText(String("Deck"));
    Store("subcues/" + std::to_string(d.id), Saved(header));
    ReelixDeckData deck;
    deck.SetUnits(IndexRangeSet(d.unit));
    deck.SetDecks(IndexRangeSet(d.deck));
    ReelixDeckEntryRef entry(new ReelixDeckEntry);
    entry->SetFileName(String("take.wav"));
    ASSERT_EQ(entry->GetChannels().AppendItem(d.send), 0);
    // Each deck holds a single entry, so key 0 is enough.
    ASSERT_EQ(deck.GetEntries().PutValue(0, entry), 0);
    MessageRef data = ObtainMessageFromPool(3);
    ASSERT_EQ(deck.SaveToMessage(*data), 0);
    data->what = 3;
    Store("subcues/" + std::to_string(d.id) + "/scd", data);
  }

  std::string dots7;  // S3 to S9
  // Seven cells, k from 2 to 8, because the rows below write S1 and S2 out themselves.
  for (int k = 2; k < 9; ++k) dots7 += "  .";
  std::string dots23;  // S10 to S32
  for (int k = 9; k < 32; ++k) dots23 += "   .";
  const std::string tableHead = "\n Index CueID Cue Name    S1 S2 S3 S4 S5 S6 S7 S8 S9 S10 S11 S12 S13 S14 S15 S16\n";
  const std::string unit1 = "\nReelix Send Assignments for Unit #1 in Cue List #1: Pre\n" + tableHead +
                            "     0     5 Same         3  ." + dots7 + dots23 + "\n" +
                            "     1     3 Same         3  ." + dots7 + dots23 + "\n" +
                            "     2     8 Alpha        .  ." + dots7 + dots23 + "\n\n";
  // Cue 5 has no deck on unit 2 but still has its row, so row numbers mean the same entry in every
  // unit's table.
  const std::string unit2 = "\nReelix Send Assignments for Unit #2 in Cue List #1: Pre\n" + tableHead +
                            "     0     5 Same         .  ." + dots7 + dots23 + "\n" +
                            "     1     3 Same         .  6" + dots7 + dots23 + "\n" +
                            "     2     8 Alpha        .  ." + dots7 + dots23 + "\n\n";
  const std::string report = Report();
  // Matching through to the end of the report also shows that the two tables are adjacent, in unit
  // order, with nothing after them.
  EXPECT_NE(report.find(unit1 + unit2 + "\n\nEnd of Report.\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("Unit #3"), std::string::npos);
  EXPECT_NE(report.find("Cues by Name:\n    ID  Cue Name:\n     8  Alpha\n     5  Same\n"
                        "         40 Deck [Deck]\n     3  Same\n"),
            std::string::npos)
      << report;
}

// A cue's subcue is found by its id's own path: data stored under another spelling of
// the number is no deck of that cue; a send past the shown columns still makes a table.
TEST_F(ProjectReportTest, SendTablesFindDecksByTheSubcuePathOnly) {
  // Each row gets its own list, cue and subcue, so the tables can be told apart by list number and
  // one row cannot affect another's result.
  const struct {
    const char* name;
    int32_t subcue;
    const char* node;   // the subcue's node name
    int16_t send;
    const char* cells;  // the row's S1 and S2 cells; null: no table
  } rows[] = {
      {"its own path", 40, "40", 1, "  .  3"},
      {"number spelled with a zero", 41, "041", 1, nullptr},
      {"send past the columns", 42, "42", 40, "  .  ."},
  };
  // Row k: cue list k plays cue 10 + k, which plays the row's subcue.
  for (int32_t k = 1; k <= 3; ++k) {
    const auto& row = rows[k - 1];
    const std::string list = "cuelists/" + std::to_string(k);
    const std::string cue = "cues/" + std::to_string(10 + k);
    Store(list, Saved(Named<OrvCueList>("Pre")));
    Indexed(list + "/I1", ListEntry(10 + k, 0, -1, 0));
    Store(cue, Saved(Named<OrvCue>("Cue")));
    Store(cue + "/1", SubcueEntry(row.subcue));
    OrvSubcueHeader header = Named<OrvSubcueHeader>("Deck");
    header.SetSubcueType(3);
    Store(std::string("subcues/") + row.node, Saved(header));
    ReelixDeckData deck;
    deck.SetUnits(IndexRangeSet(int16_t(0)));
    deck.SetDecks(IndexRangeSet(int16_t(2)));
    ReelixDeckEntryRef entry(new ReelixDeckEntry);
    entry->SetFileName(String("take.wav"));
    ASSERT_EQ(entry->GetChannels().AppendItem(row.send), 0);
    ASSERT_EQ(deck.GetEntries().PutValue(0, entry), 0);
    MessageRef data = ObtainMessageFromPool(3);
    ASSERT_EQ(deck.SaveToMessage(*data), 0);
    data->what = 3;
    Store(std::string("subcues/") + row.node + "/scd", data);
  }
  const std::string report = Report();
  // All three decks count, including the one stored under "041". The file list goes through the
  // stored subcues, while the send tables go from a cue to its subcue's path.
  EXPECT_NE(report.find(" Refs FileName\n    3 take.wav\n"), std::string::npos) << report;
  for (int32_t k = 1; k <= 3; ++k) {
    const auto& row = rows[k - 1];
    SCOPED_TRACE(row.name);
    const std::string heading = "\nReelix Send Assignments for Unit #1 in Cue List #" + std::to_string(k) + ": Pre\n";
    const size_t at = report.find(heading);
    if (row.cells == nullptr) {
      // No table is the expected outcome for this row, so there are no cells to compare.
      EXPECT_EQ(at, std::string::npos) << report;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << report;
    // Builds the row's start: index and cue number in six characters each, the name padded to 11,
    // the S1 and S2 cells, then a dot for S3.
    const std::string cells = "     0    1" + std::to_string(k) + " Cue        " + row.cells + "  .";
    // The row must be the first one after its own heading, so a match in a later list's table
    // fails. If neither text is found, npos + 1 wraps to 0 and differs from npos, so that fails as
    // well.
    EXPECT_EQ(report.find(cells, at), report.find("\n     0 ", at) + 1) << report;
  }
}

}  // namespace
}  // namespace msgkit::test
