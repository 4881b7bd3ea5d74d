// DefaultProjectBuilderTest.cpp — the factory-default project against its written-out table of objects.
#include "cued/DefaultProjectBuilder.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// The project's folders as the project Message keeps them: folder → child id → payload.
using Folder = std::map<int, MessageRef>;

// Each test here builds its own project Message and reads it back through the helpers below. They
// walk the saved tree, in which a node keeps its children by name under kTreeFieldKids and its own
// payload under kTreeFieldData.
class DefaultProjectTest : public ::testing::Test {
 protected:
  // The pointer handed over is that of a fixture member, so TearDown has to take it back before
  // the fixture is destroyed, or a later reader would follow a dangling pointer. It is set before
  // the test body because the bodies call BuildDefaultProject straight away.
  void SetUp() override { SetAddressProtocolTranslator(&translator_); }
  // GoogleTest runs this even when an ASSERT has ended the body early, so the pointer does not
  // outlive translator_.
  void TearDown() override { SetAddressProtocolTranslator(nullptr); }

  // Goes from the project to its children, to the named folder, to that folder's children, and
  // takes the payload of each child. A folder that cannot be reached gives an empty map, not a
  // test failure, so callers that need objects check the size. A child without a payload is left
  // out.
  static Folder ReadFolder(const Message& project, const char* name) {
    Folder out;
    MessageRef kids;
    MessageRef folder;
    MessageRef children;
    // Each read fills the reference that the next one dereferences, so the order of the conditions
    // matters: the first failure stops the chain before a null reference is used.
    if (project.ReadMessage(kTreeFieldKids, 0, kids) != 0 || kids->ReadMessage(name, 0, folder) != 0 ||
        folder->ReadMessage(kTreeFieldKids, 0, children) != 0) {
      return out;
    }
    MessageFieldIterator it = children->IterateFieldNames(kMessageTypeCode);
    const String* child;
    while ((child = it.NextName()) != nullptr) {
      MessageRef tree;
      MessageRef data;
      if (children->ReadMessage(*child, 0, tree) == 0 && tree->ReadMessage(kTreeFieldData, 0, data) == 0) {
        // The field name is the object's id. A name that does not start with a number becomes 0 in
        // atoi and would land on id 0. The map sorts by number, so 2 comes before 10 in whatever
        // order the children were stored.
        out[atoi(child->Cstr())] = data;
      }
    }
    return out;
  }
  // The result of the read is dropped, so a payload that lacks its name shows up as a mismatch in
  // the caller's comparison. The payload itself must not be null.
  static std::string Name(const MessageRef& payload) {
    String name;
    (void)payload->ReadString("o_name", 0, name);
    return name.Cstr();
  }
  // The "stdata" child of subcue type `id`.
  static MessageRef TypeData(const Message& project, int id) {
    // The path for type 41 is stypes, 41, stdata, with a step through kTreeFieldKids before each
    // name. A step that fails gives a null reference, which callers test before they dereference
    // it.
    MessageRef kids, folder, types, type, typeKids, data, payload;
    if (project.ReadMessage(kTreeFieldKids, 0, kids) != 0 || kids->ReadMessage("stypes", 0, folder) != 0 ||
        folder->ReadMessage(kTreeFieldKids, 0, types) != 0 ||
        types->ReadMessage(std::to_string(id).c_str(), 0, type) != 0 ||
        type->ReadMessage(kTreeFieldKids, 0, typeKids) != 0 || typeKids->ReadMessage("stdata", 0, data) != 0 ||
        data->ReadMessage(kTreeFieldData, 0, payload) != 0) {
      return MessageRef();
    }
    return payload;
  }

  Zeb9AddressProtocolTranslator translator_;
};

// Index sets by id, written out from the product's table.
const std::map<int, std::string> kExpectedIndexSets = {
    {0, "All Channels"},         {1, "All Channels"},        {2, "All Channels"},
    {3, "All VGroups"},          {4, "All Buses"},           {5, "All Assigns"},
    {6, "All Bands"},            {7, "All Bands"},           {8, "All Bands"},
    {9, "All Bands"},            {10, "All Bands"},          {11, "All Bands"},
    {12, "All Ambra"},           {13, "All Ambra EarlyReflections"},
    {14, "All Ambra Reverb Subtypes"},                       {15, "All VGroup Indices"},
    {16, "First Reelix Device"}, {17, "All Reelix Devices"}, {18, "First Reelix Deck"},
    {19, "All Reelix Decks"},    {21, "No Panoscape Buses"}, {22, "All Panoscape Buses"},
    {23, "All Page Groups"},     {24, "All Scripts"},        {25, "All Cue List Players"},
    {26, "No Cue List Players"},
};

// The position in kExpectedTypes serves as the id, the display order and the control-point set id,
// so a row inserted in the middle shifts the ids expected for the rows after it.
struct TypeRow {
  const char* name;
  const char* category;
};
// Subcue types in display order 0 … 60.
const TypeRow kExpectedTypes[] = {
    {"Input Labels", "Inputs"}, {"Input Scales", "trim"}, {"Phantom Power", "trim"},
    {"Input Aux Sends", "Inputs"}, {"Input Bus Assigns", "Inputs"}, {"Input Pans", "Inputs"},
    {"Input EQs", "Inputs"}, {"Input EQ Labels", "Inputs"}, {"Input Dynamics", "Inputs"},
    {"Input Delays", "Inputs"}, {"Input Mutes", "Inputs"}, {"Input Polarity", "Inputs"},
    {"Input VGroups", "Inputs"}, {"Input On/Off", "Inputs"}, {"Input Levels", "Inputs"},
    {"Bus Labels", "bus/matrix"}, {"Bus Mutes", "bus/matrix"}, {"Bus Polarity", "bus/matrix"},
    {"Bus VGroups", "bus/matrix"}, {"Bus Levels", "bus/matrix"}, {"Matrix Levels", "bus/matrix"},
    {"Aux Labels", "outputs"}, {"Aux Scales", "trim"}, {"Aux EQs", "outputs"}, {"Aux EQ Labels", "outputs"},
    {"Aux Dynamics", "outputs"}, {"Aux Delays", "outputs"}, {"Aux Mutes", "outputs"}, {"Aux Polarity", "outputs"},
    {"Aux VGroups", "outputs"}, {"Aux Levels", "outputs"},
    {"Output Labels", "outputs"}, {"Output Scales", "trim"}, {"Output EQs", "outputs"},
    {"Output EQ Labels", "outputs"}, {"Output Dynamics", "outputs"}, {"Output Delays", "outputs"},
    {"Output Mutes", "outputs"}, {"Output Polarity", "outputs"}, {"Output VGroups", "outputs"},
    {"Output Levels", "outputs"},
    {"System Level", "system"}, {"System Mute", "system"},
    {"VGroup Labels", "system"}, {"VGroup Mutes", "system"}, {"VGroup Polarity", "system"},
    {"VGroup Levels", "system"},
    {"Input Trims", "trim"}, {"Bus Trims", "trim"}, {"Aux Trims", "trim"}, {"Output Trims", "trim"},
    {"VGroup Trims", "trim"}, {"System Trim", "trim"},
    {"Ambra Inputs", "system"}, {"Ambra Processing", "system"}, {"Input Patch", "trim"},
    {"Panoscape Trajectory", "bus/matrix"}, {"Panoscape Position", "bus/matrix"}, {"Reelix Deck", "system"},
    {"Python Script", "system"}, {"Cue List Player", "system"},
};

// Whole maps are compared, so an extra set, a lost set, a changed id and a changed name all fail
// here.
TEST_F(DefaultProjectTest, HoldsTheIndexSetsOfTheTable) {
  Message project;
  ASSERT_EQ(BuildDefaultProject(1, project), 0);
  const Folder sets = ReadFolder(project, "csets");
  std::map<int, std::string> names;
  for (const auto& [id, payload] : sets) names[id] = Name(payload);
  EXPECT_EQ(names, kExpectedIndexSets);  // 26 sets, id 20 unused
}

TEST_F(DefaultProjectTest, SubcueTypesComeInDisplayOrderWithTheirOwnControlPointSets) {
  Message project;
  ASSERT_EQ(BuildDefaultProject(1, project), 0);
  const Folder types = ReadFolder(project, "stypes");
  const Folder psets = ReadFolder(project, "psets");
  // With the sizes equal and each id from 0 up asserted below, no type can hide under an id
  // outside the table.
  ASSERT_EQ(types.size(), std::size(kExpectedTypes));
  ASSERT_EQ(psets.size(), std::size(kExpectedTypes));
  for (int id = 0; id < static_cast<int>(std::size(kExpectedTypes)); ++id) {
    SCOPED_TRACE(kExpectedTypes[id].name);
    // at() throws on an absent key, so presence is asserted before the payload is used.
    ASSERT_EQ(types.count(id), 1u);
    EXPECT_EQ(Name(types.at(id)), kExpectedTypes[id].name);
    String category;
    EXPECT_EQ(types.at(id)->ReadString("sth_cat", 0, category), 0);
    EXPECT_STREQ(category.Cstr(), kExpectedTypes[id].category);
    float order = 0.0f;  // absent: 0
    (void)types.at(id)->ReadFloat("sth_dow", 0, order);
    // Whole numbers up to 60 are exact in a float, so plain equality is enough.
    EXPECT_EQ(order, static_cast<float>(id));
    // Type n was made with control-point set n, which carries its name.
    const MessageRef data = TypeData(project, id);
    ASSERT_TRUE(data);
    int32_t setId = -1;
    EXPECT_EQ(data->ReadInt32("cps_ps", 0, setId), 0);
    EXPECT_EQ(setId, id);
    EXPECT_EQ(Name(psets.at(id)), kExpectedTypes[id].name);
  }
}

TEST_F(DefaultProjectTest, EveryIndexSetOfEveryTypeIsFound) {
  // Capture has to begin before the build, because the lines looked for are written while it runs.
  // Errors with neither of the two texts do not fail this test.
  msgkit_test::LogCapture log(kLogError);
  Message project;
  ASSERT_EQ(BuildDefaultProject(1, project), 0);
  // A category that does not parse, or a set a type cannot find, is logged as an error.
  for (const std::string& line : log.lines) {
    EXPECT_EQ(line.find("ChannelSet"), std::string::npos) << line;
    EXPECT_EQ(line.find("Default project:"), std::string::npos) << line;
  }
  // Input Aux Sends uses the input channels and the auxes; Input Dynamics the channels and set 9.
  MessageRef selections;
  // Types are picked by their row in kExpectedTypes: 3 is "Input Aux Sends", 8 is "Input Dynamics"
  // and 41 is "System Level".
  ASSERT_TRUE(TypeData(project, 3));
  ASSERT_EQ(TypeData(project, 3)->ReadMessage("cps_cs", 0, selections), 0);
  EXPECT_EQ(selections->GetNumFields(), 2u);
  ASSERT_EQ(TypeData(project, 8)->ReadMessage("cps_cs", 0, selections), 0);
  EXPECT_EQ(selections->GetNumFields(), 2u);
  // System Level has none.
  ASSERT_EQ(TypeData(project, 41)->ReadMessage("cps_cs", 0, selections), 0);
  // The selections Message must still be there, as the read above has to succeed; it just holds no
  // field.
  EXPECT_EQ(selections->GetNumFields(), 0u);
}

TEST_F(DefaultProjectTest, SetsAndTypesMayBeNeitherEditedNorDeleted) {
  Message project;
  ASSERT_EQ(BuildDefaultProject(1, project), 0);
  for (const char* folder : {"csets", "psets", "stypes"}) {
    // The returned map is itself the range of the loop, so it lives until the loop ends. That
    // these folders hold their objects is checked by the two table tests above.
    for (const auto& [id, payload] : ReadFolder(project, folder)) {
      SCOPED_TRACE(std::string(folder) + "/" + std::to_string(id));
      // Starting from -1, with every bit set, keeps an unread value from passing as cleared bits.
      int32_t bits = -1;
      ASSERT_EQ(payload->ReadInt32("o_per", 0, bits), 0);
      EXPECT_EQ(bits & 0x0A, 0);     // bit 1 (edit) and bit 3 (delete) cleared
      EXPECT_EQ(bits & 0x04, 0x04);  // still enabled
    }
  }
  for (const char* folder : {"maps", "traj", "cuelists"}) {
    SCOPED_TRACE(folder);
    const Folder objects = ReadFolder(project, folder);
    // Must be an ASSERT: begin() of an empty map may not be dereferenced on the next line.
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_FALSE(objects.begin()->second->HasField("o_per"));  // the constructor's bits: all
  }
}

TEST_F(DefaultProjectTest, HoldsOneMapTrajectoryAndCueListAndTheFormat) {
  Message project;
  ASSERT_EQ(BuildDefaultProject(1, project), 0);
  int32_t format = 0;
  EXPECT_EQ(project.ReadInt32("proj_format", 0, format), 0);
  EXPECT_EQ(format, 9);
  // The one object in each of these folders sits under id 0; the test above pins their number.
  EXPECT_EQ(Name(ReadFolder(project, "maps")[0]), "Default Panoscape");
  EXPECT_EQ(Name(ReadFolder(project, "traj")[0]), "Default Trajectory");
  EXPECT_EQ(Name(ReadFolder(project, "cuelists")[0]), "Default Cue List");
}

// The first argument differs between the two builds, so this also shows that ids and names do not
// depend on it. Payloads are compared by name, not field by field.
TEST_F(DefaultProjectTest, RebuildingGivesTheSameObjectsUnderTheSameIds) {
  Message first;
  Message second;
  ASSERT_EQ(BuildDefaultProject(1, first), 0);
  ASSERT_EQ(BuildDefaultProject(2, second), 0);
  for (const char* folder : {"csets", "psets", "stypes", "maps", "traj", "cuelists"}) {
    SCOPED_TRACE(folder);
    const Folder a = ReadFolder(first, folder);
    const Folder b = ReadFolder(second, folder);
    // Equal sizes, together with each id of the first build being found in the second, mean that
    // both builds hold the same set of ids.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [id, payload] : a) {
      ASSERT_EQ(b.count(id), 1u);
      EXPECT_EQ(Name(payload), Name(b.at(id)));
    }
  }
}

}  // namespace
}  // namespace msgkit
