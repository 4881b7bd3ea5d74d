// CueCommandPrivilegesTest.cpp — the privileges each cue-server command needs, by the folders it writes.
#include "cued/CueCommandPrivileges.h"

#include "msgkit/util/TypeCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// One command and the privileges it must need. The name is more than a label: the loop compares it
// to pick out the paging row, so renaming that row changes the command that gets built.
struct PrivilegeRow {
  const char* name;
  uint32_t what;
  // For a "CueB" row this path becomes the name of a Message field; for all other codes it is the
  // text stored under "!SnKy".
  const char* keyOrField;  // "!SnKy" value, or the field name for set commands
  // Privilege numbers in ascending order and without repeats, since the result is sorted and then
  // compared whole. An empty list means the command must need no privilege.
  std::vector<int32_t> expected;
};

// Table test: each row is built into a fresh command, passed to CollectRequiredPrivileges, and the
// collected numbers are compared with the row's list. New cases normally need only a new row.
TEST(CueCommandPrivilegesTest, CommandsNeedTheEditPrivilegeOfTheFoldersTheyWrite) {
  // The edit privileges of all project folders together, expected when a path names the whole
  // project area or has a wildcard in the folder's place. Single rows below tie some of them to a
  // folder, such as 24 to subcues, 25 to cues and 33 to policies. Log and chat are not in it, so
  // rows reaching those list 15, 17 or 18 as well.
  const std::vector<int32_t> everyEdit = {8, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
  const PrivilegeRow rows[] = {
      {"SetCue", MakeTypeCode("CueB"), "svproj/default/cues/1", {25}},
      {"SetSubcueData", MakeTypeCode("CueB"), "svproj/default/subcues/3/scd", {24}},
      {"SetNotes", MakeTypeCode("CueB"), "svproj/default/notes", {35}},
      {"SetPolicyHeader", MakeTypeCode("CueB"), "svproj/default/policies/2", {33}},
      {"SetPolicyPrivileges", MakeTypeCode("CueB"), "svproj/default/policies/2/apdata", {33}},
      {"SetConfigNeedsSendConfig", MakeTypeCode("CueB"), "svproj/default/config", {8}},
      {"SendConfigToMixer", MakeTypeCode("CueP"), "", {8}},
      {"InsertLogComment", MakeTypeCode("CueC"), "svproj/log", {17}},
      {"RemoveLogEntries", MakeTypeCode("CueH"), "svproj/log/*", {18}},
      {"InsertChatLine", MakeTypeCode("CueC"), "svproj/chat", {15}},
      {"ClearChat", MakeTypeCode("CueH"), "svproj/chat", {15}},
      {"OverwriteChatLine", MakeTypeCode("CueB"), "svproj/chat/I3", {15}},
      {"PageAnotherMachine", MakeTypeCode("Cp2q"), "/127.0.0.2/*/guiclient", {16}},
      {"CancelPageNeedsNothing", MakeTypeCode("Cp2q"), "/127.0.0.2/*/guiclient", {}},
      {"RemoveWildcardFolder", MakeTypeCode("CueH"), "svproj/default/*/1", everyEdit},
      {"RemoveWholeProject", MakeTypeCode("CueH"), "svproj/default", everyEdit},
      {"OutsideTheProject", MakeTypeCode("CueH"), "guiclient", {}},
      {"QueryNeedsNothing", MakeTypeCode("CueQ"), "svproj/default/cues/*", {}},
      {"RecallSubcue", MakeTypeCode("CueG"), "svproj/default/subcues/5", {23}},
      {"RecallCueEntry", MakeTypeCode("CueG"), "svproj/default/cues/2/1", {22}},
      {"RecallCueList", MakeTypeCode("CueG"), "svproj/default/cuelists/4", {22}},
      {"RecallWildcardFolder", MakeTypeCode("CueG"), "svproj/default/*/4", {22, 23}},
      {"RecallTrajectoryIsUnruled", MakeTypeCode("CueG"), "svproj/default/traj/1", {}},
      {"StoreProjectInFlash", MakeTypeCode("Cue]"), "", {3}},
      {"StoreUnmanagedProjectInFlash", MakeTypeCode("Cueg"), "", {3}},
      {"StoreHtmlArchiveInFlash", MakeTypeCode("Cued"), "", {12}},
      {"OpenProjectFromFlash", 0x4375655C, "", {1}},
      {"TrackFromTop", MakeTypeCode("Cuej"), "", {10}},
      // Clauses read one by one: wildcards, prefixes of folder names, a leading slash.
      {"WildcardRootReachesTheProject", MakeTypeCode("CueB"), "*/default/cues/1", {25}},
      {"WildcardAreaReachesLogChatAndProject", MakeTypeCode("CueH"), "svproj/*", {8, 15, 18, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35}},
      {"WildcardAreaWithFolder", MakeTypeCode("CueB"), "svproj/d*/subcues/1", {15, 17, 24}},
      {"FolderNamePrefixIsNoFolder", MakeTypeCode("CueB"), "svproj/default/cuesX/1", {}},
      {"LongerFolderNameIsNoFolder", MakeTypeCode("CueB"), "svproj/default/cue/1", {}},
      {"OtherProjectArea", MakeTypeCode("CueB"), "svproj/other/cues/1", {}},
      {"LeadingSlashIsOutside", MakeTypeCode("CueB"), "/svproj/default/cues/1", {}},
      {"ProtocolFieldNamesNoPath", MakeTypeCode("CueB"), "!svproj/default/cues/1", {}},
      // Empty clauses: a trailing one is no clause, any other names nothing.
      {"ProjectWithTrailingSlash", MakeTypeCode("CueH"), "svproj/", {8, 15, 18, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35}},
      {"AreaWithTrailingSlash", MakeTypeCode("CueB"), "svproj/default/", everyEdit},
      {"EmptyAreaIsNoArea", MakeTypeCode("CueB"), "svproj//cues/1", {}},
      {"EmptyFolderIsNoFolder", MakeTypeCode("CueB"), "svproj/default//1", {}},
      {"DoubleLeadingSlashIsOutside", MakeTypeCode("CueB"), "//svproj/default/cues/1", {}},
      {"FolderAsTheLastClause", MakeTypeCode("CueB"), "svproj/default/cues", {25}},
      {"FolderWithTrailingSlash", MakeTypeCode("CueB"), "svproj/default/cues/", {25}},
      {"WildcardFolderAsTheLastClause", MakeTypeCode("CueH"), "svproj/default/*", everyEdit},
      {"WildcardRootAlone", MakeTypeCode("CueH"), "*", {8, 15, 18, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35}},
      {"EmptyPathNamesNothing", MakeTypeCode("CueH"), "", {}},
      // A recall reads the folder as the third clause, counted from a leading "/" too.
      {"RecallFromTheRootReadsTheSecondName", MakeTypeCode("CueG"), "/svproj/subcues/5", {23}},
      {"RecallOfAShortPathNamesNoFolder", MakeTypeCode("CueG"), "svproj/default", {}},
  };
  for (const PrivilegeRow& row : rows) {
    // Names the row in failure messages, as all rows share the same assertions.
    SCOPED_TRACE(row.name);
    Message command(row.what);
    // A row for another command that carries its path as a field name would have to be added to
    // this condition, or its path would end up under "!SnKy".
    if (row.what == MakeTypeCode("CueB")) {
      // The value is an empty Message, so the expected privileges follow from the field name
      // alone.
      ASSERT_EQ(command.AppendMessage(row.keyOrField, MessageRef(new Message)), 0);
    } else {
      ASSERT_EQ(command.AppendString("!SnKy", row.keyOrField), 0);
    }
    // Both "Cp2q" rows have the same code and path; only this flag separates the page, which needs
    // 16, from the cancel, which needs nothing.
    if (std::string(row.name) == "PageAnotherMachine") ASSERT_EQ(command.AppendBool("alertflag", true), 0);
    // Declared inside the loop so that no row sees privileges collected for an earlier one.
    Queue<int32_t> needed;
    // Zero is required for rows with an empty list too: needing nothing is a success. A failure
    // here ends the test, leaving later rows unchecked.
    ASSERT_EQ(CollectRequiredPrivileges(command, needed), 0);
    std::vector<int32_t> got;
    for (uint32_t i = 0; i < needed.GetNumItems(); ++i) got.push_back(needed[i]);
    // Makes the order of collection irrelevant: 23 then 22 still matches {22, 23}. Repeats are
    // kept, so 22, 22, 23 would fail.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, row.expected);
  }
}

}  // namespace
}  // namespace msgkit
