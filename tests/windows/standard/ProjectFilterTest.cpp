// ProjectFilterTest.cpp — id texts of the project filter and its dependency closure on project data.
#include "windows/standard/ProjectFilter.h"

#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

// Checks how typed id lists are normalised, then how a ProjectFilter thins a project message.
// ProjectBuilder assembles the nested folders, objects and references in memory, and the fixture
// fills one such project before each of its tests. A test calls Restrict for the kinds it limits,
// then Apply, which edits the project message in place, and finally reads the surviving ids back
// folder by folder. Kinds without a Restrict call stay whole and still count as sources of
// references.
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
  // Touching ids fuse just like overlapping ranges: "4,5" gives 4-5 and "1-3,2-6" gives 1-6. The
  // top id is 16383, so "16380-20000" is cut to 16380-16383, while "20000" alone lies wholly above
  // it and leaves nothing.
  for (const Row& row : kRows) {
    // Wrapping the result in std::string makes the comparison look at characters; two plain char
    // pointers would be compared by address.
    EXPECT_EQ(std::string(NormalizeProjectFilterText(String(row.typed)).Cstr()), row.shown) << row.typed;
  }
}

// Builds "kids" -> folder -> "kids" -> id -> "kids" -> entry -> "data" with `field` = value.
class ProjectBuilder {
 public:
  ProjectBuilder() : project_(MakeTypeCode("CueJ")) {}
  // Calls for the same folder accumulate, because Child finds the existing folder again. `field`
  // is read only in the loop over `refs`, so it may be null when `refs` is empty. With "cuelists",
  // 2, "ce_cueid", {4, 5}, object "2" gets entry "0" holding 4 and entry "1" holding 5.
  void AddObject(const char* folder, int id, const char* field = nullptr, std::vector<int> refs = {}) {
    MessageRef folderMsg = Child(project_, "kids", folder);
    // Child returns a reference to the message held by the parent, not a copy, so what is appended
    // to `objects` further down lands in project_.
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
  // An externals subcue: "kids" -> "scd" -> "data" with one archived entry per table of
  // references ({kind name, ids}), stored as the editor stores it (type number 1).
  using References = std::vector<std::pair<const char*, std::vector<int>>>;
  void AddExternals(int id, const std::vector<References>& entries, bool compressed) {
    MessageRef data = GetMessageFromPool(1);
    for (const References& references : entries) {
      MessageRef entry = GetMessageFromPool();
      MessageRef table = GetMessageFromPool();
      // The kind name becomes the field name and its ids become repeated values of that field, so
      // {"keymapping", {2}} is stored as keymapping = 2.
      for (const auto& [kind, ids] : references) {
        for (int ref : ids) EXPECT_EQ(table->AppendInt32(kind, ref), 0);
      }
      EXPECT_EQ(entry->AppendMessage("se_ref", table), 0);
      EXPECT_EQ(entry->AppendString("se_type", "MIDI"), 0);
      EXPECT_EQ(data->AppendMessage("ssd_ext", entry), 0);
    }
    if (compressed) {
      data = CompressMessage(data, 6, true);
      // Looking for the "_zlib" field proves that the data really was packed; otherwise the
      // compressed case could quietly run on plain data. A failure here leaves only this function,
      // so the calling test goes on without the subcue.
      ASSERT_TRUE(data && data->HasField("_zlib"));
    }
    MessageRef node = GetMessageFromPool();
    EXPECT_EQ(node->AppendMessage("data", data), 0);
    MessageRef kids = GetMessageFromPool();
    EXPECT_EQ(kids->AppendMessage("scd", node), 0);
    MessageRef object = GetMessageFromPool();
    EXPECT_EQ(object->AppendMessage("kids", kids), 0);
    // Uses the same folder as AddObject("subcues", ...), so both sorts of subcue sit side by side
    // and share one id space.
    MessageRef objects = Child(*Child(project_, "kids", "subcues"), "kids", nullptr);
    EXPECT_EQ(objects->AppendMessage(String(std::to_string(id).c_str()), object), 0);
  }
  Message& Get() { return project_; }
  // Returns ids in stored order without sorting, so the expected lists follow the order in which
  // objects were added. A missing folder and an emptied one both give an empty vector.
  static std::vector<int> Ids(const Message& project, const char* folder) {
    std::vector<int> ids;
    MessageRef kids, f, objects;
    // The order of the tests matters: each level is dereferenced only after the read that filled
    // it has succeeded.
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
  // Leaves some objects deliberately unreferenced: no cue list plays cue 1, no cue uses subcue 70,
  // and nothing refers to control point set 9. These show whether an object survives by its own id
  // or through a reference.
  void SetUp() override {
    project_.AddObject("cuelists", 2, "ce_cueid", {4, 5});
    project_.AddObject("cuelists", 3, "ce_cueid", {6});
    for (int cue : {1, 4, 5, 6}) project_.AddObject("cues", cue, "se_scid", {cue * 10});
    for (int subcue : {10, 40, 50, 60, 70}) project_.AddObject("subcues", subcue);
    project_.AddObject("stypes", 1, "cps_ps", {8});
    for (int set : {8, 9}) project_.AddObject("psets", set);
  }
  // Goes the opposite way to ProjectBuilder::Ids: it turns typed text into the ranges that
  // Restrict takes.
  static IndexRangeSet Ids(const char* text) {
    IndexRangeSet ids;
    ParseProjectFilterIds(String(text), true, ids);
    return ids;
  }
  ProjectBuilder project_;
  ProjectFilter filter_;
};

TEST_F(ProjectFilterApplyTest, OnlyRestrictedKindsLoseObjects) {
  ASSERT_EQ(filter_.Restrict("cuelists", Ids("2")), 0);
  filter_.Apply(project_.Get());
  EXPECT_EQ(ProjectBuilder::Ids(project_.Get(), "cuelists"), std::vector<int>({2}));
  // Cue 6 was played only by the dropped cue list 3, yet it stays because cues carry no
  // restriction of their own.
  EXPECT_EQ(ProjectBuilder::Ids(project_.Get(), "cues"), std::vector<int>({1, 4, 5, 6}));
  EXPECT_EQ(ProjectBuilder::Ids(project_.Get(), "subcues"), std::vector<int>({10, 40, 50, 60, 70}));
}

TEST_F(ProjectFilterApplyTest, KeptObjectsBringWhatTheyReferToThroughEveryLevel) {
  ASSERT_EQ(filter_.Restrict("cuelists", Ids("2")), 0);
  ASSERT_EQ(filter_.Restrict("cues", Ids("1")), 0);
  ASSERT_EQ(filter_.Restrict("subcues", IndexRangeSet()), 0);  // unchecked: none of its own
  filter_.Apply(project_.Get());
  // Cue 1 is kept by its own id and cue list 2 adds 4 and 5. Those three cues then pull in subcues
  // 10, 40 and 50, although the subcue restriction is empty; 60 and 70 have no kept user and go.
  EXPECT_EQ(ProjectBuilder::Ids(project_.Get(), "cues"), std::vector<int>({1, 4, 5}));
  EXPECT_EQ(ProjectBuilder::Ids(project_.Get(), "subcues"), std::vector<int>({10, 40, 50}));
}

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

TEST_F(ProjectFilterApplyTest, MissingFoldersAndForeignShapesAreSkipped) {
  Message empty(MakeTypeCode("CueJ"));
  ASSERT_EQ(filter_.Restrict("cues", Ids("1")), 0);
  ASSERT_EQ(filter_.Restrict("maps", IndexRangeSet()), 0);
  filter_.Apply(empty);
  // Applying a filter to a project without folders must not create them.
  EXPECT_EQ(empty.GetNumFields(), 0u);
  // Cue lists are unrestricted here, so lists 2 and 3 bring back cues 4, 5 and 6 beside the
  // permitted cue 1. The restriction on "maps" finds no such folder and changes nothing.
  filter_.Apply(project_.Get());
  EXPECT_EQ(ProjectBuilder::Ids(project_.Get(), "cues"), std::vector<int>({1, 4, 5, 6}));
}

TEST_F(ProjectFilterApplyTest, KeptExternalsSubcuesBringTheObjectsTheirEntriesReference) {
  // Each pass builds its own project and filter because Apply alters the project. Both storage
  // forms must end with the same ids.
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    ProjectBuilder project;
    project.AddObject("cuelists", 2, "ce_cueid", {4});
    project.AddObject("cuelists", 3, "ce_cueid", {6});
    for (int cue : {1, 4, 6}) project.AddObject("cues", cue, "se_scid", {cue * 10});
    for (int subcue : {10, 40, 60}) project.AddObject("subcues", subcue);
    for (int map : {1, 2}) project.AddObject("kmaps", map);
    // Subcue 80 is kept; subcue 90 is not, so its references bring nothing.
    project.AddExternals(80, {{{"keymapping", {2}}, {"nosuchkind", {1}}}, {{"cue", {6}}, {"cuelist", {3}}}},
                         compressed);
    project.AddExternals(90, {{{"keymapping", {1}}, {"cuelist", {7}}}}, compressed);
    ProjectFilter filter;
    ASSERT_EQ(filter.Restrict("subcues", Ids("80")), 0);
    ASSERT_EQ(filter.Restrict("cues", Ids("1")), 0);
    ASSERT_EQ(filter.Restrict("cuelists", Ids("2")), 0);
    ASSERT_EQ(filter.Restrict("kmaps", IndexRangeSet()), 0);
    // References run upwards and in circles here. Subcue 80 brings key map 2, cue 6 and cue list
    // 3; cue list 2 brings cue 4; cues 1, 4 and 6 then bring subcues 10, 40 and 60. Key map 1
    // goes, being named only under an unknown kind and by the dropped subcue 90.
    filter.Apply(project.Get());
    EXPECT_EQ(ProjectBuilder::Ids(project.Get(), "cuelists"), std::vector<int>({2, 3}));
    EXPECT_EQ(ProjectBuilder::Ids(project.Get(), "cues"), std::vector<int>({1, 4, 6}));
    EXPECT_EQ(ProjectBuilder::Ids(project.Get(), "subcues"), std::vector<int>({10, 40, 60, 80}));
    EXPECT_EQ(ProjectBuilder::Ids(project.Get(), "kmaps"), std::vector<int>({2}));
  }
}

}  // namespace
}  // namespace msgkit
