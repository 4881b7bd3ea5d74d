// ProjectFilterTest.cpp — id texts of the project filter and its dependency closure on project data.
#include "windows/ProjectFilter.h"

#include "msgkit/util/TypeCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// Checks two halves of the project filter: how typed id texts are normalized, and which objects
// remain after a filter is applied to a project. ProjectBuilder makes the nested project messages
// and reads back the ids left in a folder. The fixture fills one small project whose cue lists,
// cues, subcues, subcue types and control point sets refer to each other. Each apply test
// restricts some kinds first, then calls Apply, which changes the project in place, and compares
// the remaining ids.
TEST(ProjectFilterTest, IdTextsKeepOnlyUsableIdsMerged) {
  struct Row {
    const char* typed;
    const char* shown;  // empty: nothing usable, the dialog shows "(all)" or "(None)"
  } const kRows[] = {
      {"3 5-7", "3,5-7"},   {"abc", ""},          {"", ""},
      {"7,6,5 3", "3,5-7"}, {"1-3,2-6", "1-6"},   {"4,5", "4-5"},
      {"20000", ""},        {"16380-20000", "16380-16383"},
      {"*", "0-16383"},     {"none", ""},
  };
  // Ids are sorted and neighbours merged, so "7,6,5 3" shows as "3,5-7". The highest id is 16383:
  // "16380-20000" is cut to "16380-16383", while "20000" lies wholly outside and leaves nothing.
  for (const Row& row : kRows) {
    EXPECT_EQ(std::string(NormalizeProjectFilterText(String(row.typed)).Cstr()), row.shown) << row.typed;
  }
}

// Builds "kids" -> folder -> "kids" -> id -> "kids" -> entry -> "data" with `field` = value.
class ProjectBuilder {
 public:
  ProjectBuilder() : project_(MakeTypeCode("CueJ")) {}
  // Repeated calls for one folder add to the same folder, since Child finds what an earlier call
  // made. Each ref becomes an entry named by its position, "0", "1" and so on. Without refs the
  // loop does not run, so the null default of `field` is not used.
  void AddObject(const char* folder, int id, const char* field = nullptr, std::vector<int> refs = {}) {
    MessageRef folderMsg = Child(project_, "kids", folder);
    MessageRef objects = Child(*folderMsg, "kids", nullptr);
    MessageRef object = GetMessageFromPool();
    MessageRef entries = GetMessageFromPool();
    int n = 0;
    for (int ref : refs) {
      MessageRef entry = GetMessageFromPool();
      MessageRef data = GetMessageFromPool();
      EXPECT_EQ(data->AppendInt32(field, ref), 0);
      EXPECT_EQ(entry->AppendMessage("data", data), 0);
      EXPECT_EQ(entries->AppendMessage(String(std::to_string(n++).c_str()), entry), 0);
    }
    EXPECT_EQ(object->AppendMessage("kids", entries), 0);
    EXPECT_EQ(objects->AppendMessage(String(std::to_string(id).c_str()), object), 0);
  }
  Message& Get() { return project_; }
  // Ids come back in stored order, which the exact vector comparisons rely on. A missing level
  // gives an empty list, so a missing folder and an empty one look the same here.
  static std::vector<int> Ids(const Message& project, const char* folder) {
    std::vector<int> ids;
    MessageRef kids, f, objects;
    if (project.ReadMessage("kids", kids) != 0 || kids->ReadMessage(folder, f) != 0 ||
        f->ReadMessage("kids", objects) != 0) {
      return ids;
    }
    MessageFieldIterator it(*objects);
    for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) ids.push_back(atoi(name->Cstr()));
    return ids;
  }

 private:
  // The message field `name` of `parent` (then `sub` inside it), created when missing.
  static MessageRef Child(Message& parent, const char* name, const char* sub) {
    MessageRef m;
    if (parent.ReadMessage(name, m) != 0) {
      m = GetMessageFromPool();
      // AddObject goes on filling the returned message after it is attached here, so the field has
      // to hold that same message and not a copy.
      EXPECT_EQ(parent.AppendMessage(name, m), 0);
    }
    if (sub == nullptr) return m;
    MessageRef s;
    if (m->ReadMessage(sub, s) != 0) {
      s = GetMessageFromPool();
      EXPECT_EQ(m->AppendMessage(sub, s), 0);
    }
    return s;
  }
  Message project_;
};

// Cue list 2 plays cues 4 and 5, cue list 3 plays cue 6; cue n uses subcue n * 10.
class ProjectFilterApplyTest : public ::testing::Test {
 protected:
  // Some objects are there to be left over: no cue list plays cue 1, no cue uses subcue 70, and no
  // subcue type refers to control point set 9.
  void SetUp() override {
    project_.AddObject("cuelists", 2, "ce_cueid", {4, 5});
    project_.AddObject("cuelists", 3, "ce_cueid", {6});
    for (int cue : {1, 4, 5, 6}) project_.AddObject("cues", cue, "se_scid", {cue * 10});
    for (int subcue : {10, 40, 50, 60, 70}) project_.AddObject("subcues", subcue);
    project_.AddObject("stypes", 1, "cps_ps", {8});
    for (int set : {8, 9}) project_.AddObject("psets", set);
  }
  static IndexRangeSet Ids(const char* text) {
    IndexRangeSet ids;
    ParseProjectFilterIds(String(text), true, ids);
    return ids;
  }
  ProjectBuilder project_;
  ProjectFilter filter_;
};

// Cue 6 is played only by the dropped list 3, yet it stays: a kind without a restriction is kept
// whole, whether or not something still refers to it.
TEST_F(ProjectFilterApplyTest, OnlyRestrictedKindsLoseObjects) {
  ASSERT_EQ(filter_.Restrict("cuelists", Ids("2")), 0);
  filter_.Apply(project_.Get());
  EXPECT_EQ(ProjectBuilder::Ids(project_.Get(), "cuelists"), std::vector<int>({2}));
  EXPECT_EQ(ProjectBuilder::Ids(project_.Get(), "cues"), std::vector<int>({1, 4, 5, 6}));
  EXPECT_EQ(ProjectBuilder::Ids(project_.Get(), "subcues"), std::vector<int>({10, 40, 50, 60, 70}));
}

// Cue list 2 brings cues 4 and 5 to the requested cue 1. Those three bring subcues 10, 40 and 50,
// although no subcue was asked for. Cue 6 and subcues 60 and 70 have no kept user and go.
TEST_F(ProjectFilterApplyTest, KeptObjectsBringWhatTheyReferToThroughEveryLevel) {
  ASSERT_EQ(filter_.Restrict("cuelists", Ids("2")), 0);
  ASSERT_EQ(filter_.Restrict("cues", Ids("1")), 0);
  ASSERT_EQ(filter_.Restrict("subcues", IndexRangeSet()), 0);  // unchecked: none of its own
  filter_.Apply(project_.Get());
  EXPECT_EQ(ProjectBuilder::Ids(project_.Get(), "cues"), std::vector<int>({1, 4, 5}));
  EXPECT_EQ(ProjectBuilder::Ids(project_.Get(), "subcues"), std::vector<int>({10, 40, 50}));
}

// With no cue list kept, cues 4, 5 and 6 have nothing to bring them back, so the cues end up empty
// too.
TEST_F(ProjectFilterApplyTest, AnEmptySourceKindAddsNothing) {
  ASSERT_EQ(filter_.Restrict("cuelists", IndexRangeSet()), 0);
  ASSERT_EQ(filter_.Restrict("cues", IndexRangeSet()), 0);
  ASSERT_EQ(filter_.Restrict("psets", Ids("9")), 0);
  filter_.Apply(project_.Get());
  EXPECT_TRUE(ProjectBuilder::Ids(project_.Get(), "cuelists").empty());
  EXPECT_TRUE(ProjectBuilder::Ids(project_.Get(), "cues").empty());
  // Subcue types are taken whole, so their control point set 8 joins 9.
  EXPECT_EQ(ProjectBuilder::Ids(project_.Get(), "psets"), std::vector<int>({8, 9}));
}

// Applying to an empty project must not create the folders it looks for. In the second project all
// four cues remain because the unrestricted cue lists 2 and 3 bring 4, 5 and 6 to the requested
// cue 1. The project has no "maps" folder, so that restriction has nothing to act on.
TEST_F(ProjectFilterApplyTest, MissingFoldersAndForeignShapesAreSkipped) {
  Message empty(MakeTypeCode("CueJ"));
  ASSERT_EQ(filter_.Restrict("cues", Ids("1")), 0);
  ASSERT_EQ(filter_.Restrict("maps", IndexRangeSet()), 0);
  filter_.Apply(empty);
  EXPECT_EQ(empty.GetNumFields(), 0u);
  filter_.Apply(project_.Get());
  EXPECT_EQ(ProjectBuilder::Ids(project_.Get(), "cues"), std::vector<int>({1, 4, 5, 6}));
}

}  // namespace
}  // namespace msgkit
