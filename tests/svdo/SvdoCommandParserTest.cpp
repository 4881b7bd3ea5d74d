// SvdoCommandParserTest.cpp — command lines to daemon port and payload, checked against the documented examples.
#include "svdo/SvdoCommandParser.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "msgkit/util/TypeCodes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using msgkit::MessageRef;

// Puts the program name in front, as a real argv has it, so an empty list still arrives as a count
// of 1. The pointers belong to the strings in `words`, which outlive the call. Tests that need to
// tell a refusal from a usage error call the parser themselves, since this helper does not ask for
// that flag.
MessageRef ParseWords(const std::vector<std::string>& words) {
  std::vector<const char*> argv{"svdo"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return msgkit::ParseSvdoCommand(int32_t(argv.size()), argv.data());
}

// Takes the highest byte first, so 0x6F767439 becomes "ovt9". Comparing codes as text makes a
// failed check print the two readable codes instead of two numbers.
std::string WhatText(uint32_t what) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += char((what >> shift) & 0xFF);
  return text;
}

// Reads items from index 0 until a read fails, so a missing field gives an empty list. Comparing
// the whole list therefore also catches surplus items and a wrong order, which reading item 0
// alone would not.
std::vector<int32_t> Int32s(const msgkit::Message& m, const char* name) {
  std::vector<int32_t> values;
  int32_t v = 0;
  for (uint32_t i = 0; m.ReadInt32(name, i, v) == 0; ++i) values.push_back(v);
  return values;
}

// Works as Int32s does. The text is copied into a std::string because the next read overwrites
// `v`.
std::vector<std::string> Strings(const msgkit::Message& m, const char* name) {
  std::vector<std::string> values;
  msgkit::String v;
  for (uint32_t i = 0; m.ReadString(name, i, v) == 0; ++i) values.push_back(v.Cstr());
  return values;
}

// The frame's names are read on the command line, as the tool installs them.
class SvdoCommandParserTest : public ::testing::Test {
 protected:
  // The parser reaches the translator through a global pointer to a member of this fixture.
  // TearDown runs before the members are destroyed, so clearing the pointer there keeps it from
  // dangling until the next test installs its own.
  void SetUp() override { msgkit::SetAddressProtocolTranslator(&translator_); }
  void TearDown() override { msgkit::SetAddressProtocolTranslator(nullptr); }
  msgkit::Zeb9AddressProtocolTranslator translator_;
};

// One command line and what its payload must hold. The fields in `ints` and `strings` must match
// value for value, while a field named in none of the three lists is not checked at all; to prove
// that something is left out, name it in `absent`.
struct CommandCase {
  // Without the program name, which ParseWords adds.
  std::vector<std::string> words;
  uint16_t port;
  const char* what;
  std::vector<std::pair<const char*, std::vector<int32_t>>> ints;
  std::vector<std::pair<const char*, std::vector<std::string>>> strings;
  // Fields that must not exist. A player field left out differs from player 0, so a command typed
  // without a player has to be checked this way.
  std::vector<const char*> absent;
};

// Playback commands go to port 14001 and object commands to 14002, plus 100 for each instance
// after the colon: ":3" with "go" gives 14001 + 300 = 14301, and ":2" with "recall" gives 14202.
// Players are typed from 1 and sent from 0, so "3" becomes 2, while "0" and "1" both become 0.
// Object ids are sent as typed, with ranges spelled out: "3,5-6" gives three paths. "none" stands
// for id 32766.
const CommandCase kCommandCases[] = {
    {{"127.0.0.1", "go"}, 14001, "ovt9", {}, {}, {"clplayerid"}},
    {{"127.0.0.1", "GO", "1"}, 14001, "ovt9", {{"clplayerid", {0}}}, {}, {}},
    {{"127.0.0.1", "go", "0"}, 14001, "ovt9", {{"clplayerid", {0}}}, {}, {}},
    {{"127.0.0.1", "go", "3"}, 14001, "ovt9", {{"clplayerid", {2}}}, {}, {}},
    {{"127.0.0.1", "Stop", "2"}, 14001, "ovt8", {{"clplayerid", {1}}}, {}, {}},
    {{"127.0.0.1", "next"}, 14001, "ovt?", {{"delta", {1}}}, {}, {"clplayerid"}},
    {{"127.0.0.1", "prev", "4"}, 14001, "ovt?", {{"delta", {-1}}, {"clplayerid", {3}}}, {}, {}},
    {{"127.0.0.1", "top"}, 14001, "ovt?", {{"delta", {-8000}}}, {}, {}},
    {{"127.0.0.1", "bottom"}, 14001, "ovt?", {{"delta", {8000}}}, {}, {}},
    {{"127.0.0.1", "moveby", "5", "2"}, 14001, "ovt?", {{"delta", {5}}, {"clplayerid", {1}}}, {}, {}},
    {{"127.0.0.1", "moveby", "-3"}, 14001, "ovt?", {{"delta", {-3}}}, {}, {"clplayerid"}},
    {{"127.0.0.1:3", "go"}, 14301, "ovt9", {}, {}, {}},
    {{"127.0.0.1", "recall", "cue", "3,5-6", "2"},
     14002, "CueG", {{"clplayerid", {1}}},
     {{"!SnKy", {"default/cues/3", "default/cues/5", "default/cues/6"}}}, {}},
    {{"127.0.0.1:2", "recall", "Subcue", "0"}, 14202, "CueG", {}, {{"!SnKy", {"default/subcues/0"}}}, {"clplayerid"}},
    {{"127.0.0.1", "delete", "supportfile", "4"}, 14002, "CueH", {}, {{"!SnKy", {"default/sfiles/4"}}}, {}},
    {{"127.0.0.1", "duplicate", "panoscape", "1"}, 14002, "CueF", {}, {{"!SnKy", {"default/maps/1"}}}, {}},
    {{"127.0.0.1", "shareify", "trajectory", "2"}, 14002, "Cueo", {}, {{"!SnKy", {"default/traj/2"}}}, {}},
    {{"127.0.0.1", "uniquify", "cuelist", "7"}, 14002, "Cuen", {}, {{"!SnKy", {"default/cuelists/7"}}}, {}},
    {{"127.0.0.1", "update", "cue", "none"}, 14002, "CueU", {}, {{"!SnKy", {"default/cues/32766"}}}, {"updatesubcue"}},
    {{"127.0.0.1", "create", "logentry", "level=Warn", "text=hello"}, 14002, "CueC", {}, {{"!SnKy", {"log"}}}, {}},
    {{"127.0.0.1", "create", "subcue", "typeid=7", "noupdate"},
     14002, "Cueb", {{"subcuetypeid", {7}}}, {}, {"updatesubcue", "!SnKy"}},
    {{"127.0.0.1", "create", "subcue", "type=Sysex", "id=4"},
     14002, "Cueb", {{"subcueid", {4}}}, {{"ststr", {"Sysex"}}}, {}},
};

TEST_F(SvdoCommandParserTest, MakesThePayloadOfEachCommand) {
  for (const CommandCase& row : kCommandCases) {
    std::string trace;
    for (const std::string& w : row.words) trace += w + " ";
    SCOPED_TRACE(trace);
    const MessageRef command = ParseWords(row.words);
    ASSERT_TRUE(command);
    int32_t ip = 0;
    int16_t port = 0;
    MessageRef payload;
    ASSERT_EQ(command->ReadInt32("ip", ip), 0);
    // Message fields are signed, so the address and the port are cast back before comparing; a
    // port above 32767 would otherwise read as negative.
    EXPECT_EQ(uint32_t(ip), 0x7F000001u);
    ASSERT_EQ(command->ReadInt16("port", port), 0);
    EXPECT_EQ(uint16_t(port), row.port);
    ASSERT_EQ(command->ReadMessage("payload", payload), 0);
    EXPECT_EQ(WhatText(payload->what), row.what);
    // The row's name goes into the failure text because the trace shows the command words but not
    // which field differed.
    for (const auto& [name, values] : row.ints) EXPECT_EQ(Int32s(*payload, name), values) << name;
    for (const auto& [name, values] : row.strings) EXPECT_EQ(Strings(*payload, name), values) << name;
    for (const char* name : row.absent) EXPECT_FALSE(payload->HasField(name)) << name;
  }
}

// Checks just that no command comes back, whether the parser calls it a usage error or a refusal;
// later tests tell these apart. Instance 501 is rejected although 14001 + 100 * 501 = 64101 would
// still fit a port number, so the limit on instances is tighter than the port range.
TEST_F(SvdoCommandParserTest, RejectsWordsThatMakeNoCommand) {
  const std::vector<std::vector<std::string>> rows = {
      {},
      {"127.0.0.1"},
      {"127.0.0.1", "BlackBox"},
      {"127.0.0.1", "moveby"},
      {"127.0.0.1", "jump"},
      {"127.0.0.1", "recall", "cue"},               // no id list
      {"127.0.0.1", "recall", "cue", "*"},          // the all-set names no ids
      {"127.0.0.1", "delete", "widget", "1"},       // no folder for the kind
      {"127.0.0.1", "create", "supportfile"},
      {"127.0.0.1", "create", "widget", "name=x"},
      {"127.0.0.1", "recall", "cue", "0-32767"},    // expands past the id limit
      {"127.0.0.1", "set", "Input", "1", "Level", "-10"},  // no "="
      {"127.0.0.1", "set", "=", "5"},
      {"127.0.0.1", "copyset", "Input", "1", "Level", "="},
      {"127.0.0.1:501", "go"},
      {"127.0.0.1:x", "go"},
      {"0.0.0.0", "go"},
  };
  for (const auto& words : rows) {
    std::string trace;
    for (const std::string& w : words) trace += w + " ";
    // EXPECT rather than ASSERT, so that one accepted row does not hide the rows after it.
    EXPECT_FALSE(ParseWords(words)) << trace;
  }
}

// The object travels as a Message in a field whose name is its path. Without an id, or with id=-1,
// the path stops at the folder's slash; with one, the id is appended, whether it was typed as a
// bare number or as "id=".
TEST_F(SvdoCommandParserTest, CreateNamesTheNewObjectByItsPath) {
  for (const auto& [words, path] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"127.0.0.1", "create", "cue", "name=Intro"}, "default/cues/"},
           {{"127.0.0.1", "create", "cue", "12", "name=Intro"}, "default/cues/12"},
           // The id as the usage writes it, "(id=-1)".
           {{"127.0.0.1", "create", "cue", "id=21", "name=Intro"}, "default/cues/21"},
           {{"127.0.0.1", "create", "cue", "name=Intro", "id=-1"}, "default/cues/"}}) {
    SCOPED_TRACE(path);
    const MessageRef command = ParseWords(words);
    ASSERT_TRUE(command);
    MessageRef payload;
    ASSERT_EQ(command->ReadMessage("payload", payload), 0);
    EXPECT_EQ(WhatText(payload->what), "CueB");
    MessageRef cue;
    ASSERT_EQ(payload->ReadMessage(path.c_str(), cue), 0);
    EXPECT_EQ(Strings(*cue, "o_name"), std::vector<std::string>{"Intro"});
    // The object's field is the sole one in the payload, so an "id=" word must end up in the path
    // and not as a field beside it.
    EXPECT_EQ(payload->GetNumFields(), 1u);
  }
}

TEST_F(SvdoCommandParserTest, LogEntryCarriesItsLevelSourceAndText) {
  const MessageRef command =
      ParseWords({"127.0.0.1", "create", "logentry", "level= Warning ", "source=10.1.2.3", "text=hello"});
  ASSERT_TRUE(command);
  MessageRef payload;
  ASSERT_EQ(command->ReadMessage("payload", payload), 0);
  MessageRef entry;
  ASSERT_EQ(payload->ReadMessage("append", entry), 0);
  EXPECT_EQ(Strings(*entry, "o_name"), std::vector<std::string>{"hello"});
  EXPECT_EQ(Int32s(*entry, "le_src"), std::vector<int32_t>{0x0A010203});
  EXPECT_TRUE(entry->HasField("le_sev"));
}

// The address may be spread over several words, with a lone "=" dividing the two sides. In
// "copyset" the right side is the source and the left side the destination, yet the payload lists
// the source first, so mixing up the items would copy the wrong way round.
TEST_F(SvdoCommandParserTest, SetAndCopySetCarryTheirAddressSets) {
  const MessageRef set = ParseWords({"127.0.0.1", "set", "Input", "1", "Level", "=", " -10 "});
  ASSERT_TRUE(set);
  MessageRef payload;
  ASSERT_EQ(set->ReadMessage("payload", payload), 0);
  EXPECT_EQ(WhatText(payload->what), "ovt4");
  EXPECT_EQ(payload->CountFieldItems("a"), 1u);
  EXPECT_EQ(payload->CountFieldItems("v"), 1u);

  const MessageRef copy = ParseWords({"127.0.0.1", "copyset", "Input", "2", "Level", "=", "Input", "1", "Level"});
  ASSERT_TRUE(copy);
  // Reading into `payload` again replaces the reference to the first command's payload, so from
  // here on it means the copy.
  ASSERT_EQ(copy->ReadMessage("payload", payload), 0);
  EXPECT_EQ(WhatText(payload->what), "ovtC");
  MessageRef source;
  MessageRef destination;
  ASSERT_EQ(payload->ReadMessage("a", 0, source), 0);
  ASSERT_EQ(payload->ReadMessage("a", 1, destination), 0);
  // Item 0 is the source (Input 1), item 1 the destination (Input 2): they differ.
  EXPECT_FALSE(*source == *destination);
  // Inequality alone would also hold with the two items swapped. This command has Input 1 on both
  // sides, so its item 0 is known to be Input 1, and matching it against the first command's item
  // 0 proves that the source is the right-hand side.
  const MessageRef same = ParseWords({"127.0.0.1", "copyset", "Input", "1", "Level", "=", "Input", "1", "Level"});
  ASSERT_TRUE(same);
  MessageRef samePayload;
  ASSERT_EQ(same->ReadMessage("payload", samePayload), 0);
  MessageRef sameSource;
  ASSERT_EQ(samePayload->ReadMessage("a", 0, sameSource), 0);
  EXPECT_TRUE(*sameSource == *source);
}

// A value is sent only as its category's normalizer reads it; text it would read as 0, or
// a number it would clamp to the end of its range, is refused with nothing built.
TEST_F(SvdoCommandParserTest, SetSendsOnlyValuesTheNormalizerReads) {
  // Levels run from -90 upwards: "-100" is refused, not raised to -90, whereas "-inf" is accepted
  // as the lowest level's own text. Pan is typed in hundredths and left is negative, so "L20"
  // becomes -20 / 100 = -0.2, and a bare "100" also counts as left and gives -1.
  const struct {
    const char* address;
    const char* value;
    bool sent;
    float expected;  // for float values sent
  } kCases[] = {
      {"Input 1 Level", "-20", true, -20.0f},
      {"Input 1 Level", "6", true, -6.0f},  // a positive number without "+" is a cut
      {"Input 1 Level", "+6", true, 6.0f},
      {"Input 1 Level", "-90", true, -90.0f},
      {"Input 1 Level", "-inf", true, -90.0f},  // its own text for the lowest level
      {"Input 1 Level", "-20dB", true, -20.0f},
      {"Input 1 Level", "loud", false, 0.0f},
      {"Input 1 Level", "1e9", false, 0.0f},
      {"Input 1 Level", "-100", false, 0.0f},
      {"Input 1 Level", "+11", false, 0.0f},
      {"Input 1 Level", "nan", false, 0.0f},
      {"Input 1 Level", "1e999", false, 0.0f},
      {"Input 1 Pan", "L20", true, -0.2f},
      {"Input 1 Pan", "100", true, -1.0f},
      {"Input 1 Pan", "1e9", false, 0.0f},
      {"Input 1 EQ 1 Frequency", "1000", true, 1000.0f},
      {"Input 1 EQ 1 Frequency", "1k", false, 0.0f},
      {"Input 1 EQ 1 Frequency", "nan", false, 0.0f},
      {"Input 1 EQ 1 Type", "Bell", false, 0.0f},
      {"Input 1 Mute", "loud", false, 0.0f},
      {"Input 1 Mute", "true", true, 0.0f},
      {"Input 1 Label", "loud", true, 0.0f},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(std::string(row.address) + " = " + row.value);
    std::vector<std::string> words{"127.0.0.1", "set"};
    // Here the address is one argument with blanks in it, as a quoted word in a shell would be;
    // other tests pass the same address as separate words.
    words.push_back(row.address);
    words.push_back("=");
    words.push_back(row.value);
    std::vector<const char*> argv{"svdo"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    // Starts as true so that a row that is sent passes just when the parser itself sets the flag
    // to false.
    bool refused = true;
    const MessageRef command = msgkit::ParseSvdoCommand(int32_t(argv.size()), argv.data(), &refused);
    EXPECT_EQ(bool(command), row.sent);
    EXPECT_EQ(refused, !row.sent);
    if (!command) continue;
    MessageRef payload;
    ASSERT_EQ(command->ReadMessage("payload", payload), 0);
    const msgkit::ControlPointAddressSetRef addresses = msgkit::GetArchivedAddressSet(*payload, 0);
    const msgkit::ControlPointValueSetRef values = msgkit::GetArchivedValueSet(*payload, 0);
    ASSERT_TRUE(addresses && values);
    msgkit::ControlPointAddress address;
    msgkit::ControlPointValue value;
    ASSERT_EQ(msgkit::GetFirstAddressAndValue(*addresses, *values, address, value), 0);
    // Rows whose value is not a float, such as Mute and Label, are checked for being sent but not
    // for what they carry. The small tolerance allows for rounding when a typed number is scaled,
    // as with pan.
    if (value.GetType() == msgkit::kValueTypeFloat) EXPECT_NEAR(value.GetFloat(), row.expected, 1e-6);
  }
}

// A word the frame's names do not know is read as something else ("bogus" as the name B,
// "levle" as Unknown); the refusal must still show the words the user typed.
TEST_F(SvdoCommandParserTest, SetOfAnAddressWithoutValueTypeNamesTheTypedWords) {
  // Both columns are looked for in square brackets in the logged line: the words as typed and the
  // address they were read as. In the second row the reading also moves the number behind the
  // names.
  const struct {
    const char* address;
    const char* reading;
  } kCases[] = {
      {"bogus 1", "B 1"},
      {"input 1 levle", "Input Unknown 1"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.address);
    std::vector<std::string> words{"127.0.0.1", "set", row.address, "=", "5"};
    std::vector<const char*> argv{"svdo"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    // Made anew for each row and before the parser runs, so the single line expected below belongs
    // to this row.
    msgkit_test::LogCapture log(msgkit::kLogError);
    bool refused = false;
    EXPECT_FALSE(msgkit::ParseSvdoCommand(int32_t(argv.size()), argv.data(), &refused));
    EXPECT_TRUE(refused) << "a refusal, not a usage error";
    // ASSERT, because the checks below index the first line and must not run on an empty list.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(std::string("[") + row.address + "]"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(std::string("[") + row.reading + "]"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("nothing sent"), std::string::npos) << log.lines[0];
  }
}

// A moveby count that is not a whole number is refused, not sent as a move by 0.
TEST_F(SvdoCommandParserTest, MovebyRefusesACountThatIsNotAWholeNumber) {
  // "99999999999" is a whole number, but it is past 2147483647, the largest int32, so it is
  // refused rather than wrapped or clamped. An empty word is refused as well, not read as 0.
  for (const char* count : {"abc", "", "3x", "1.5", "99999999999"}) {
    SCOPED_TRACE(count);
    const char* argv[] = {"svdo", "127.0.0.1", "moveby", count};
    bool refused = false;
    // The 4 counts the program name, the host, the command and the count.
    EXPECT_FALSE(msgkit::ParseSvdoCommand(4, argv, &refused));
    EXPECT_TRUE(refused);
  }
}

// A player word that is not a whole number names no player: refused, not sent to player 1.
TEST_F(SvdoCommandParserTest, PlayerWordsThatAreNotWholeNumbersAreRefused) {
  // In the "moveby" row the count is good and just the player is bad, which shows that the last
  // word is checked on its own. An empty word differs from a missing one: plain "next" is a valid
  // command.
  const std::vector<std::vector<const char*>> commands = {
      {"go", "abc"}, {"stop", "2x"}, {"next", ""}, {"top", "1.5"}, {"moveby", "3", "two"}, {"go", "99999999999"}};
  for (const std::vector<const char*>& words : commands) {
    std::vector<const char*> argv = {"svdo", "127.0.0.1"};
    argv.insert(argv.end(), words.begin(), words.end());
    SCOPED_TRACE(std::string(words[0]) + " " + words.back());
    bool refused = false;
    EXPECT_FALSE(msgkit::ParseSvdoCommand(int32_t(argv.size()), argv.data(), &refused));
    EXPECT_TRUE(refused);
  }
}

// An id list or a subcue number that is not one is refused: read leniently, "1x" would
// name object 1 and "abc" the folder, so a typo would delete or overwrite another object.
TEST_F(SvdoCommandParserTest, IdsThatAreNotWholeNumbersAreRefused) {
  // One bad item refuses the whole list, so "3,x" does not go ahead with 3. Valid ends do not make
  // a range valid: "0-16382" is refused although 16382 alone is accepted below. Two different ids
  // for one object ("12" and "id=13") are refused rather than one winning, and so are "id" without
  // a value and a flag the kind does not read, such as "loud".
  const std::vector<std::vector<const char*>> commands = {
      {"delete", "cue", "1x"},         {"delete", "cue", "abc"},     {"recall", "cue", "1.5"},
      {"update", "cue", "3,x"},        {"duplicate", "cue", "3-"},   {"delete", "subcue", "3,,5"},
      {"delete", "cue", "99999"},      {"delete", "cue", "1-40000"}, {"delete", "cue", ""},
      {"create", "cue", "1x", "name=a"}, {"create", "subcue", "type=Sysex", "id=abc"},
      {"create", "subcue", "typeid=7x"}, {"create", "subcue", "type=Sysex", "id=1.5"},
      {"create", "cue", "id=2x", "name=a"}, {"create", "cue", "id"}, {"create", "cue", "12", "id=13"},
      // Past the ids the server gives (0 to 16382), or not ids at all: read leniently, each
      // made a new object or named one the command was not about.
      {"delete", "cue", "16383"},      {"create", "cue", "32767", "name=a"}, {"delete", "cue", "1-32767"},
      {"delete", "cue", "0-16382"},    {"create", "cue", "abc"},      {"create", "cue", "-5", "name=a"},
      {"create", "cue", "Intro", "name=a"}, {"create", "cuelist", "name=a", "loud"},
      {"create", "subcue", "type=Sysex", "id=16383"}, {"create", "cue", "id=-5", "name=a"},
  };
  for (const std::vector<const char*>& words : commands) {
    std::vector<const char*> argv = {"svdo", "127.0.0.1"};
    argv.insert(argv.end(), words.begin(), words.end());
    // The trace uses the first three words, so a row added to the table needs at least three.
    SCOPED_TRACE(std::string(words[0]) + " " + words[1] + " " + words[2]);
    bool refused = false;
    EXPECT_FALSE(msgkit::ParseSvdoCommand(int32_t(argv.size()), argv.data(), &refused));
    EXPECT_TRUE(refused);
  }
  // Blanks around ids and ranges, and the largest id, still read as typed.
  const MessageRef command = ParseWords({"127.0.0.1", "delete", "cue", " 3 , 5 - 6,16382"});
  ASSERT_TRUE(command);
  MessageRef payload;
  ASSERT_EQ(command->ReadMessage("payload", payload), 0);
  // Ids keep the order in which they were typed, with a range spelled out in its place: "5 - 6"
  // gives 5 and 6 between 3 and 16382.
  EXPECT_EQ(Strings(*payload, "!SnKy"),
            (std::vector<std::string>{"default/cues/3", "default/cues/5", "default/cues/6", "default/cues/16382"}));
  // The new-object id as the usage writes it, and the flags a kind reads, still make a command.
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"127.0.0.1", "create", "cue", "-1", "name=a"}, {"127.0.0.1", "create", "cue", "overlap"},
           {"127.0.0.1", "create", "subcue", "type=Sysex", "noupdate"}}) {
    // Of the negative ids, -1 is accepted as the mark of a new object, while -5 is refused above.
    EXPECT_TRUE(ParseWords(words)) << words[3];
  }
}

// A host that does not resolve is refused (not a usage error); a malformed one is. Either
// way one logged line names the word, so that a port typed for the instance number after
// the colon is told apart from a bad command.
TEST_F(SvdoCommandParserTest, UnknownHostIsRefusedNotAUsageError) {
  // The flag is true just for the hosts that are well formed but have no address. Names under
  // ".invalid" are reserved never to resolve, so those rows do not depend on the network the test
  // runs in. An instance that is missing, not a number or too large is a usage error, even one
  // with more digits than an integer holds.
  for (const auto& [host, refused] : std::vector<std::pair<std::string, bool>>{
           {"nosuchhost.invalid", true}, {"nosuchhost.invalid:3", true}, {"127.0.0.1:x", false},
           {"127.0.0.1:20102", false}, {"127.0.0.1:", false}, {"127.0.0.1:99999999999999999999", false}}) {
    SCOPED_TRACE(host);
    msgkit_test::LogCapture log(msgkit::kLogError);
    const char* argv[] = {"svdo", host.c_str(), "go"};
    // Starts as the opposite of what is expected, so the check below fails if the parser leaves
    // the flag untouched, whichever value the row wants.
    bool wasRefused = !refused;
    EXPECT_FALSE(msgkit::ParseSvdoCommand(3, argv, &wasRefused));
    EXPECT_EQ(wasRefused, refused);
    ASSERT_EQ(log.lines.size(), 1u);
    // Looks for the opening bracket and the host up to its colon, leaving open what follows in the
    // brackets. For a host without a colon, find gives npos and substr takes the whole word.
    EXPECT_NE(log.lines[0].find("[" + host.substr(0, host.find(':'))), std::string::npos) << log.lines[0];
  }
}

// "selects" travels as the address set of the Select points it names, archived in "a".
TEST_F(SvdoCommandParserTest, TypedSubcueCarriesItsSelectionsAsSelectPoints) {
  using msgkit::ControlPointAddress;
  namespace code = msgkit::component;
  // Channels are typed from 1 and addressed from 0, so "Input 1-2" becomes inputs 0 and 1. Groups
  // divided by ";" keep their typed order: "Output 3; Input 5" gives output 2 and then input 4.
  // Text that names nothing does not refuse the command, unlike a bad id.
  const struct {
    const char* name;
    const char* selects;
    std::vector<ControlPointAddress> addresses;
  } kCases[] = {
      {"InputsOneAndTwo", "selects=Input 1-2",
       {ControlPointAddress(code::kInput, code::kSelect, 0), ControlPointAddress(code::kInput, code::kSelect, 1)}},
      {"TwoKinds", "selects=Output 3; Input 5",
       {ControlPointAddress(code::kOutput, code::kSelect, 2), ControlPointAddress(code::kInput, code::kSelect, 4)}},
      {"NothingNamedGivesAnEmptySet", "selects=nonsense", {}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    const MessageRef command = ParseWords({"127.0.0.1", "create", "subcue", "typeid=7", row.selects});
    ASSERT_TRUE(command);
    MessageRef payload;
    ASSERT_EQ(command->ReadMessage("payload", payload), 0);
    EXPECT_EQ(WhatText(payload->what), "Cueb");
    EXPECT_EQ(Int32s(*payload, "subcuetypeid"), std::vector<int32_t>{7});
    const msgkit::ControlPointAddressSetRef set = msgkit::GetArchivedAddressSet(*payload, 0);
    // Separates an empty set from none at all: in the "nonsense" row a set must still be archived,
    // with no addresses in it.
    ASSERT_TRUE(set);
    EXPECT_EQ(msgkit::testkit::Addresses(*set), row.addresses);
  }
}

// An id of -1 gives the kind's folder, which ends in a slash except for the log: "default/cues/"
// but "log". Log entries also carry an "I" before the number. A kind without a folder gives an
// empty path, so a caller has to check for that before using the result.
TEST(SvdoObjectPathTest, PathsByKind) {
  const struct {
    const char* kind;
    int32_t id;
    const char* path;
  } rows[] = {
      {"cue", 12, "default/cues/12"},     {"cue", -1, "default/cues/"},        {"subcuetype", 2, "default/stypes/2"},
      {"keymapping", 0, "default/kmaps/0"}, {"channelset", 5, "default/csets/5"}, {"parameterset", 1, "default/psets/1"},
      {"logentry", 3, "log/I3"},          {"logentry", -1, "log"},             {"widget", 1, ""},
  };
  for (const auto& row : rows) {
    EXPECT_STREQ(msgkit::MakeDatabaseObjectPath(msgkit::String(row.kind), row.id).Cstr(), row.path) << row.kind;
  }
}

// What a path names in svdo's messages: the kind word and the id, the kind alone for its
// folder, the path itself when it is of no kind's form.
TEST(SvdoObjectPathTest, DescribesAPathByKindAndId) {
  // Goes the other way from MakeDatabaseObjectPath, but the result is for reading and is not
  // always a kind word: "log/I7" becomes "log entry 7", while the kind is typed "logentry". Id 0
  // counts as an id and is shown, so "default/stypes/0" is not mistaken for the folder.
  const struct {
    const char* path;
    const char* said;
  } rows[] = {
      {"default/cues/12", "cue 12"}, {"default/cues/", "cue"},          {"default/cuelists/3", "cuelist 3"},
      {"log/I7", "log entry 7"},     {"default/stypes/0", "subcuetype 0"}, {"elsewhere/9", "elsewhere/9"},
  };
  for (const auto& row : rows) {
    EXPECT_STREQ(msgkit::DescribeDatabaseObjectPath(msgkit::String(row.path)).Cstr(), row.said) << row.path;
  }
}

}  // namespace
