// OrvPageStripTest.cpp — cells made, paged and removed by the secondary paging state, Tab links, and copies of every page of a cell.
#include "widgets/OrvPageStrip.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/SimplePageController.h"
#include "widgets/OrvTextWidget.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// (Input, Level, primary, secondary): the strip's channel in component 2, the cell's aux in 3.
OrvTextWidget* StripLevelText(RecordingGateway& gateway, IPageController* source, QWidget* parent) {
  // Builds a text whose address depends on two paging positions: the base leaves components 2 and
  // 3 at zero, offset 0 carries the primary position into component 2 and offset 1 the secondary
  // into component 3. With channel 5 and aux 11 it subscribes to (kInput, kLevel, 5, 11). The
  // parent owns the text, while the source supplies its paging.
  auto* text = new OrvTextWidget(&gateway, source, parent);
  text->SetNormalizer(ControlPointValueNormalizerRef(
      NewObject<LinearFloatControlPointValueNormalizer>(ControlPointValue(0.0f), ControlPointValue(100.0f), 0.0f, 1.0f)));
  text->SetBaseAddress(ControlPointAddress(kInput, kLevel));
  text->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
  text->SetOffsetAddress(1, ControlPointAddress(0, 0, 0, 1));
  // Lets the text take focus by Tab, which the tab link tests depend on.
  text->setFocusPolicy(Qt::StrongFocus);
  return text;
}

// A column of level cells; `failAfter` cells, CreateCell answers null (out of memory).
class StripLevelColumn : public OrvIndexedPageStrip {
 public:
  // Without a page widget the strip has no place to put cells, but it still takes part in paging.
  // The source must already hold its page here, because the last line of the body passes that page
  // on to the strip.
  StripLevelColumn(RecordingGateway& gateway, IPageController* source, bool withPageWidget)
      : OrvIndexedPageStrip(ControlPointAddress(kInput, kSelect), 0, &gateway, &gateway, source, nullptr),
        gateway_(gateway) {
    if (withPageWidget) {
      auto* page = new QWidget(this);
      (new QVBoxLayout(this))->addWidget(page);
      SetPageWidget(page, new QVBoxLayout(page));
    }
    source->NotifyPageSubscriber(this);  // as the view does when it places a strip
  }
  bool IsVertical() const override { return false; }
  // The cell's text gets the strip itself as page source, not the view, so that it receives the
  // strip's channel together with its own list position.
  QWidget* CreateCell(QWidget* pageWidget) override {
    // The limit counts cells over the life of the strip, not per paging. With failAfter at 2, the
    // third call and all later ones answer null until the limit is raised.
    if (made >= failAfter) return nullptr;
    ++made;
    auto* cell = new QWidget(pageWidget);
    StripLevelText(gateway_, this, cell);
    return cell;
  }
  // Each cell holds one text, so the first match is the right one. The cell must exist, which is
  // why callers check GetNumCells first.
  OrvTextWidget* CellText(uint32_t i) const { return GetCell(i)->findChild<OrvTextWidget*>(); }

  int failAfter = 1000;
  int made = 0;

 private:
  RecordingGateway& gateway_;
};

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
Queue<int32_t> StripIndexList(std::initializer_list<int32_t> items) {
  Queue<int32_t> list;
  for (int32_t v : items) EXPECT_EQ(list.AppendItem(v), 0);
  return list;
}

class OrvPageStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // Must come before a test constructs its strip, since the strip takes over the view's page in
    // its constructor.
    view.PageChanged(5, 0, 0);  // the strip shows channel 5
  }
  RecordingGateway gateway;
  SimplePageController view;
};

TEST_F(OrvPageStripTest, CellsFollowTheSecondaryPagingState) {
  // Each value is its list position plus 10, so a mix-up of position and value would show in the
  // addresses.
  const Queue<int32_t> auxes = StripIndexList({10, 11, 12, 13, 14, 15});
  // The steps run in order on one strip, and each starts from the state the previous one left.
  // `changed` is the expected return value, `cellsChanged` the expected output argument.
  struct Step {
    const char* name;
    int32_t first;
    uint32_t count;
    bool changed;
    bool cellsChanged;
    std::vector<ControlPointAddress> shown;  // one per cell
    bool pageWidgetVisible;
  };
  // The address of a cell without a list item. Paging to 4 with four cells asks for positions 4 to
  // 7 of a list of six: the first two give 14 and 15, the other two exist and are visible but stay
  // blank.
  const ControlPointAddress blank;
  const Step steps[] = {
      {"three cells from the start", 0, 3, true, true,
       {ControlPointAddress(kInput, kLevel, 5, 10), ControlPointAddress(kInput, kLevel, 5, 11),
        ControlPointAddress(kInput, kLevel, 5, 12)},
       true},
      {"same state changes nothing", 0, 3, false, false,
       {ControlPointAddress(kInput, kLevel, 5, 10), ControlPointAddress(kInput, kLevel, 5, 11),
        ControlPointAddress(kInput, kLevel, 5, 12)},
       true},
      {"paged to the last four: the fourth cell is past the end", 4, 4, true, true,
       {ControlPointAddress(kInput, kLevel, 5, 14), ControlPointAddress(kInput, kLevel, 5, 15), blank, blank},
       true},
      {"one cell", 1, 1, true, true, {ControlPointAddress(kInput, kLevel, 5, 11)}, true},
      {"no cells hides the page widget", 1, 0, true, true, {}, false},
  };
  StripLevelColumn strip(gateway, &view, true);
  strip.show();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    bool cellsChanged = false;
    EXPECT_EQ(strip.SetPagePosition(&auxes, step.first, step.count, cellsChanged), step.changed);
    EXPECT_EQ(cellsChanged, step.cellsChanged);
    // Fatal, because the loop below indexes the cells by the expected count.
    ASSERT_EQ(strip.GetNumCells(), step.shown.size());
    for (uint32_t i = 0; i < step.shown.size(); ++i) {
      EXPECT_EQ(strip.CellText(i)->GetSubscribedAddress(), step.shown[i]) << "cell " << i;
      EXPECT_TRUE(strip.GetCell(i)->isVisible());
    }
    // The page widget is the first child widget the strip was given, so findChild returns it.
    EXPECT_EQ(strip.findChild<QWidget*>()->isVisible(), step.pageWidgetVisible);
  }
}

TEST_F(OrvPageStripTest, WithoutPageWidgetMakesNoCellsButStillPages) {
  const Queue<int32_t> auxes = StripIndexList({3, 4});
  StripLevelColumn strip(gateway, &view, false);
  // A widget of the strip itself registered at cell position 1.
  strip.nextPosition = 1;
  // The strip is its page source, so the text follows the strip's paging although it is no cell.
  // First item 0 plus position 1 selects list item 1, which is aux 4.
  OrvTextWidget* own = StripLevelText(gateway, &strip, &strip);
  strip.show();
  bool cellsChanged = false;
  EXPECT_TRUE(strip.SetPagePosition(&auxes, 0, 2, cellsChanged));
  EXPECT_FALSE(cellsChanged);
  EXPECT_EQ(strip.GetNumCells(), 0u);
  // CreateCell counts each cell it makes and the limit is far off, so zero means it was never
  // called.
  EXPECT_EQ(strip.made, 0);
  EXPECT_EQ(own->GetSubscribedAddress(), ControlPointAddress(kInput, kLevel, 5, 4));
}

TEST_F(OrvPageStripTest, FailedCellIsTriedAgainAtTheNextPaging) {
  const Queue<int32_t> auxes = StripIndexList({0, 1, 2, 3});
  StripLevelColumn strip(gateway, &view, true);
  strip.show();
  strip.failAfter = 2;
  bool cellsChanged = false;
  (void)strip.SetPagePosition(&auxes, 0, 4, cellsChanged);
  EXPECT_EQ(strip.GetNumCells(), 2u);
  strip.failAfter = 1000;
  (void)strip.SetPagePosition(&auxes, 0, 4, cellsChanged);
  // The position and count are the same as in the first call, yet the two missing cells must still
  // be made: an unchanged paging state may not cut the call short while cells are lacking.
  ASSERT_EQ(strip.GetNumCells(), 4u);
  EXPECT_EQ(strip.CellText(3)->GetSubscribedAddress(), ControlPointAddress(kInput, kLevel, 5, 3));
}

TEST_F(OrvPageStripTest, TabLinksTheSameControlOfTheNextStrip) {
  // Made in reverse, so the natural focus chain runs the other way: only the link helps.
  QWidget window;
  StripLevelColumn second(gateway, &view, false);
  StripLevelColumn first(gateway, &view, false);
  second.setParent(&window);
  first.setParent(&window);
  OrvTextWidget* b = StripLevelText(gateway, &view, &second);
  OrvTextWidget* a = StripLevelText(gateway, &view, &first);
  // No relating address: left out of the links.
  auto* plainA = new OrvTextWidget(&gateway, &view, &first);
  plainA->setFocusPolicy(Qt::StrongFocus);
  auto* plainB = new OrvTextWidget(&gateway, &view, &second);
  plainB->setFocusPolicy(Qt::StrongFocus);
  // Remembered before linking, so that the check afterwards can show that this text kept its place
  // in the chain.
  QWidget* plainANext = plainA->nextInFocusChain();

  first.LinkTabOrder(&first, &second);
  EXPECT_EQ(a->nextInFocusChain(), b);
  EXPECT_EQ(plainA->nextInFocusChain(), plainANext);
  (void)plainB;
}

TEST_F(OrvPageStripTest, LinkTabOrderIfNeededLinksOnceUntilCellsAreAdded) {
  QWidget window;
  StripLevelColumn second(gateway, &view, false);
  StripLevelColumn first(gateway, &view, false);
  second.setParent(&window);
  first.setParent(&window);
  OrvTextWidget* b = StripLevelText(gateway, &view, &second);
  OrvTextWidget* a = StripLevelText(gateway, &view, &first);
  (new OrvTextWidget(&gateway, &view, &first))->setFocusPolicy(Qt::StrongFocus);
  (new OrvTextWidget(&gateway, &view, &second))->setFocusPolicy(Qt::StrongFocus);
  // Called on the later strip with the one before it, so the link runs from `first` into `second`.
  second.LinkTabOrderIfNeeded(&first);
  EXPECT_EQ(a->nextInFocusChain(), b);
  // A clean strip links no more: a later control of the same kind would have taken the link.
  StripLevelText(gateway, &view, &second);
  second.LinkTabOrderIfNeeded(&first);
  EXPECT_EQ(a->nextInFocusChain(), b);
}

TEST_F(OrvPageStripTest, SaveAllCellsCopiesTheCellOfEveryIndexAndLeavesTheShownCellsAlone) {
  // Gives aux 2, 4 and 6 the values 20, 40 and 60, so each saved value tells which index it came
  // from.
  for (int16_t aux : {2, 4, 6}) {
    gateway.SetKnownValue(ControlPointAddress(kInput, kLevel, 5, aux), ControlPointValue(float(aux * 10)));
  }
  const Queue<int32_t> auxes = StripIndexList({2, 4, 6});
  StripLevelColumn strip(gateway, &view, true);
  strip.show();
  bool cellsChanged = false;
  (void)strip.SetPagePosition(&auxes, 1, 1, cellsChanged);
  ASSERT_EQ(strip.CellText(0)->GetSubscribedAddress(), ControlPointAddress(kInput, kLevel, 5, 4));

  MessageRef archive = GetMessageFromPool(0);
  ASSERT_EQ(strip.SaveAllCells(*archive, nullptr, 0), 0);
  // The same holders once per index, as many as one shown cell has.
  MessageRef one = GetMessageFromPool(0);
  // Saves the single shown cell as a yardstick, so the test need not know how many entries one
  // cell produces.
  ASSERT_EQ(SaveWidgetTreeValues(*one, 0, strip.GetCell(0), true), 0);
  // Counts the entries by reading increasing indexes until ReadMessage reports failure.
  const auto count = [](const Message& m) {
    MessageRef values;
    uint32_t n = 0;
    while (m.ReadMessage("values", n, values) == 0) ++n;
    return n;
  };
  // Without this, an empty save would pass the next check as 0 == 3 * 0.
  ASSERT_GT(count(*one), 0u);
  EXPECT_EQ(count(*archive), 3 * count(*one));
  // The shown cell kept its registration, list position and page.
  EXPECT_EQ(strip.GetFirst(), 1);
  // One subscriber is the shown cell's text; anything else that registered during the save must
  // have left again.
  EXPECT_EQ(strip.GetNumPageSubscribers(), 1u);
  // Sends the paging out once more. Had the save left another position or page behind, the cell
  // would now move to a different address.
  strip.NotifyAllPageSubscribers();
  EXPECT_EQ(strip.CellText(0)->GetSubscribedAddress(), ControlPointAddress(kInput, kLevel, 5, 4));

  // Pasted onto channel 7: one write of each saved value per index, inside one batch on
  // the cell's gateway.
  SimplePageController otherView;
  // Set before the target strip is made, so that its constructor picks up channel 7.
  otherView.PageChanged(7, 0, 0);
  StripLevelColumn target(gateway, &otherView, true);
  target.show();
  (void)target.SetPagePosition(&auxes, 0, 1, cellsChanged);
  // Leaves just the calls of the restore, so that the first and last recorded calls can be checked
  // as the batch's two ends.
  gateway.calls.clear();
  EXPECT_EQ(target.RestoreAllCells(*archive, nullptr, 0), 0);
  std::vector<ControlPointAddress> written;
  std::vector<float> writtenValues;
  // One Set call may carry several addresses and values, so both are flattened into lists in the
  // order of writing.
  for (const testkit::GatewayCall& call : gateway.CallsOf("Set")) {
    EXPECT_GE(call.batchDepth, 1);
    written.insert(written.end(), call.addresses.begin(), call.addresses.end());
    for (const ControlPointValue& value : call.values) {
      // The fallback of -1 cannot match any expected value, so a value that is not a float fails
      // the comparison below.
      writtenValues.push_back(value.GetFloat(-1.0f));
    }
  }
  ASSERT_FALSE(gateway.calls.empty());
  EXPECT_EQ(gateway.calls.front().op, "BeginBatch");
  EXPECT_EQ(gateway.calls.back().op, "EndBatch");
  // The end of the batch is recorded at depth 1, so it closes the outermost batch; the depth is
  // back at 0 when the test ends.
  EXPECT_EQ(gateway.calls.back().batchDepth, 1);
  ASSERT_EQ(writtenValues.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(writtenValues[i], 20.0f * float(i + 1), 0.001f);
  // The channel comes from the target's page and the aux from the list: what was saved from (5, 4)
  // is written to (7, 4). All three are written although the target shows one cell.
  EXPECT_EQ(written, (std::vector<ControlPointAddress>{ControlPointAddress(kInput, kLevel, 7, 2),
                                                       ControlPointAddress(kInput, kLevel, 7, 4),
                                                       ControlPointAddress(kInput, kLevel, 7, 6)}));
  EXPECT_EQ(gateway.batchDepth, 0);
}

TEST_F(OrvPageStripTest, CopiesFailWithoutListOrCell) {
  const Queue<int32_t> auxes = StripIndexList({1});
  struct Row {
    const char* name;
    bool setList;
    int failAfter;
  };
  // The second row sets a list but shows zero cells, and the limit of 0 makes CreateCell answer
  // null at its first call, so the save has no cell to work with.
  const Row rows[] = {{"no list", false, 1000}, {"no cell can be made", true, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StripLevelColumn strip(gateway, &view, true);
    bool cellsChanged = false;
    if (row.setList) (void)strip.SetPagePosition(&auxes, 0, 0, cellsChanged);
    strip.failAfter = row.failAfter;
    MessageRef archive = GetMessageFromPool(0);
    EXPECT_EQ(strip.SaveAllCells(*archive, nullptr, 0), -1);
    // The restore reports success even though the save into this archive failed.
    EXPECT_EQ(strip.RestoreAllCells(*archive, nullptr, 0), 0);
    // A batch that was begun must also be ended on these paths, or the gateway shared by the rows
    // would stay in batch mode.
    EXPECT_EQ(gateway.batchDepth, 0);
  }
}

}  // namespace
}  // namespace msgkit
