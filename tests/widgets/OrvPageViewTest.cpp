// OrvPageViewTest.cpp — strips for the configured inputs, paging, user order, patch commands, update batches and their throttle, and saved state.
#include "widgets/OrvPageView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/RecordingGateway.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvNumericMenu.h"
#include "widgets/OrvPageStrip.h"
#include "widgets/OrvPagerWidget.h"
#include "widgets/OrvTextWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Also notes the keyed requests that end each update.
class KeyedRecordingGateway : public RecordingGateway {
 public:
  std::vector<std::string> keys;
  // Result handed back for a keyed request. Zero stands for an accepted request; a test sets it to
  // -1 to play a mixer that refuses, after which the view has no answer to wait for.
  int32_t keyedResult = 0;
  // Records the request and returns without answering, so an update stays pending until the test
  // calls KeyedValuesReceived itself. This lets a test hold the view between two updates for as
  // long as it needs.
  int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses, int32_t,
                             IControlPointValueSubscriber*) override {
    keys.emplace_back(key.Cstr());
    // The entry takes its place in the shared call list, so Ops() shows whether the request came
    // before or after the batches closed. Its address and value lists stay empty; the key goes
    // into keys instead.
    calls.push_back({"Keyed", {}, {}, nullptr, 0, batchDepth});
    (void)addresses;
    return keyedResult;
  }
};

// Holds the paging state as a pager would and reports each change.
class ViewTestPager : public IPagerAxis {
 public:
  ViewTestPager(uint32_t visible) : visible(visible) {}
  int32_t GetFirstVisibleCellIndex() const override { return first; }
  uint32_t GetNumVisibleCells() const override { return visible; }
  // Keeps just the pointer. The list belongs to the caller and must outlive its use here.
  void SetIndexList(const Queue<int32_t>* l) override { list = l; }
  void SetNumCells(uint32_t n) override { cells = n; }
  void ApplyRestoredState() override {}
  void SetFirstVisibleCellIndex(int32_t f) override { first = f; }
  // Notes the direction and reports success but leaves first where it is. A key test therefore
  // sees what was asked of the pager; to change the visible page a test calls Move.
  bool Page(bool forward, Qt::KeyboardModifiers) override {
    pages.push_back(forward);
    return true;
  }
  int32_t SaveState(Message& message) const override { return message.AppendInt32("firstcell", first); }
  // The flag is set for a null message too, so restored tells that the view called this, not that
  // a first cell was found.
  void RestoreState(const Message* message) override {
    restored = true;
    if (message != nullptr) (void)message->ReadInt32("firstcell", first);
  }
  // Moves the window as a user's paging would: first changes before the callback runs, so a
  // listener that reads it back gets the new cell. Assigning first directly skips the callback and
  // leaves the strips as they are.
  void Move(int32_t newFirst) {
    first = newFirst;
    if (stateChanged) stateChanged();
  }
  int32_t first = 0;
  uint32_t visible;
  uint32_t cells = 0;
  const Queue<int32_t>* list = nullptr;
  std::vector<bool> pages;
  bool restored = false;
};

// An input column: one level text bound to (Input, Level, channel).
class InputColumn : public OrvPageStrip {
 public:
  // The text finds its channel from a base plus a stepped offset: base (Input, Level) and offset
  // (0, 0, 1) times the page index. On page index 8 it subscribes to (Input, Level, 8).
  InputColumn(RecordingGateway& gateway, IPageController* view, QWidget* parent)
      : OrvPageStrip(ControlPointAddress(kInput, kSelect), 0, &gateway, &gateway, view, parent) {
    level = new OrvTextWidget(&gateway, view, this);
    level->SetNormalizer(ControlPointValueNormalizerRef(NewObject<LinearFloatControlPointValueNormalizer>(
        ControlPointValue(0.0f), ControlPointValue(100.0f), 0.0f, 1.0f)));
    level->SetBaseAddress(ControlPointAddress(kInput, kLevel));
    level->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
    (new QVBoxLayout(this))->addWidget(level);
  }
  bool IsVertical() const override { return false; }
  OrvTextWidget* level;
};

// A view with one axis, the inputs, whose strips and pager a test can choose. With makesStrips
// false CreateStrip yields null; with realPager true the view keeps the pager it makes itself and
// the member pager goes unused.
class InputsView : public OrvPageView {
 public:
  InputsView(RecordingGateway& gateway, uint32_t visible, bool makesStrips = true, bool realPager = false)
      : OrvPageView(&gateway, &gateway, false, true, int32_t(visible), 128, false, 0, 0, nullptr),
        gateway_(gateway),
        makesStrips_(makesStrips),
        pager(visible) {
    // This has to happen in the constructor body: the pager member is built after the base class,
    // so the base constructor could not have been given a finished object.
    if (!realPager) SetPagers(nullptr, &pager);
  }
  ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override {
    subIndex = -1;
    // Axis 0 lists the inputs. Any other axis gets the empty address, which gives this view no
    // secondary axis.
    return axis == 0 ? ControlPointAddress(kInput) : ControlPointAddress();
  }
  OrvPageStrip* CreateStrip(QWidget* container) override {
    return makesStrips_ ? new InputColumn(gateway_, this, container) : nullptr;
  }
  // The cast is unchecked. It holds because CreateStrip here and in the derived view makes
  // InputColumn objects or ones derived from it; i must be below GetNumStrips().
  InputColumn* Column(uint32_t i) const { return static_cast<InputColumn*>(GetStrip(i)); }
  // Reads what the level texts are really subscribed to rather than the index list, so it tells
  // whether an update has reached the strips. A blank strip contributes the default address.
  std::vector<ControlPointAddress> Shown() const {
    std::vector<ControlPointAddress> out;
    for (uint32_t i = 0; i < GetNumStrips(); ++i) out.push_back(Column(i)->level->GetSubscribedAddress());
    return out;
  }
  // The inputs in display order over all pages, which can change before the strips do when an
  // update is still waiting for its answer.
  std::vector<int32_t> List() const {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < GetAxisIndexList(0)->GetNumItems(); ++i) out.push_back(GetAxisIndexList(0)->GetItemAt(i));
    return out;
  }

 private:
  RecordingGateway& gateway_;
  bool makesStrips_;

 public:
  ViewTestPager pager;
};

// An input column with its page-label button, which opens the strip menu.
class LabelledColumn : public InputColumn {
 public:
  LabelledColumn(RecordingGateway& gateway, IPageController* view, QWidget* parent)
      : InputColumn(gateway, view, parent), label(CreatePageLabelButton(this, false, kInput)) {
    layout()->addWidget(label);
  }
  QWidget* label;
};

class LabelledInputsView : public InputsView {
 public:
  // Keeps its own reference to the gateway because the one in InputsView is private, and
  // CreateStrip needs it for the labelled columns.
  explicit LabelledInputsView(RecordingGateway& gateway) : InputsView(gateway, 8), gateway_(gateway) {}
  OrvPageStrip* CreateStrip(QWidget* container) override { return new LabelledColumn(gateway_, this, container); }
  QWidget* Label(uint32_t i) const { return static_cast<LabelledColumn*>(GetStrip(i))->label; }

 private:
  RecordingGateway& gateway_;
};

// A column of one level cell per aux: (Input, Level, channel, aux).
class AuxColumn : public OrvIndexedPageStrip {
 public:
  AuxColumn(RecordingGateway& gateway, IPageController* view, QWidget* parent)
      : OrvIndexedPageStrip(ControlPointAddress(kInput, kSelect), 0, &gateway, &gateway, view, parent),
        gateway_(gateway) {
    auto* page = new QWidget(this);
    (new QVBoxLayout(this))->addWidget(page);
    SetPageWidget(page, new QVBoxLayout(page));
  }
  bool IsVertical() const override { return false; }
  // Two offsets place a cell: the first steps the channel, the second the aux. For input 0 and aux
  // 5 the address becomes (Input, Level, 0, 5). The strip, not the view, is passed as page
  // controller, since the aux index differs from cell to cell within one strip.
  QWidget* CreateCell(QWidget* pageWidget) override {
    auto* level = new OrvTextWidget(&gateway_, this, pageWidget);
    level->SetNormalizer(ControlPointValueNormalizerRef(NewObject<LinearFloatControlPointValueNormalizer>(
        ControlPointValue(0.0f), ControlPointValue(100.0f), 0.0f, 1.0f)));
    level->SetBaseAddress(ControlPointAddress(kInput, kLevel));
    level->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
    level->SetOffsetAddress(1, ControlPointAddress(0, 0, 0, 1));
    return level;
  }

 private:
  RecordingGateway& gateway_;
};

// A view with two axes: a strip for each input and, inside it, a cell for each aux. It is the
// fixture for copying one aux across the inputs.
class MatrixView : public OrvPageView {
 public:
  explicit MatrixView(RecordingGateway& gateway)
      : OrvPageView(&gateway, &gateway, false, false, 0, 0, false, 0, 0, nullptr), gateway_(gateway) {}
  ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override {
    subIndex = -1;
    return ControlPointAddress(axis == 0 ? kInput : kAux);
  }
  OrvPageStrip* CreateStrip(QWidget* container) override { return new AuxColumn(gateway_, this, container); }
  // Both arguments are positions, not channel numbers: with auxes 4 and 5 configured, cell 1 is
  // aux 5. The casts rely on CreateStrip and CreateCell making exactly these types.
  OrvTextWidget* Cell(uint32_t strip, uint32_t cell) const {
    return static_cast<OrvTextWidget*>(static_cast<AuxColumn*>(GetStrip(strip))->GetCell(cell));
  }

 private:
  RecordingGateway& gateway_;
};

// Configures inputs 0 to count - 1; the range includes both ends, so 12 gives 0 to 11. A new
// Config is made per call, so sending the same count twice still delivers a separate configuration
// object.
ControlPointValue InputsConfig(int16_t count) {
  ConfigRef config(NewObject<Config>());
  // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kInput), IndexRangeSet(IndexRange(0, int16_t(count - 1)))), 0);
  return ControlPointValue(config);
}

const ControlPointAddress kConfigAddress(kSystem, kConfig);

// Builds the addresses Shown() should report. A negative channel stands for a blank strip:
// Inputs({11, -1}) is (Input, Level, 11) followed by the empty address.
std::vector<ControlPointAddress> Inputs(std::initializer_list<int16_t> channels) {
  std::vector<ControlPointAddress> out;
  for (int16_t c : channels) out.push_back(c < 0 ? ControlPointAddress() : ControlPointAddress(kInput, kLevel, c));
  return out;
}

// Shared setup with a clock that moves only when a test changes nowMicros. With time standing
// still, a second update cannot slip through on the timeout, so a test must call Answer or advance
// the clock. The gateway is a member and thus outlives the views, which are locals of the test
// bodies.
class OrvPageViewTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is constructed. A fatal failure here
  // keeps the test body from running.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // Shows the view; the gateway hands over the configuration at once on subscription.
  void Open(InputsView& view) {
    // The clock goes in before show(), because showing already runs the first update and stamps
    // its time. The lambda reads the member on each call, so later changes to nowMicros take
    // effect.
    view.SetClock([this] { return nowMicros; });
    view.show();
  }
  // The mixer answers the keyed request of the last update.
  void Answer(InputsView& view) {
    // Answers the newest key, so at least one request must have been made. The address and value
    // sets are null: for the throttle the key alone counts. The event loop then runs an update
    // that had been waiting.
    view.KeyedValuesReceived(String(gateway.keys.back().c_str()), ControlPointAddressSetRef(), ControlPointValueSetRef());
    QCoreApplication::processEvents();
  }
  KeyedRecordingGateway gateway;
  uint64_t nowMicros = 1000;
};


TEST_F(OrvPageViewTest, ShowsOneStripPerVisibleInputAndBlanksPastTheEnd) {
  // The value must be known before the view opens, since it is handed over during the subscription
  // that show() makes.
  gateway.SetKnownValue(kConfigAddress, InputsConfig(12));
  InputsView view(gateway, 8);
  Open(view);
  EXPECT_FALSE(view.IsPlaceholderShown());
  EXPECT_EQ(view.pager.cells, 12u);
  EXPECT_EQ(view.Shown(), Inputs({0, 1, 2, 3, 4, 5, 6, 7}));

  // Without this answer the paging below would be held back, as the clock does not move.
  Answer(view);
  // Attached after the first layout, so the count below covers the paging alone.
  QSignalSpy pages(&view, &OrvPageView::VisiblePagesChanged);
  view.pager.Move(8);
  QCoreApplication::processEvents();
  EXPECT_EQ(pages.count(), 1);
  EXPECT_EQ(view.GetNumStrips(), 8u);
  // Moving to 8 leaves inputs 8 to 11 for the first four strips. The other four stay in place but
  // subscribe to nothing, so the page keeps its width.
  EXPECT_EQ(view.Shown(), Inputs({8, 9, 10, 11, -1, -1, -1, -1}));
  for (uint32_t i = 4; i < 8; ++i) EXPECT_EQ(view.Column(i)->level->GetPageIndex(2), 1) << "strip " << i;
}

TEST_F(OrvPageViewTest, WithoutConfigurationShowsThePlaceholder) {
  struct Row {
    const char* name;
    bool known;
    ControlPointValue value;
  };
  // The two rows differ in what reaches the view: nothing at all, or a value that carries an int32
  // instead of a Config. Both must end in the same state.
  const Row rows[] = {{"never configured", false, ControlPointValue()},
                      {"a value that is no configuration", true, ControlPointValue(int32_t(3))}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A gateway per row keeps the known value of one row from reaching the next.
    KeyedRecordingGateway local;
    if (row.known) local.SetKnownValue(kConfigAddress, row.value);
    InputsView view(local, 8);
    view.show();
    EXPECT_TRUE(view.IsPlaceholderShown());
    EXPECT_EQ(view.GetNumStrips(), 0u);
  }
}

TEST_F(OrvPageViewTest, WithoutExampleStripLeavesThePagersOut) {
  gateway.SetKnownValue(kConfigAddress, InputsConfig(12));
  InputsView view(gateway, 8, false);
  // Capturing starts before Open, because the message is logged while the view is being shown. The
  // exact comparison also proves that it appears once.
  testkit::LogCapture log;
  Open(view);
  EXPECT_EQ(log.lines, std::vector<std::string>{"OrvPageView:  Couldn't create example strip!"});
  // The constructor did hand over a test pager, yet the view reports none once it fails to make
  // its example strip.
  EXPECT_EQ(view.GetPrimaryPager(), nullptr);
  EXPECT_EQ(view.GetNumStrips(), 0u);
  EXPECT_TRUE(view.IsPlaceholderShown());
}

TEST_F(OrvPageViewTest, UserMapOrdersTheIndices) {
  struct Row {
    const char* name;
    // Entries are positions in the ascending index list. With inputs 0 to 4, the map (3, 3, 9)
    // takes 3, skips the repeated 3, skips 9 as past the end, then appends the unused 0, 1, 2, 4.
    std::vector<int32_t> map;
    std::vector<int32_t> list;
  };
  // Maps also come from the cue server: repeats and entries past the end are skipped.
  const Row rows[] = {
      {"empty map keeps ascending order", {}, {0, 1, 2, 3, 4}},
      {"(3, 3, 9) puts sorted[3] first", {3, 3, 9}, {3, 0, 1, 2, 4}},
      {"negative and huge entries are skipped", {-1, 70000, 4}, {4, 0, 1, 2, 3}},
      {"full permutation", {4, 3, 2, 1, 0}, {4, 3, 2, 1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyedRecordingGateway local;
    local.SetKnownValue(kConfigAddress, InputsConfig(5));
    InputsView view(local, 8);
    MessageRef state = GetMessageFromPool(0);
    MessageRef map = GetMessageFromPool(0);
    for (int32_t g : row.map) ASSERT_EQ(map->AppendInt32("map", g), 0);
    ASSERT_EQ(state->AppendMessage("usermap", map), 0);
    // Restored before show(), so the first configuration to arrive is already ordered by the map.
    view.RestoreState(*state);
    view.show();
    EXPECT_EQ(view.List(), row.list);
  }
}

TEST_F(OrvPageViewTest, SwapExchangesTwoStripsAndSurvivesANewConfiguration) {
  gateway.SetKnownValue(kConfigAddress, InputsConfig(6));
  InputsView view(gateway, 8);
  Open(view);
  Answer(view);
  // The kind is shifted by 128 to keep it non-negative and sits above the low byte, which holds
  // the axis: (-1 + 128) << 8 is 32512, meaning kind -1 and axis 0.
  const int context = (-1 + 128) << 8;  // axis 0, no signal path
  view.PopupMenuResultChosen(context, 1, 5);
  std::vector<int32_t> map;
  for (uint32_t i = 0; i < view.GetUserMap(0).GetNumItems(); ++i) map.push_back(view.GetUserMap(0).GetItemAt(i));
  // No map existed before the swap, so the full order 0 to 5 is written out first and then entries
  // 1 and 5 change places.
  EXPECT_EQ(map, (std::vector<int32_t>{0, 5, 2, 3, 4, 1}));
  // Six strips, not eight: with fewer inputs than visible cells no blank strips are added.
  EXPECT_EQ(view.Shown(), Inputs({0, 5, 2, 3, 4, 1}));

  Answer(view);
  // The same six inputs arrive as a new configuration, which rebuilds the list. The swap survives
  // because it lives in the user map, not in the list alone.
  view.ControlPointValueUpdated(kConfigAddress, InputsConfig(6));
  EXPECT_EQ(view.List(), (std::vector<int32_t>{0, 5, 2, 3, 4, 1}));

  // Swapping with itself or with an index that is not listed does nothing.
  view.PopupMenuResultChosen(context, 2, 2);
  // With six inputs, 40 is below the command ids and so reads as a swap target, but no strip has
  // that index.
  view.PopupMenuResultChosen(context, 2, 40);
  EXPECT_EQ(view.List(), (std::vector<int32_t>{0, 5, 2, 3, 4, 1}));

  Answer(view);
  // Id 10000 is the reset command; smaller ids name the input to swap with. A reset empties the
  // user map rather than storing the ascending order in it.
  view.PopupMenuResultChosen(context, 2, 10000);
  EXPECT_EQ(view.List(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(view.GetUserMap(0).GetNumItems(), 0u);
}

TEST_F(OrvPageViewTest, SwapOverAMapFromOutsideKeepsItsOrderAcrossConfigurations) {
  struct Row {
    const char* name;
    std::vector<int32_t> map;  // restored user map over inputs 0-4
    // Input numbers, not positions. For the map (3, 3, 9) the list shown is 3, 0, 1, 2, 4;
    // swapping inputs 3 and 0 exchanges its first two places and gives 0, 3, 1, 2, 4.
    int index, with;
    std::vector<int32_t> list;  // after the swap, and again after a new configuration
  };
  // Maps also come from the cue server: repeats and entries past the end are skipped, so
  // their entries no longer line up with the positions shown.
  const Row rows[] = {
      {"repeated entry", {3, 3, 9}, 3, 0, {0, 3, 1, 2, 4}},
      {"repeat before later entries", {3, 3, 4, 1}, 3, 4, {4, 3, 1, 0, 2}},
      {"entry past the end first", {9, 2}, 0, 2, {0, 2, 1, 3, 4}},
      {"clean map shorter than the positions", {4, 3}, 0, 2, {4, 3, 2, 1, 0}},
      {"clean map long enough", {4, 3, 2, 1, 0}, 4, 0, {0, 3, 2, 1, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyedRecordingGateway local;
    local.SetKnownValue(kConfigAddress, InputsConfig(5));
    InputsView view(local, 8);
    MessageRef state = GetMessageFromPool(0);
    MessageRef map = GetMessageFromPool(0);
    for (int32_t g : row.map) ASSERT_EQ(map->AppendInt32("map", g), 0);
    ASSERT_EQ(state->AppendMessage("usermap", map), 0);
    view.RestoreState(*state);
    view.SetClock([] { return uint64_t(1000); });
    view.show();
    view.PopupMenuResultChosen((-1 + 128) << 8, row.index, row.with);
    // The list is compared instead of the strips: the opening update is unanswered and the clock
    // stands still, so the strips may still show the old order while the list is already new.
    EXPECT_EQ(view.List(), row.list);
    view.ControlPointValueUpdated(kConfigAddress, InputsConfig(5));
    // A swap written into the raw map entries could look right once and fall apart here, when the
    // list is built again from the map.
    EXPECT_EQ(view.List(), row.list);
  }
}

TEST_F(OrvPageViewTest, ReorderingReachesThePagersLabelsAndJumpMenu) {
  gateway.SetKnownValue(kConfigAddress, InputsConfig(12));
  InputsView view(gateway, 8, true, true);
  MessageRef defaults = GetMessageFromPool(0);
  // A state without entries makes the pager take its defaults, which gives the eight visible cells
  // checked below.
  view.RestoreState(*defaults);
  Open(view);
  QCoreApplication::processEvents();
  OrvPagerWidget* pager = view.GetPagerWidget(false);
  ASSERT_NE(pager, nullptr);
  ASSERT_EQ(pager->GetNumVisibleCells(), 8u);
  const int context = (-1 + 128) << 8;
  struct Step {
    const char* name;
    int index;
    int id;
    std::vector<bool> visible;  // inputs 1 and 9 inside the window
  };
  const Step steps[] = {
      {"swapping input 1 with input 9 shows 9 in the window", 1, 9, {false, true}},
      {"resetting the order shows 1 again", 1, 10000, {true, false}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // An answer can release a waiting update that sends a request of its own, so this repeats
    // until the serial is -1. The limit of five keeps a view that never settles from hanging the
    // test.
    for (int i = 0; i < 5 && view.GetUpdateSerial() >= 0; ++i) Answer(view);
    // The menu is built and closed first so that there is an old one to discard; otherwise the
    // null check after the reordering would prove nothing.
    pager->ShowJumpMenu();
    ASSERT_NE(pager->GetJumpMenu(), nullptr);
    pager->GetJumpMenu()->hide();
    view.PopupMenuResultChosen(context, step.index, step.id);
    // A jump menu listing the old order would jump to the wrong strips.
    EXPECT_EQ(pager->GetJumpMenu(), nullptr);
    // The window covers positions 0 to 7. After the swap input 9 stands at position 1 and input 1
    // at position 9, so visibility must follow the order and not the input number.
    EXPECT_EQ((std::vector<bool>{pager->IsCellValueVisible(1), pager->IsCellValueVisible(9)}), step.visible);
  }
}

// Each entry's text: "-" for a separator, " (off)" after a disabled entry, " *" after a checked one.
std::vector<std::string> MenuTexts(const QMenu* menu) {
  std::vector<std::string> out;
  // A null menu gives an empty list, so a row that expects no submenu can simply compare with {}.
  if (menu == nullptr) return out;
  for (const QAction* action : menu->actions()) {
    std::string text = action->isSeparator() ? "-" : action->text().toStdString();
    if (!action->isEnabled()) text += " (off)";
    if (action->isChecked()) text += " *";
    out.push_back(text);
  }
  return out;
}

// Searches the direct entries alone and returns null when none fits, which MenuTexts accepts. The
// menu passed in must not be null.
QMenu* Submenu(const QMenu* menu, const char* title) {
  for (const QAction* action : menu->actions()) {
    if (action->menu() != nullptr && action->text() == QString::fromLatin1(title)) return action->menu();
  }
  return nullptr;
}

QAction* Entry(const QMenu* menu, const char* text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == QString::fromLatin1(text)) return action;
  }
  return nullptr;
}

// Six inputs; patch group 0 feeds inputs 0-2, group 1 inputs 3-4, input 5 is in none.
ControlPointValue PatchableInputsConfig() {
  ConfigRef config(NewObject<Config>());
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kInput), IndexRangeSet(IndexRange(0, 5))), 0);
  // The third element is the patch group and the mapped range lists the inputs it feeds, both ends
  // included.
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kInput, kPatch, 0), IndexRangeSet(IndexRange(0, 2))), 0);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kInput, kPatch, 1), IndexRangeSet(IndexRange(3, 4))), 0);
  return ControlPointValue(config);
}

TEST_F(OrvPageViewTest, StripMenuOffersPatchSourcesSwapTargetsAndSignalPath) {
  struct Row {
    const char* name;
    uint32_t index;
    bool patchable;
    int16_t kind;
    // A value of -1 is known and means unpatched, which leaves Remove Patch in the menu but
    // disabled. Menu texts count from 1, so patch 3 appears as the checked entry 4.
    int32_t patch;  // the known (Input, Patch, index); -2: none known
    std::vector<std::string> top, patchFrom, swap;
  };
  const Row rows[] = {
      {"plain strip", 2, false, -1, -2,
       {"GUI Swap With", "Reset GUI Ordering"}, {}, {"1", "2", "3 (off)", "4", "5", "6"}},
      {"patched strip with a signal path", 4, true, kInput, 3,
       {"Patch in Audio From", "Remove Patch", "Remove All Patches", "-", "GUI Swap With", "Reset GUI Ordering", "-",
        "Show Signal Path"},
       {"4 *", "5"}, {"1", "2", "3", "4", "5 (off)", "6"}},
      {"unpatched strip", 1, true, -1, -1,
       {"Patch in Audio From", "Remove Patch (off)", "Remove All Patches", "-", "GUI Swap With", "Reset GUI Ordering"},
       {"1", "2", "3"}, {"1", "2 (off)", "3", "4", "5", "6"}},
      {"strip in no patch group", 5, true, -1, -2,
       {"GUI Swap With", "Reset GUI Ordering"}, {}, {"1", "2", "3", "4", "5", "6 (off)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyedRecordingGateway local;
    local.SetKnownValue(kConfigAddress, PatchableInputsConfig());
    if (row.patch != -2) {
      local.SetKnownValue(ControlPointAddress(kInput, kPatch, int16_t(row.index)), ControlPointValue(row.patch));
    }
    InputsView view(local, 8);
    view.show();
    // A guarded pointer, because the view owns the menu and may delete it after it closes; shown
    // then turns null instead of dangling.
    QPointer<QMenu> shown;
    QObject::connect(&view, &OrvPageView::StripMenuShown, &view, [&shown](QMenu* menu) { shown = menu; });
    // Returns while the menu is still open, which lets the test read its entries before hiding it.
    view.SwapPrimaryIndex(row.index, row.patchable, row.kind);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(MenuTexts(shown), row.top);
    EXPECT_EQ(MenuTexts(Submenu(shown, "Patch in Audio From")), row.patchFrom);
    EXPECT_EQ(MenuTexts(Submenu(shown, "GUI Swap With")), row.swap);
    shown->hide();
  }
}

TEST_F(OrvPageViewTest, RightClickOnAStripLabelOpensTheMenuOfItsChannel) {
  gateway.SetKnownValue(kConfigAddress, InputsConfig(12));
  LabelledInputsView view(gateway);
  Open(view);
  Answer(view);
  // The page now starts at input 4, so strip position and input number differ: strip 1 shows input
  // 5. A menu built from the position would disable entry 2 instead of entry 6.
  view.pager.Move(4);
  QCoreApplication::processEvents();
  QPointer<QMenu> shown;
  QObject::connect(&view, &OrvPageView::StripMenuShown, &view, [&shown](QMenu* menu) { shown = menu; });
  QWidget* label = view.Label(1);  // input 5 on this page
  ASSERT_EQ(label->objectName(), QStringLiteral("stripsel"));
  QTest::mouseClick(label, Qt::RightButton, Qt::NoModifier, label->rect().center());
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(MenuTexts(shown), (std::vector<std::string>{"GUI Swap With", "Reset GUI Ordering", "-", "Show Signal Path"}));
  // Twelve inputs take two levels of at most eight entries.
  const QMenu* swap = Submenu(shown, "GUI Swap With");
  ASSERT_NE(swap, nullptr);
  EXPECT_EQ(MenuTexts(swap), (std::vector<std::string>{"1-8", "9-12"}));
  EXPECT_EQ(MenuTexts(Submenu(swap, "1-8")), (std::vector<std::string>{"1", "2", "3", "4", "5", "6 (off)", "7", "8"}));
  shown->hide();
}

TEST_F(OrvPageViewTest, StripMenuChoicesActOnTheStripsIndex) {
  gateway.SetKnownValue(kConfigAddress, PatchableInputsConfig());
  InputsView view(gateway, 8);
  Open(view);
  Answer(view);
  std::vector<ControlPointAddress> traced;
  // The opener is set on the class and not on one view, and this one refers to a local vector. It
  // is therefore cleared at the end of the test.
  OrvPageView::SetSignalPathOpener([&traced](OrvPageView* owner, const ControlPointAddress& address) {
    traced.push_back(address);
    // Parented to the view, so the trace window goes away with it.
    return new QWidget(owner, Qt::Tool);
  });
  QPointer<QMenu> shown;
  QObject::connect(&view, &OrvPageView::StripMenuShown, &view, [&shown](QMenu* menu) { shown = menu; });
  // An entry of the popped menu answers once the menu closes, as after a click.
  const auto choose = [&](uint32_t index, int16_t kind, const char* submenu, const char* text) {
    view.SwapPrimaryIndex(index, true, kind);
    ASSERT_FALSE(shown.isNull());
    const QMenu* in = submenu != nullptr ? Submenu(shown, submenu) : shown.data();
    ASSERT_NE(in, nullptr);
    QAction* entry = Entry(in, text);
    ASSERT_NE(entry, nullptr) << text;
    entry->trigger();
    shown->hide();
    QCoreApplication::processEvents();
  };

  choose(1, -1, "GUI Swap With", "5");
  // The text 5 means input 4, as menu texts count from 1. Swapping it with input 1 exchanges the
  // second and fifth places.
  EXPECT_EQ(view.List(), (std::vector<int32_t>{0, 4, 2, 3, 1, 5}));
  EXPECT_EQ(view.Shown(), Inputs({0, 4, 2, 3, 1, 5}));

  // The first choice opens the trace of (kind, Active, Channel, Set, index); the second
  // raises the same window.
  choose(3, kOutput, nullptr, "Show Signal Path");
  choose(3, kOutput, nullptr, "Show Signal Path");
  // One address for two choices, so the opener ran just the first time.
  EXPECT_EQ(traced, (std::vector<ControlPointAddress>{ControlPointAddress(kOutput, kActive, kChannel, kSet, 3)}));

  gateway.calls.clear();
  // Entry 4 is input 3, which belongs to the same patch group as input 4. The single write is
  // therefore (Input, Patch, 4) = 3.
  choose(4, -1, "Patch in Audio From", "4");
  const auto sets = gateway.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].addresses, (std::vector<ControlPointAddress>{ControlPointAddress(kInput, kPatch, 4)}));
  EXPECT_EQ(sets[0].values, (std::vector<ControlPointValue>{ControlPointValue(int32_t(3))}));
  OrvPageView::SetSignalPathOpener(nullptr);
}

TEST_F(OrvPageViewTest, ArrowKeysMoveTheFocusAcrossStripsAndPages) {
  gateway.SetKnownValue(kConfigAddress, InputsConfig(12));
  QWidget window;
  // Allocated on the heap because the window becomes its parent and deletes it.
  auto* view = new InputsView(gateway, 8, true, true);
  view->setParent(&window);
  (new QVBoxLayout(&window))->addWidget(view);
  MessageRef defaults = GetMessageFromPool(0);
  view->RestoreState(*defaults);
  view->SetClock([this] { return nowMicros; });
  view->InstallPagingKeyFilter(&window);
  window.show();
  QApplication::setActiveWindow(&window);
  QCoreApplication::processEvents();
  ASSERT_EQ(view->GetNumStrips(), 8u);
  view->Column(2)->level->setFocus();
  // Focus depends on the window system, so a platform that grants none skips the test rather than
  // failing it.
  if (!msgkit_test::WaitUntilTrue([&] { return QApplication::focusWidget() == view->Column(2)->level; })) {
    GTEST_SKIP() << "this platform gives the window no keyboard focus";
  }
  const auto press = [&](Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
    // Three seconds exceed the two-second wait for an answer. The clock moves before the event
    // loop runs, so an update queued by the key press goes ahead there.
    nowMicros += 3000000;  // no update waits for the mixer's answer
    QCoreApplication::processEvents();
  };
  struct Step {
    const char* name;
    Qt::Key key;
    uint32_t focusColumn;
    int32_t first;
  };
  const Step steps[] = {
      {"right to the next column", Qt::Key_Right, 3, 0},
      {"left back", Qt::Key_Left, 2, 0},
      {"left to the first column", Qt::Key_Left, 1, 0},
      {"left again", Qt::Key_Left, 0, 0},
      {"left past the first column cannot page back", Qt::Key_Left, 0, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    press(step.key);
    EXPECT_EQ(QApplication::focusWidget(), view->Column(step.focusColumn)->level);
    EXPECT_EQ(view->GetPrimaryFirstVisibleIndex(), step.first);
  }
  // From the last column the search wraps: the pager pages and the first column takes
  // the focus, now showing input 8.
  view->Column(7)->level->setFocus();
  press(Qt::Key_Right);
  EXPECT_EQ(view->GetPrimaryFirstVisibleIndex(), 8);
  EXPECT_EQ(QApplication::focusWidget(), view->Column(0)->level);
  EXPECT_EQ(view->Column(0)->level->GetSubscribedAddress(), ControlPointAddress(kInput, kLevel, 8));
}

TEST_F(OrvPageViewTest, PatchCommandsWriteThePatchControlPoints) {
  gateway.SetKnownValue(kConfigAddress, InputsConfig(3));
  InputsView view(gateway, 8);
  Open(view);
  const int context = (-1 + 128) << 8;
  struct Row {
    const char* name;
    int index;
    // Ids from 10004 on mean patching from input id - 10004, so 10006 is input 2. 10001 removes
    // one patch, 10002 removes all of them, and -1 is a closed menu without a choice.
    int id;
    std::vector<ControlPointAddress> addresses;
    std::vector<int32_t> values;
  };
  const Row rows[] = {
      {"patch from another input", 1, 10004 + 2, {ControlPointAddress(kInput, kPatch, 1)}, {2}},
      {"patch from itself removes it", 1, 10004 + 1, {ControlPointAddress(kInput, kPatch, 1)}, {-1}},
      {"remove patch", 2, 10001, {ControlPointAddress(kInput, kPatch, 2)}, {-1}},
      {"remove all, last first",
       0,
       10002,
       {ControlPointAddress(kInput, kPatch, 2), ControlPointAddress(kInput, kPatch, 1),
        ControlPointAddress(kInput, kPatch, 0)},
       {-1, -1, -1}},
      {"an index that left the list", 9, 10001, {}, {}},
      {"cancelled", 1, -1, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway.calls.clear();
    view.PopupMenuResultChosen(context, row.index, row.id);
    std::vector<ControlPointAddress> addresses;
    std::vector<int32_t> values;
    for (const testkit::GatewayCall& call : gateway.CallsOf("Set")) {
      addresses.insert(addresses.end(), call.addresses.begin(), call.addresses.end());
      // The fallback -99 matches no expected value, so a write of the wrong type shows up and
      // cannot pass for -1, the value for no patch.
      for (const ControlPointValue& v : call.values) values.push_back(v.GetInt32(-99));
      EXPECT_EQ(call.subscriber, nullptr);
    }
    EXPECT_EQ(addresses, row.addresses);
    EXPECT_EQ(values, row.values);
    // Clearing all patches takes several writes. The first and last recorded calls must be the
    // batch brackets, so no write falls outside.
    if (row.id == 10002) {
      ASSERT_FALSE(gateway.calls.empty());
      EXPECT_EQ(gateway.calls.front().op, "BeginBatch");
      EXPECT_EQ(gateway.calls.back().op, "EndBatch");
    }
  }
}

TEST_F(OrvPageViewTest, UpdateSendsOneBatchThenAsksForItsKey) {
  gateway.SetKnownValue(kConfigAddress, InputsConfig(12));
  InputsView view(gateway, 8);
  Open(view);
  Answer(view);
  gateway.calls.clear();
  gateway.keys.clear();
  view.pager.Move(4);
  QCoreApplication::processEvents();
  // Every subscription change inside the batches, the keyed request after them.
  std::vector<std::string> ops = gateway.Ops();
  // Two batch openings, two closings and the keyed request make five. The check also guards the
  // subtractions below, which would wrap around on a shorter list.
  ASSERT_GE(ops.size(), 5u);
  EXPECT_EQ(ops[0], "BeginBatch");
  EXPECT_EQ(ops[1], "BeginBatch");
  EXPECT_EQ(ops[ops.size() - 3], "EndBatch");
  EXPECT_EQ(ops[ops.size() - 2], "EndBatch");
  EXPECT_EQ(ops.back(), "Keyed");
  for (const testkit::GatewayCall& call : gateway.calls) {
    if (call.op == "Subscribe" || call.op == "Unsubscribe") EXPECT_GE(call.batchDepth, 1);
  }
  ASSERT_EQ(gateway.keys.size(), 1u);
  // The key carries the serial of the update, which is how the view tells the answer it waits for
  // from an older one.
  EXPECT_EQ(gateway.keys[0], "pg" + std::to_string(view.GetUpdateSerial()));
}

TEST_F(OrvPageViewTest, UpdatesWaitForTheAnswerAtMostTwoSeconds) {
  gateway.SetKnownValue(kConfigAddress, InputsConfig(40));
  InputsView view(gateway, 8);
  Open(view);
  // The request made while opening is still unanswered, so this count is the baseline for telling
  // whether another update ran.
  const size_t asked = gateway.keys.size();
  // Unanswered: the next paging waits.
  view.pager.Move(8);
  QCoreApplication::processEvents();
  EXPECT_EQ(gateway.keys.size(), asked);
  EXPECT_EQ(view.Shown()[0], ControlPointAddress(kInput, kLevel, 0));
  // A late answer for another key changes nothing; the right one runs the waiting update.
  view.KeyedValuesReceived(String("pg999"), ControlPointAddressSetRef(), ControlPointValueSetRef());
  QCoreApplication::processEvents();
  EXPECT_EQ(gateway.keys.size(), asked);
  Answer(view);
  EXPECT_EQ(gateway.keys.size(), asked + 1);
  EXPECT_EQ(view.Shown()[0], ControlPointAddress(kInput, kLevel, 8));

  // Never answered: after 2 s the update goes ahead anyway.
  view.pager.Move(16);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.Shown()[0], ControlPointAddress(kInput, kLevel, 8));
  // Exactly 2,000,000 microseconds already count as expired. Moving the test clock triggers
  // nothing by itself, so the second Move to the same cell makes the view look again.
  nowMicros += 2000000;
  view.pager.Move(16);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.Shown()[0], ControlPointAddress(kInput, kLevel, 16));

  // A refused request leaves nothing to wait for.
  gateway.keyedResult = -1;
  // The update to 16 was never answered either, so time must pass once more before the one to 24
  // may run and meet the refusal.
  nowMicros += 2000000;
  view.pager.Move(24);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.GetUpdateSerial(), -1);
  // The clock has not moved since the refused request, so this page can appear only if the refusal
  // ended the wait.
  view.pager.Move(32);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.Shown()[0], ControlPointAddress(kInput, kLevel, 32));
}

TEST_F(OrvPageViewTest, PagingKeysPageThePrimaryPager) {
  gateway.SetKnownValue(kConfigAddress, InputsConfig(12));
  InputsView view(gateway, 8);
  Open(view);
  QWidget target;
  view.InstallPagingKeyFilter(&target);
  struct Row {
    int key;
    // The directions the primary pager was asked for. F8 pages forward and F7 back; F5 is a paging
    // key too but leaves the primary pager alone.
    std::vector<bool> pages;
  };
  const Row rows[] = {{Qt::Key_F8, {true}}, {Qt::Key_F7, {false}}, {Qt::Key_F5, {}}, {Qt::Key_A, {}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    view.pager.pages.clear();
    QKeyEvent press(QEvent::KeyPress, row.key, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
    EXPECT_EQ(view.pager.pages, row.pages);
  }
  // A key set to "unknown" never matches.
  view.SetPagingKeys(Qt::Key_unknown, Qt::Key_F8, Qt::Key_F5, Qt::Key_F6);
  view.pager.pages.clear();
  QKeyEvent unknown(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &unknown);
  EXPECT_TRUE(view.pager.pages.empty());
}

TEST_F(OrvPageViewTest, OwnPagerPagesTheStripsAndRestoresItsFirstCellAfterTheConfiguration) {
  gateway.SetKnownValue(kConfigAddress, InputsConfig(40));
  InputsView view(gateway, 8, true, true);
  MessageRef state = GetMessageFromPool(0);
  MessageRef hpager = GetMessageFromPool(0);
  // The pager has no cells yet when this is restored. The 16 must be kept until the configuration
  // supplies forty inputs, and not be clamped to an empty range.
  ASSERT_EQ(hpager->AppendInt32("firstcell", 16), 0);
  ASSERT_EQ(hpager->AppendInt32("visiblecells", 8), 0);
  ASSERT_EQ(state->AppendMessage("hpager", hpager), 0);
  view.RestoreState(*state);
  Open(view);
  QCoreApplication::processEvents();
  ASSERT_NE(view.GetPagerWidget(false), nullptr);
  EXPECT_EQ(view.GetPrimaryFirstVisibleIndex(), 16);
  EXPECT_EQ(view.Shown().front(), ControlPointAddress(kInput, kLevel, 16));
  EXPECT_EQ(view.Shown().size(), 8u);

  for (int i = 0; i < 5 && view.GetUpdateSerial() >= 0; ++i) Answer(view);  // the pager's own updates too
  // Attached once the updates have settled, so the restored position does not count as a change by
  // the user.
  QSignalSpy user(&view, &OrvPageView::UserChangedFirstPrimaryVisibleIndex);
  QWidget target;
  view.InstallPagingKeyFilter(&target);
  QKeyEvent forward(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &forward);
  QCoreApplication::processEvents();
  // One page forward from 16 with eight visible cells gives 24.
  EXPECT_EQ(view.GetPrimaryFirstVisibleIndex(), 24);
  EXPECT_EQ(view.Shown().front(), ControlPointAddress(kInput, kLevel, 24));
  EXPECT_EQ(user.count(), 1);
}

TEST_F(OrvPageViewTest, PagerButtonsResizeAndPageTheWindow) {
  gateway.SetKnownValue(kConfigAddress, InputsConfig(12));
  InputsView view(gateway, 8, true, true);
  MessageRef state = GetMessageFromPool(0);
  MessageRef hpager = GetMessageFromPool(0);
  ASSERT_EQ(hpager->AppendInt32("firstcell", 0), 0);
  ASSERT_EQ(hpager->AppendInt32("visiblecells", 8), 0);
  ASSERT_EQ(state->AppendMessage("hpager", hpager), 0);
  view.RestoreState(*state);
  Open(view);
  QCoreApplication::processEvents();
  OrvPagerWidget* pager = view.GetPagerWidget(false);
  ASSERT_NE(pager, nullptr);
  // Buttons are found by object name inside the pager's frame, so the names are part of what the
  // test depends on.
  const auto button = [&](const char* name) { return view.GetPagerFrame(false)->findChild<QToolButton*>(name); };
  for (const char* name : {"pagerRemove", "pagerAdd", "pagerBack", "pagerForward"}) ASSERT_NE(button(name), nullptr) << name;

  struct Step {
    const char* name;
    const char* click;
    int32_t first;
    uint32_t visible;
  };
  const Step steps[] = {
      {"forward pages by the window", "pagerForward", 8, 8},
      {"back returns to the start", "pagerBack", 0, 8},
      {"plus widens the window", "pagerAdd", 0, 9},
      {"minus narrows it again", "pagerRemove", 0, 8},
  };
  // The steps build on one another: the second starts from the cell the first reached. They check
  // the pager itself, which follows a click at once even though no keyed request is answered here.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    button(step.click)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(pager->GetFirstVisibleCellIndex(), step.first);
    EXPECT_EQ(pager->GetNumVisibleCells(), step.visible);
  }

  // All twelve visible: nothing to page, nothing to add.
  for (int i = 0; i < 4; ++i) button("pagerAdd")->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(pager->GetNumVisibleCells(), 12u);
  EXPECT_FALSE(button("pagerAdd")->isEnabled());
  EXPECT_FALSE(button("pagerForward")->isEnabled());
  EXPECT_FALSE(button("pagerBack")->isEnabled());
  EXPECT_TRUE(button("pagerRemove")->isEnabled());
}

TEST_F(OrvPageViewTest, SecondaryCellsCopyOneAuxOfEveryInput) {
  ConfigRef config(NewObject<Config>());
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kInput), IndexRangeSet(IndexRange(0, 2))), 0);
  // Auxes start at 4 so that cell positions 0 and 1 differ from the aux numbers 4 and 5, which
  // exposes a mix-up of the two.
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kAux), IndexRangeSet(IndexRange(4, 5))), 0);
  gateway.SetKnownValue(kConfigAddress, ControlPointValue(config));
  for (int16_t input = 0; input < 3; ++input) {
    // Aux 5 holds 10, 20 and 30 for inputs 0, 1 and 2. Distinct values show whether one lands on
    // the wrong input.
    gateway.SetKnownValue(ControlPointAddress(kInput, kLevel, input, 5), ControlPointValue(float(10 * (input + 1))));
  }
  MatrixView view(gateway);
  view.show();
  ASSERT_EQ(view.GetNumStrips(), 3u);
  ASSERT_EQ(view.Cell(0, 1)->GetSubscribedAddress(), ControlPointAddress(kInput, kLevel, 0, 5));

  MessageRef archive = GetMessageFromPool(0);
  // The second argument is the cell position, so 1 saves aux 5 for the three inputs.
  ASSERT_EQ(view.SaveSecondaryCells(*archive, 1), 0);
  // The first strip shows its own channel again.
  EXPECT_EQ(view.Cell(0, 1)->GetSubscribedAddress(), ControlPointAddress(kInput, kLevel, 0, 5));
  EXPECT_EQ(view.Cell(0, 0)->GetSubscribedAddress(), ControlPointAddress(kInput, kLevel, 0, 4));

  // Pasted onto aux 4: each input's saved value lands on its own (Input, Level, n, 4).
  gateway.calls.clear();
  EXPECT_EQ(view.RestoreSecondaryCells(*archive, 0), 0);
  std::vector<ControlPointAddress> written;
  std::vector<float> values;
  for (const testkit::GatewayCall& call : gateway.CallsOf("Set")) {
    written.insert(written.end(), call.addresses.begin(), call.addresses.end());
    // The fallback of -1 lies outside the values used, so a write that is no float fails the
    // comparison below.
    for (const ControlPointValue& v : call.values) values.push_back(v.GetFloat(-1.0f));
  }
  EXPECT_EQ(written, (std::vector<ControlPointAddress>{ControlPointAddress(kInput, kLevel, 0, 4),
                                                       ControlPointAddress(kInput, kLevel, 1, 4),
                                                       ControlPointAddress(kInput, kLevel, 2, 4)}));
  ASSERT_EQ(values.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(values[i], 10.0f * float(i + 1), 0.001f);
  EXPECT_EQ(view.Cell(0, 0)->GetSubscribedAddress(), ControlPointAddress(kInput, kLevel, 0, 4));
}

TEST_F(OrvPageViewTest, StateKeepsUserMapsAndPagers) {
  gateway.SetKnownValue(kConfigAddress, InputsConfig(6));
  InputsView view(gateway, 8);
  Open(view);
  Answer(view);
  view.PopupMenuResultChosen((-1 + 128) << 8, 0, 2);
  // Set directly and not through Move, so no update follows; SaveState must fetch the number from
  // the pager.
  view.pager.first = 3;
  MessageRef state = GetMessageFromPool(0);
  ASSERT_EQ(view.SaveState(*state), 0);
  MessageRef hpager;
  ASSERT_EQ(state->ReadMessage("hpager", 0, hpager), 0);
  // This view has no secondary pager, so nothing may be stored under the second name.
  EXPECT_EQ(state->ReadMessage("vpager", 0, hpager), -1);

  InputsView copy(gateway, 8);
  // Both the map and the pager position arrive before the copy has a configuration. Its list is
  // built on show() and must come out in the saved order, with inputs 0 and 2 exchanged.
  copy.RestoreState(*state);
  EXPECT_TRUE(copy.pager.restored);
  EXPECT_EQ(copy.pager.first, 3);
  copy.show();
  EXPECT_EQ(copy.List(), (std::vector<int32_t>{2, 1, 0, 3, 4, 5}));
}

}  // namespace
}  // namespace msgkit
