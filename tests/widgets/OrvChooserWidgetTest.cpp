// OrvChooserWidgetTest.cpp — the object chooser's items follow node updates, its selection follows the control point and the user.
#include "widgets/OrvChooserWidget.h"

#include "automation/AutomationTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "db/OrvParameterSet.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using autotest::RecordingAutomationGateway;
using testkit::RecordingGateway;

// Feeds node updates and control point values into object choosers and checks their items, the
// selected id and the signals and writes that result. Nodes reach the chooser through Burst() or
// direct NodeDataUpdated calls, and a path's last segment supplies the object id. The selected id
// is kept apart from the shown item, so an id without an item can still be selected. Selections
// made by the user are written to the control point; automatic ones are not. Values must be known
// to the gateway before the chooser is shown, as it takes up its starting selection from them.
const ControlPointAddress kPlayerCueList(component::kInput, component::kType, 2);

// Builds node data that holds only a name, with a type code of 0. An empty MessageRef in its place
// stands for a removed node.
MessageRef Named(const char* name) {
  MessageRef node = ObtainMessageFromPool(0);
  EXPECT_EQ(node->AppendString("o_name", name), 0);
  return node;
}

std::vector<std::string> Items(const QComboBox& box) {
  std::vector<std::string> out;
  for (int i = 0; i < box.count(); ++i) out.push_back(box.itemText(i).toStdString());
  return out;
}

class OrvChooserWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // Delivers one burst of node updates as the gateway does.
  static void Burst(OrvChooserWidget& chooser, const std::vector<std::pair<const char*, MessageRef>>& nodes) {
    // The begin and done calls bracket the updates, so that the chooser can settle its selection
    // once for the whole burst.
    chooser.NodeUpdatesBegin();
    for (const auto& [path, data] : nodes) chooser.NodeDataUpdated(path, data);
    chooser.NodeUpdatesDone();
  }
  RecordingAutomationGateway nodes;
  RecordingGateway values;
  // Passing its address gives the chooser a leading item for "no object"; passing nullptr leaves
  // that item out. The tests cover both forms.
  const QString none = QStringLiteral("All Subcue Types");
};

TEST_F(OrvChooserWidgetTest, ListsObjectsInIdOrderAfterTheNoneAndFixedItems) {
  OrvChooserWidget chooser("default/stypes/*", &nodes, nullptr, nullptr, &none, nullptr);
  chooser.AddFixedItem(QStringLiteral("Externals"));
  chooser.AddFixedItem(QStringLiteral("Mixer Settings"));
  QSignalSpy changed(&chooser, &OrvChooserWidget::SelectedObjectChanged);
  // The ids arrive unsorted, one is not a number and 3 comes twice. The non-number is skipped, the
  // second 3 replaces the first name, and sorting is numeric, since sorting as text would put 12
  // before 3.
  Burst(chooser, {{"default/stypes/3", Named("Three")},
                  {"default/stypes/1", Named("One")},
                  {"default/stypes/x", Named("not an id")},
                  {"default/stypes/12", Named("Twelve")},
                  {"default/stypes/3", Named("Third")}});
  EXPECT_EQ(Items(chooser), (std::vector<std::string>{"All Subcue Types", "Externals", "Mixer Settings", "#1. One",
                                                      "#3. Third", "#12. Twelve"}));
  EXPECT_EQ(chooser.GetSelectedObjectId(), -1) << "a none item means nothing is chosen for the user";
  EXPECT_EQ(chooser.currentIndex(), 0);
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(OrvChooserWidgetTest, WithoutANoneItemTheFirstObjectIsChosenLocally) {
  // The value -1 names no object, which leaves the choice to the chooser.
  values.SetKnownValue(kPlayerCueList, ControlPointValue(int32_t(-1)));
  OrvChooserWidget chooser("default/cuelists/*", &nodes, &values, nullptr, nullptr, nullptr);
  chooser.SetBaseAddress(kPlayerCueList);
  chooser.show();
  QSignalSpy changed(&chooser, &OrvChooserWidget::SelectedObjectChanged);
  QSignalSpy byUser(&chooser, &OrvChooserWidget::UserSelectedObject);
  Burst(chooser, {{"default/cuelists/5", Named("Main")}, {"default/cuelists/2", Named("Encore")}});
  // The first object to arrive is chosen, not the lowest id: 5 came before 2, although 2 sorts
  // first in the list.
  EXPECT_EQ(chooser.GetSelectedObjectId(), 5);
  EXPECT_EQ(chooser.currentText().toStdString(), "#5. Main");
  // Two objects arrived in the burst but the selection changed only once. The signal for user
  // choices stays silent.
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].value<int32_t>(), 5);
  EXPECT_EQ(byUser.count(), 0);
  EXPECT_TRUE(values.CallsOf("Set").empty()) << "an automatic choice is not sent to the mixer";
}

TEST_F(OrvChooserWidgetTest, RemovingTheChosenObjectChoosesTheNextId) {
  struct Row {
    const char* name;
    std::vector<const char*> present;
    int32_t chosen;
    const char* removed;
    int32_t expected;
  };
  // The choice moves to the next higher id and wraps to the lowest: without 4, the list 1, 4, 7
  // moves on to 7, and without 7 it returns to 1. The none item is used only when no object is
  // left, and removing an object that is not chosen changes nothing.
  const Row rows[] = {
      {"MiddleGoesToNext", {"1", "4", "7"}, 4, "default/cuelists/4", 7},
      {"LastGoesToFirst", {"1", "4", "7"}, 7, "default/cuelists/7", 1},
      {"OnlyGoesToNone", {"4"}, 4, "default/cuelists/4", -1},
      {"OtherKeepsChoice", {"1", "4"}, 1, "default/cuelists/4", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    values.calls.clear();
    OrvChooserWidget chooser("default/cuelists/*", &nodes, &values, nullptr, &none, nullptr);
    std::vector<std::string> paths;
    for (const char* id : row.present) paths.push_back(std::string("default/cuelists/") + id);
    for (const std::string& path : paths) chooser.NodeDataUpdated(path.c_str(), Named("x"));
    chooser.SetSelectedObject(row.chosen, false);
    // Empty node data removes the object.
    Burst(chooser, {{row.removed, MessageRef()}});
    EXPECT_EQ(chooser.GetSelectedObjectId(), row.expected);
    EXPECT_EQ(chooser.count(), int(row.present.size()));  // none item plus the objects left
    EXPECT_TRUE(values.CallsOf("Set").empty());
  }
}

TEST_F(OrvChooserWidgetTest, ControlPointValueChoosesTheObject) {
  struct Row {
    const char* name;
    bool keepText;
    int32_t value;
    const char* shown;
  };
  // No node has id 9. The flag decides whether the box then shows the none item or leaves the old
  // text standing.
  const Row rows[] = {
      {"Listed", false, 2, "#2. Encore"},
      {"UnlistedShowsNone", false, 9, "All Subcue Types"},
      {"UnlistedKeepsText", true, 9, "#5. Main"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Sets the starting value anew for every row, so that each chooser begins on object 5.
    values.SetKnownValue(kPlayerCueList, ControlPointValue(int32_t(5)));
    OrvChooserWidget chooser("default/cuelists/*", &nodes, &values, nullptr, &none, nullptr);
    chooser.SetKeepUnmatchedText(row.keepText);
    chooser.SetBaseAddress(kPlayerCueList);
    Burst(chooser, {{"default/cuelists/5", Named("Main")}, {"default/cuelists/2", Named("Encore")}});
    chooser.show();
    EXPECT_EQ(chooser.currentText().toStdString(), "#5. Main");
    // The spy is created after show(), so the initial selection of object 5 is not counted.
    QSignalSpy changed(&chooser, &OrvChooserWidget::SelectedObjectChanged);
    chooser.ControlPointValueUpdated(kPlayerCueList, ControlPointValue(row.value));
    EXPECT_EQ(chooser.currentText().toStdString(), row.shown);
    ASSERT_EQ(changed.count(), 1);
    // The signal reports the id from the control point even when no item matches it, so listeners
    // receive 9 while the box shows something else.
    EXPECT_EQ(changed[0][0].value<int32_t>(), row.value);
  }
}

TEST_F(OrvChooserWidgetTest, UserChoicesSetTheControlPointExceptFixedItems) {
  values.SetKnownValue(kPlayerCueList, ControlPointValue(int32_t(5)));
  OrvChooserWidget chooser("default/cuelists/*", &nodes, &values, nullptr, &none, nullptr);
  // Fixed items come between the none item and the objects. The indices used below are therefore 0
  // for none, 1 for SyncMap, 2 for object 5 and 3 for object 8.
  chooser.AddFixedItem(QStringLiteral("SyncMap"));
  chooser.SetBaseAddress(kPlayerCueList);
  Burst(chooser, {{"default/cuelists/5", Named("Main")}, {"default/cuelists/8", Named("B")}});
  chooser.show();
  QSignalSpy changed(&chooser, &OrvChooserWidget::SelectedObjectChanged);
  QSignalSpy byUser(&chooser, &OrvChooserWidget::UserSelectedObject);

  // QComboBox emits activated only for user choices, so emitting it imitates one. It does not move
  // the current index, which the chooser has to do itself.
  Q_EMIT chooser.activated(1);  // the fixed item
  EXPECT_EQ(chooser.GetSelectedObjectId(), 5);
  EXPECT_TRUE(values.CallsOf("Set").empty());

  Q_EMIT chooser.activated(3);  // object 8
  Q_EMIT chooser.activated(0);  // none
  const auto sets = values.CallsOf("Set");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].values[0], ControlPointValue(int32_t(8)));
  // Choosing the none item is a real choice and is written as -1.
  EXPECT_EQ(sets[1].values[0], ControlPointValue(int32_t(-1)));
  ASSERT_EQ(byUser.count(), 2);
  EXPECT_EQ(byUser[1][0].value<int32_t>(), -1);
  // Two changes for three activations: the fixed item changed neither the selection nor the
  // control point.
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(chooser.currentIndex(), 0);
}

TEST_F(OrvChooserWidgetTest, SubscribesToItsFolderOnFirstShowOnly) {
  OrvChooserWidget chooser("default/cuelists/*", &nodes, nullptr, nullptr, nullptr, nullptr);
  // Creating the chooser must not subscribe yet. The gateway logs calls as text, so the comparison
  // is with the exact line.
  EXPECT_EQ(std::count(nodes.calls.begin(), nodes.calls.end(), "Subscribe default/cuelists/* -"), 0);
  chooser.show();
  chooser.hide();
  chooser.show();
  // The subscription survives hiding, so the second show() must not add another.
  EXPECT_EQ(std::count(nodes.calls.begin(), nodes.calls.end(), "Subscribe default/cuelists/* -"), 1);
}

TEST_F(OrvChooserWidgetTest, LosingTheServerEmptiesTheListWithoutSignals) {
  for (const bool withNone : {true, false}) {
    SCOPED_TRACE(withNone ? "WithNone" : "WithoutNone");
    // The previous pass ended disconnected, so the state is put back before a new chooser is
    // built.
    nodes.connected = true;
    OrvChooserWidget chooser("default/cuelists/*", &nodes, nullptr, nullptr, withNone ? &none : nullptr, nullptr);
    if (withNone) chooser.AddFixedItem(QStringLiteral("Externals"));
    Burst(chooser, {{"default/cuelists/5", Named("Main")}, {"default/cuelists/8", Named("B")}});
    chooser.SetSelectedObject(8, false);
    QSignalSpy changed(&chooser, &OrvChooserWidget::SelectedObjectChanged);
    // Reporting a connection that already exists must not clear the list. The count stays at 4
    // with the none item, the fixed item and two objects, or at 2 with the objects alone.
    nodes.SetConnected(true);
    EXPECT_EQ(chooser.count(), withNone ? 4 : 2) << "nothing happens while connected";
    nodes.SetConnected(false);
    // The selection falls from 8 to -1, yet no change is signalled. Code that relies on the signal
    // does not hear of this reset.
    EXPECT_EQ(chooser.GetSelectedObjectId(), -1);
    EXPECT_EQ(chooser.GetObjects().GetNumObjects(), 0u);
    EXPECT_EQ(changed.count(), 0);
    if (withNone) {
      // Only the objects go. The none item and the fixed items belong to the chooser and stay.
      EXPECT_EQ(Items(chooser), (std::vector<std::string>{"All Subcue Types", "Externals"}));
      EXPECT_EQ(chooser.currentIndex(), 0);
    } else {
      EXPECT_EQ(chooser.count(), 0);
    }
  }
}

// Chooses control-point sets: node data of another kind does not restore.
class SetChooser : public OrvChooserWidget {
 public:
  using OrvChooserWidget::OrvChooserWidget;
  // The chooser restores node data into the object made here, so this override decides which kinds
  // of data it can list.
  std::unique_ptr<OrvDBObject> CreateObject() override { return std::make_unique<OrvParameterSet>(); }
};

TEST_F(OrvChooserWidgetTest, NodeThatDoesNotRestoreLeavesTheItemAsItWas) {
  SetChooser chooser("default/psets/*", &nodes, nullptr, nullptr, nullptr, nullptr);
  chooser.NodeDataUpdated("default/psets/3", Named("Drums"));
  // Uses a foreign type code, so restoring fails. Object 3 must keep the name it had, and object
  // 4, which never restored, must get no item.
  MessageRef wrongKind = Named("Other");
  wrongKind->what = MakeTypeCode("xxxx");
  chooser.NodeDataUpdated("default/psets/3", wrongKind);
  chooser.NodeDataUpdated("default/psets/4", wrongKind);
  EXPECT_EQ(Items(chooser), (std::vector<std::string>{"#3. Drums"}));
}

TEST_F(OrvChooserWidgetTest, BuildsObjectPathsInItsFolder) {
  OrvChooserWidget chooser("default/cuelists/*", &nodes, nullptr, nullptr, nullptr, nullptr);
  OrvChooserWidget bare("cuelists", &nodes, nullptr, nullptr, nullptr, nullptr);
  // The pattern's last segment gives way to the id. A negative id yields just the folder with its
  // slash, and a pattern without a slash is taken as the folder itself.
  EXPECT_EQ(std::string(chooser.BuildObjectPath(12).Cstr()), "default/cuelists/12");
  EXPECT_EQ(std::string(chooser.BuildObjectPath(-1).Cstr()), "default/cuelists/");
  EXPECT_EQ(std::string(bare.BuildObjectPath(3).Cstr()), "cuelists/3");
}

TEST_F(OrvChooserWidgetTest, TakesValueDropsOnlyWhenBound) {
  // Neither chooser has a base address. Having a value gateway is enough to make it accept drops.
  OrvChooserWidget bound("default/cuelists/*", &nodes, &values, nullptr, nullptr, nullptr);
  OrvChooserWidget unbound("default/cuelists/*", &nodes, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(bound.acceptDrops());
  EXPECT_FALSE(unbound.acceptDrops());
}

}  // namespace
}  // namespace msgkit
