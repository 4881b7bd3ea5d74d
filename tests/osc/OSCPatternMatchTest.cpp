// OSCPatternMatchTest.cpp — address patterns against names, the method lookup and its order, and the matcher's bounded work.
#include "osc/OSCContainer.h"
#include "osc/OSCPatternMatch.h"
#include "osc/OSCTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using osc_test::kDaemonMethods;
using osc_test::RecordingRoot;

// The pattern rules written out as plain recursion, the way they read: '*' tries the
// shorter run first, sets and lists are followed by the rest of the match. Exponential
// on hostile input, so only ever run on short generated cases.
bool ReferenceMatch(const char* p, const char* t);

// Expects p on the '[' and t on a character, not on the name's end; ReferenceMatch checks both
// before calling. The first ']' after an optional '!' closes the set, so "[]" has no members and
// covers nothing, while "[!]" negates nothing and takes any one character.
bool ReferenceSet(const char* p, const char* t) {
  const char* members = p + 1;
  const bool negated = *members == '!';
  if (negated) ++members;
  if (*members == '\0') return false;
  const char* close = strchr(members, ']');
  if (close == nullptr) return false;
  bool covered = false;
  for (const char* m = members; m < close;) {
    // A '-' makes a range only with a member on each side of it inside the set. In "[a-c]" the 'c'
    // sits at m + 2, before the ']', so all three characters are consumed together; in "[a-]" m +
    // 2 is the ']' itself, so 'a' and '-' count as two plain members.
    if (m + 2 < close && m[1] == '-') {
      // Range ends compare as signed bytes whatever the platform's char is: 0x80 to 0xff is -128
      // to -1 and holds 0x90 (-112), whereas 0x01 to 0xff runs from 1 down to -1 and holds
      // nothing.
      covered = covered || (int8_t(*t) >= int8_t(m[0]) && int8_t(*t) <= int8_t(m[2]));
      m += 3;
    } else {
      covered = covered || *m == *t;
      ++m;
    }
  }
  // The inequality flips the result for a negated set. A set always uses up exactly one character
  // of the name.
  return covered != negated && ReferenceMatch(close + 1, t + 1);
}

// The first '}' closes the list, so lists don't nest, and the text of an alternative is compared
// literally. An alternative that fits is dropped again if the rest fails: "{a,aa}b" on "aab" first
// takes "a", fails on "ab" against "b", then succeeds with "aa".
bool ReferenceList(const char* p, const char* t) {
  const char* close = strchr(p + 1, '}');
  if (close == nullptr) return false;
  for (const char* alternative = p + 1;;) {
    const char* stop = alternative;
    while (stop < close && *stop != ',') ++stop;
    const size_t length = size_t(stop - alternative);
    // strncmp stops at the end of the name, so t + length never passes the terminator when the
    // comparison succeeds. An empty alternative has length 0, compares equal and leaves t where it
    // was.
    if (strncmp(t, alternative, length) == 0 && ReferenceMatch(close + 1, t + length)) return true;
    if (stop == close) return false;
    alternative = stop + 1;
  }
}

bool ReferenceMatch(const char* p, const char* t) {
  if (*p == '\0') return *t == '\0';
  // At the end of the name only a run of '*' can still match, which is why "sub{,x}" fails on
  // "sub". Past this line *t is a real character, and the cases below rely on that when they step
  // to t + 1.
  if (*t == '\0') return *p == '*' && ReferenceMatch(p + 1, t);
  switch (*p) {
    case '?':
      return ReferenceMatch(p + 1, t + 1);
    case '*':
      // Tries the empty run first; if the rest fails, the star swallows one character and stays in
      // place to try again. These two branches at each position are where the exponential time
      // comes from.
      return ReferenceMatch(p + 1, t) || ReferenceMatch(p, t + 1);
    case '[':
      return ReferenceSet(p, t);
    case '{':
      return ReferenceList(p, t);
    case '\\':
      // The character after the backslash is compared literally. A backslash that ends the pattern
      // has nothing to escape and fails.
      return p[1] != '\0' && p[1] == *t && ReferenceMatch(p + 2, t + 1);
    case ']':
    case '}':
      return false;
    default:
      return *p == *t && ReferenceMatch(p + 1, t + 1);
  }
}

bool Matches(const char* pattern, const char* name) {
  const OSCCompiledPattern compiled(pattern);
  return compiled.Matches(name, nullptr);
}

TEST(OSCPatternMatchTest, SingleNamesFollowThePatternRules) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } rows[] = {
      {"set?", "set", false},          {"set??", "setwf", true},        {"[su]et", "set", true},
      {"[!g]et", "set", true},         {"[!g]et", "get", false},        {"[a-z]et", "get", true},
      {"[ab]x", "[x", false},          // the opening '[' is no member
      {"[a-c]et", "-et", false},       // nor is a range's '-'
      {"[a-]x", "ax", true},           {"[a-]x", "-x", true},           {"[-a]x", "-x", true},
      {"[]x", "ax", false},            {"[!]x", "ax", true},            {"{get,set}", "get", true},
      {"{get,set}", "gets", false},    {"{get,set}block", "block", false},
      {"{,un}subscribe", "subscribe", true}, {"{,un}subscribe", "unsubscribe", true},
      {"sub{,x}", "sub", false},       // a list needs a character left, even for its empty alternative
      {"GET", "get", false},           {"*", "", true},                 {"?", "", false},
      {"**", "", true},                {"a*b*c", "aXbYc", true},        {"a*b*c", "aXbY", false},
      {"se\\t", "set", true},          {"se\\", "set", false},          {"set\\", "set", false},
      {"s\\*t", "s*t", true},          {"s\\*t", "sat", false},         {"s]", "s]", false},
      {"a/b", "a/b", true},            {"[\x80-\xff]x", "\x90x", true},  // signed bytes: 0x80 .. -1
      {"[\x01-\xff]x", "\x90x", false},
  };
  // Holding the reference to the same table as the matcher gives the generated comparison below a
  // checked yardstick.
  for (const auto& row : rows) {
    EXPECT_EQ(Matches(row.pattern, row.name), row.matches) << row.pattern << " vs " << row.name;
    EXPECT_EQ(ReferenceMatch(row.pattern, row.name), row.matches) << "reference: " << row.pattern;
  }
}

// Short patterns and names over the characters that matter, against the plain recursion.
TEST(OSCPatternMatchTest, AgreesWithThePlainRecursionOnGeneratedCases) {
  // The seed is fixed and the standard defines this generator's output, so each run sees the same
  // cases. Taking remainders directly avoids the library distributions, whose results may differ
  // between implementations.
  std::mt19937 random(20261217);
  const char patternAlphabet[] = "ab*?[]!-{},\\";
  // ',' and '-' appear in names too, so that cases where they are literal characters, outside a
  // list or range, can match.
  const char nameAlphabet[] = "ab-,";
  for (int i = 0; i < 60000; ++i) {
    std::string pattern;
    std::string name;
    // Patterns have 0 to 8 characters and names 0 to 6: both may be empty, and both are short
    // enough for the plain recursion.
    const int patternLength = int(random() % 9);
    const int nameLength = int(random() % 7);
    // The - 1 leaves out the array's terminating zero, which would otherwise cut some patterns
    // short.
    for (int k = 0; k < patternLength; ++k) pattern += patternAlphabet[random() % (sizeof(patternAlphabet) - 1)];
    for (int k = 0; k < nameLength; ++k) name += nameAlphabet[random() % (sizeof(nameAlphabet) - 1)];
    ASSERT_EQ(Matches(pattern.c_str(), name.c_str()), ReferenceMatch(pattern.c_str(), name.c_str()))
        << "pattern \"" << pattern << "\" name \"" << name << "\"";
  }
}

struct WorkRow {
  const char* name;
  std::string pattern;
  std::string text;
};

// Inputs on which the plain recursion takes exponential time; the matcher's steps stay
// within (pattern length + 1) × (name length + 1).
TEST(OSCPatternMatchTest, WorkIsBoundedByPatternTimesNameLength) {
  std::string alternatingStars;
  for (int i = 0; i < 400; ++i) alternatingStars += "*a";
  std::string lists;
  for (int i = 0; i < 140; ++i) lists += "{a,aa,}";  // 981 characters: under the limit
  // Each pattern ends in a character its text doesn't contain, so no early success can hide the
  // cost of the search.
  const WorkRow rows[] = {
      {"StarRun", std::string(1000, '*') + "x", std::string(1000, 'a')},
      {"AlternatingStars", alternatingStars + "b", std::string(1000, 'a')},
      {"ListsOfOverlappingAlternatives", lists + "b", std::string(400, 'a')},
      {"StarsAndLists", "*{a,aa}*{a,aa}*{a,aa}*{a,aa}*b", std::string(1000, 'a')},
  };
  for (const WorkRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The step counter outlives a single match, so each row has to start it from zero.
    ResetOSCPatternMatchSteps();
    EXPECT_FALSE(Matches(row.pattern.c_str(), row.text.c_str()));
    // For StarRun this is (1001 + 1) × (1000 + 1) = 1003002 steps.
    const uint64_t bound = (row.pattern.size() + 1) * (row.text.size() + 1);
    EXPECT_LE(GetOSCPatternMatchSteps(), bound);
    // A count above zero shows that the pattern was really run and not turned away for its length.
    EXPECT_GT(GetOSCPatternMatchSteps(), 0u);
  }
}

TEST(OSCPatternMatchTest, PatternsOverTheLengthLimitMatchNothingAndCostNothing) {
  msgkit_test::LogCapture log(kLogWarning);
  RecordingRoot methods({"x"});
  // The address has 2002 characters; without its leading '/' the pattern has 2001, the number in
  // the logged line.
  const std::string address = "/" + std::string(2000, '*') + "x";
  ResetOSCPatternMatchSteps();
  EXPECT_FALSE(OSCLookupAddress(methods.Root(), address.c_str()));
  EXPECT_EQ(GetOSCPatternMatchSteps(), 0u);
  EXPECT_EQ(log.lines, std::vector<std::string>{"Pattern of 2001 characters refused (limit 1024)"});
}

// Runs the callbacks found for an address and returns the method names in the order they were
// called. A lookup that finds nothing still goes through OSCInvokeCallbacks and gives an empty
// vector.
std::vector<std::string> Lookup(RecordingRoot& methods, const char* address) {
  const OSCCallbackListRef list = OSCLookupAddress(methods.Root(), address);
  OSCInvokeCallbacks(list, 0, nullptr, 1, 0, 0);
  std::vector<std::string> called = methods.Methods();
  // Without this a second lookup on the same root would return the earlier calls as well.
  methods.calls.clear();
  return called;
}

// What each address reaches among the daemon's methods, in calling order (the method
// matched last is called first), and the one line a faulty pattern logs.
TEST(OSCLookupTest, AddressesReachTheirMethodsInReverseMatchOrder) {
  const struct {
    const char* address;
    std::vector<std::string> called;
    std::vector<std::string> logged;
  } rows[] = {
      {"/get", {"get"}, {}},
      {"/GET", {}, {}},
      {"/set*", {"setblockwf", "setblock", "setwf", "set"}, {}},
      {"/set?", {}, {}},
      {"/set??", {"setwf"}, {}},
      {"/[!g]et", {"set"}, {}},
      {"/[a-z]et", {"set", "get"}, {}},
      {"/{get,set}block", {"getblock", "setblock"}, {}},
      {"/{,un}subscribe", {"unsubscribe", "subscribe"}, {}},
      {"/*", {"ping", "unsubscribe", "subscribe", "getblock", "setblockwf", "setblock", "setwf", "set", "get", "go"}, {}},
      {"/s]", {}, {"Spurious ] in pattern \".../]/...\""}},
      {"/s[et", {}, {"Unterminated [ in pattern \".../[et/...\""}},
      {"/{go", {}, {"Unterminated { in pattern \".../{go/...\""}},
      {"get", {}, {"Invalid address: \"get\" does not begin with /"}},
      // A sender's pattern stays one log line and never reaches the terminal as controls.
      {"ge\nt\x1b[2J", {}, {"Invalid address: \"ge\\x0at\\x1b[2J\" does not begin with /"}},
      {"/{go\n[C] forged", {}, {"Unterminated { in pattern \".../{go\\x0a[C] forged/...\""}},
      {"/go/", {}, {}},  // '/' is an ordinary character: no method "go/"
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address);
    // The methods and the log capture are new for each row, so neither calls nor lines carry over
    // to the next.
    RecordingRoot methods(kDaemonMethods);
    msgkit_test::LogCapture log(kLogWarning);
    EXPECT_EQ(Lookup(methods, row.address), row.called);
    EXPECT_EQ(log.lines, row.logged);
  }
}

TEST(OSCLookupTest, APlainNameTakesNoMatchingWork) {
  RecordingRoot methods(kDaemonMethods);
  ResetOSCPatternMatchSteps();
  EXPECT_EQ(Lookup(methods, "/subscribe"), std::vector<std::string>{"subscribe"});
  EXPECT_EQ(GetOSCPatternMatchSteps(), 0u);
}

TEST(OSCLookupTest, ReplacingAContextLeavesListsMadeBefore) {
  RecordingRoot methods(kDaemonMethods);
  void* sessionA = methods.ContextOf("get");
  const OSCCallbackListRef before = OSCLookupAddress(methods.Root(), "/get");
  // Replacement goes by the context value: methods holding sessionA get null, and "set" keeps its
  // own. The list in before still carries sessionA because it was made earlier.
  methods.MutableRoot().ReplaceMethodContext(sessionA, nullptr);
  const OSCCallbackListRef after = OSCLookupAddress(methods.Root(), "/get");
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->context, sessionA);
  EXPECT_EQ(after->context, nullptr);
  EXPECT_EQ(methods.Root().FindMethod("set")->context, methods.ContextOf("set"));  // other contexts stay
}

TEST(OSCLookupTest, AMethodLeavesWhenItsLastUserGoes) {
  RecordingRoot methods(kDaemonMethods);
  OSCMethod* go = methods.Root().FindMethod("go");
  ASSERT_NE(go, nullptr);
  // Two uses are counted, so the first release must leave the method findable and the second must
  // remove it. The pointer go is not used after that second release.
  OSCContainer::AddMethodUse(*go);
  OSCContainer::AddMethodUse(*go);
  methods.MutableRoot().ReleaseMethodUse(*go);
  EXPECT_NE(methods.Root().FindMethod("go"), nullptr);
  methods.MutableRoot().ReleaseMethodUse(*go);
  EXPECT_EQ(methods.Root().FindMethod("go"), nullptr);
  // "go" also fits this pattern and would have been called last had it stayed.
  EXPECT_EQ(Lookup(methods, "/g*"), (std::vector<std::string>{"getblock", "get"}));
}

}  // namespace
}  // namespace msgkit
