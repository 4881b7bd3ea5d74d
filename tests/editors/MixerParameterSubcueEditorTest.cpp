// MixerParameterSubcueEditorTest.cpp — the mixer-settings editor offscreen: display modes, recapture, deck splits, adjust, menus, drops, state.
#include "editors/MixerParameterSubcueEditor.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "db/OrvDBObject.h"
#include "editors/EditorTestSupport.h"
#include "editors/OrvTemplateNumericRange.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/OrvPopupMenu.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/FilterCPsDialog.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;

// The editors' gateway that also keeps each keyed request's addresses and cancellations,
// and can refuse requests.
class MixerValueGateway : public edtest::EditorValueGateway {
 public:
  // Filled in step with the accepted requests, so requestedSets.at(0) belongs to the first key in
  // keyedRequests. Holding references lets a test inspect a set after the editor's call has
  // returned.
  std::vector<ControlPointAddressSetRef> requestedSets;
  std::vector<std::string> cancelled;
  int32_t requestResult = 0;

  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses, int32_t flags,
                                           IControlPointValueSubscriber* subscriber) override {
    // A refused request returns before anything is recorded, so neither requestedSets nor the base
    // class learns of it, and the editor gets the error code straight back.
    if (requestResult != 0) return requestResult;
    requestedSets.push_back(addresses);
    return EditorValueGateway::RequestKeyedValues(key, addresses, flags, subscriber);
  }
  // Only notes the key and reports success. The base class is not told, so whatever it recorded
  // about the request stays as it was.
  [[nodiscard]] int32_t CancelKeyedValues(const String& key, IControlPointValueSubscriber*) override {
    cancelled.emplace_back(key.Cstr(), key.Length());
    return 0;
  }
};

// One stored entry as a test writes it. The defaults let a brace list stop after the value, giving
// an enabled entry without wait. The address text is not owned and must outlive the DataMessage()
// call that parses it.
struct EntrySpec {
  const char* addresses;
  ControlPointValue value;  // unset: no value
  uint32_t wait = 0;
  bool enabled = true;
};

// Walks the set from its start and compares whole addresses, so a wait or fade address does not
// match the plain level address it is built on. A set that gives no iterator counts as not
// containing the address.
bool HasAddress(const IControlPointAddressSet& set, const ControlPointAddress& wanted) {
  AddressIteratorRef it;
  if (set.GetIterator(it) != 0) return false;
  while (const ControlPointAddress* a = it->GetNextAddress()) {
    if (*a == wanted) return true;
  }
  return false;
}

class MixerParameterSubcueEditorTest : public ::testing::Test {
 protected:
  // Qt needs the application object before any widget is built, and the translator is registered
  // before the editor that shows address texts. Subcue ID 7 is what gives the request keys their
  // ending, as in "b7", "r7" and "d7".
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    SetAddressProtocolTranslator(&translator_);
    editor_ = std::make_unique<MixerParameterSubcueEditor>(&gateway_, nullptr);
    editor_->SetSubcueID(7);
  }
  void TearDown() override {
    // The editor goes first, while the gateway and translator it works with still exist. Message
    // boxes left open as top-level widgets are then deleted so that WarningBox() in a later test
    // cannot find them, and the translator pointer is cleared last.
    editor_.reset();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<OrvMessageBox*>(w) != nullptr) delete w;
    }
    SetAddressProtocolTranslator(nullptr);
  }

  // Typed in display order, stored names first.
  static IndexedBlockAddressSet Set(const char* text) {
    // Failures here are reported with EXPECT because the ASSERT macros return without a value and
    // so cannot be used in a helper that returns one.
    IndexedBlockAddressSet typed;
    EXPECT_EQ(typed.SetFromString(String(text), true), 0);
    IndexedBlockAddressSet set;
    EXPECT_EQ(typed.GetNamesFirst(set), 0);
    return set;
  }
  // Builds subcue data the way it is stored: one entry per spec, saved to a message. Load() feeds
  // it to the fixture's editor, and tests pass it directly to a second editor.
  static Message DataMessage(const std::vector<EntrySpec>& entries) {
    MixerParameterSubcueData data;
    for (const EntrySpec& e : entries) {
      MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
      EXPECT_EQ(entry->SetAddresses(Set(e.addresses)), 0);
      entry->GetTarget().value = e.value;
      // An unset value also clears hasValue, which makes the row one that NewSubcueCreated() will
      // ask the mixer about.
      entry->GetTarget().hasValue = e.value.GetType() != kValueTypeUnset;
      entry->GetTarget().wait = e.wait;
      entry->GetTarget().enabled = e.enabled;
      EXPECT_EQ(data.GetEntries().AppendItem(entry), 0);
    }
    Message m;
    EXPECT_EQ(data.SaveToMessage(m), 0);
    m.what = kSubcueKindMixerSettings;
    return m;
  }
  // A failed ASSERT leaves only this helper; the calling test goes on with whatever the editor
  // then holds.
  void Load(const std::vector<EntrySpec>& entries) { ASSERT_EQ(editor_->SetSubcueData(DataMessage(entries)), 0); }
  // Calls the editor's subscriber method directly, as an update of System Config would. A
  // default-made configuration is enough for the tests that use rows without wildcards.
  void DeliverConfiguration() {
    ConfigRef configuration(NewObject<Config>());
    editor_->ControlPointValueUpdated(ControlPointAddress{kSystem, kConfig}, ControlPointValue(configuration));
  }
  // The rows' address texts, sorted (the list sorts by its own column).
  std::vector<std::string> RowTexts() const {
    std::vector<std::string> out;
    for (AddressSetItem* row : editor_->GetRows()) {
      out.push_back(row->text(int(AddressSetColumn::kControlPoints)).toStdString());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The row showing `addresses`.
  AddressSetItem* Row(const char* addresses) const {
    // The text must match exactly, so the name has to suit the display mode: "Input 1 Level" is
    // not found while the row reads "Input 1-2 Level".
    for (AddressSetItem* row : editor_->GetRows()) {
      if (row->text(int(AddressSetColumn::kControlPoints)) == QLatin1String(addresses)) return row;
    }
    // A missing row fails the test but still yields the first row, so callers can dereference the
    // result. The list must therefore hold at least one row.
    ADD_FAILURE() << "no row " << addresses;
    return editor_->GetRows().at(0);
  }
  int Position(const char* addresses) const {
    return editor_->GetListWidget()->indexOfTopLevelItem(Row(addresses));
  }
  void Select(std::initializer_list<const char*> rows) {
    editor_->GetListWidget()->clearSelection();
    for (const char* r : rows) Row(r)->setSelected(true);
    // Brings the button states in line with the new selection before the test reads them.
    editor_->UpdateButtons();
  }
  // The answer `key` with `addresses` and one value each.
  void Reply(const std::string& key, const std::vector<ControlPointAddress>& addresses,
             const std::vector<ControlPointValue>& values) {
    // Addresses and values belong together by position, so both lists need the same length and
    // order. An address left out of the lists is one the mixer gave no answer for.
    Ref<ListAddressSet> a(NewObject<ListAddressSet>());
    Ref<ListValueSet> v(NewObject<ListValueSet>());
    for (const ControlPointAddress& x : addresses) ASSERT_EQ(a->GetAddresses().AppendItem(x), 0);
    for (const ControlPointValue& x : values) ASSERT_EQ(v->GetValues().AppendItem(x), 0);
    gateway_.DeliverKeyed(key, ControlPointAddressSetRef(a), ControlPointValueSetRef(v));
  }
  static OrvMessageBox* WarningBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<OrvMessageBox*>(w);
      // Visibility is part of the test because a box that has been answered may still be among the
      // top-level widgets when the next one opens.
      if (box != nullptr && box->objectName() == QLatin1String("DisplayModeWarning") && box->isVisible()) return box;
    }
    return nullptr;
  }
  // Setting the index and reporting the user's choice are separate steps, and a test that wants
  // only the index leaves out the second. The mode constants serve as combo indexes.
  void ChooseDisplayMode(int mode) {
    editor_->GetDisplayModeCombo()->setCurrentIndex(mode);
    editor_->UserChangedDisplayMode();
  }

  // Members are destroyed in reverse order, so the editor goes before the gateway whose address it
  // was given, even if TearDown() did not reset it.
  Zeb9AddressProtocolTranslator translator_;
  MixerValueGateway gateway_;
  std::unique_ptr<MixerParameterSubcueEditor> editor_;
};

// Indexes in an address start at 0 while texts count from 1: index 0 is shown as "Input 1" and
// index 1 as "Input 2".
const ControlPointAddress kInput1Level{kInput, kLevel, 0};
const ControlPointAddress kInput2Level{kInput, kLevel, 1};

TEST_F(MixerParameterSubcueEditorTest, FreshEditorIsSemicompactAndRecapturesOnlyWithConfigurationAndRows) {
  EXPECT_EQ(editor_->GetDisplayModeCombo()->currentText(), QStringLiteral("Semicompact"));
  EXPECT_EQ(editor_->GetDisplayModeInEffect(), kMixerDisplaySemicompact);
  EXPECT_EQ(editor_->GetListWidget()->topLevelItemCount(), 0);
  EXPECT_TRUE(editor_->GetCancelButton()->isHidden());
  EXPECT_FALSE(editor_->GetRecaptureAllButton()->isEnabled());
  EXPECT_FALSE(editor_->GetResolveButton()->isEnabled());
  EXPECT_EQ(editor_->GetSubcueType(), 0);
  // The editor accepts its own data code and also 0, the code that GetSubcueData() writes.
  EXPECT_TRUE(editor_->MatchesTypeCode(kMixerParameterSubcueDataTypeCode));
  EXPECT_TRUE(editor_->MatchesTypeCode(0));
  EXPECT_STREQ(editor_->GetItemTypeName(true).Cstr(), "Mixer Parameters");
  // Subscribed to System Config on its own gateway.
  ASSERT_FALSE(gateway_.CallsOf("Subscribe").empty());
  EXPECT_EQ(gateway_.CallsOf("Subscribe")[0].addresses.at(0), (ControlPointAddress{kSystem, kConfig}));

  // Recapturing everything needs both a row and a configuration. The row is added first, so the
  // button's change after DeliverConfiguration() can only come from the configuration. Recapturing
  // the selection needs a selected row as well.
  editor_->AddNewItem();
  EXPECT_FALSE(editor_->GetRecaptureAllButton()->isEnabled());  // no configuration yet
  DeliverConfiguration();
  EXPECT_TRUE(editor_->GetRecaptureAllButton()->isEnabled());
  EXPECT_FALSE(editor_->GetRecaptureSelectedButton()->isEnabled());
  editor_->GetRows().at(0)->setSelected(true);
  EXPECT_TRUE(editor_->GetRecaptureSelectedButton()->isEnabled());
}

TEST_F(MixerParameterSubcueEditorTest, DisplayModesShowOneRowPerEntryBlockOrAddress) {
  // The first entry holds two blocks, 1-2 and 5, with three addresses in all. With the one output
  // this gives 2 rows by entry, 3 by block and 4 by address.
  Load({{"Input 1-2,5 Level", ControlPointValue(0.5f)}, {"Output 3 Level", ControlPointValue(0.25f)}});
  const struct {
    int mode;
    std::vector<std::string> rows;
  } cases[] = {
      {kMixerDisplayCompact, {"Input 1-2,5 Level", "Output 3 Level"}},
      {kMixerDisplaySemicompact, {"Input 1-2 Level", "Input 5 Level", "Output 3 Level"}},
      {kMixerDisplayExpanded, {"Input 1 Level", "Input 2 Level", "Input 5 Level", "Output 3 Level"}},
      {kMixerDisplayCompact, {"Input 1-2,5 Level", "Output 3 Level"}},  // merged back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ChooseDisplayMode(c.mode);
    EXPECT_EQ(RowTexts(), c.rows);
    EXPECT_EQ(editor_->GetDisplayModeInEffect(), c.mode);
  }
  // Whatever the mode, the stored data is the same.
  Message out;
  // The mode in effect is Compact again by now. The four addresses counted below are inputs 1, 2
  // and 5 and output 3.
  ASSERT_EQ(editor_->GetSubcueData(out), 0);
  EXPECT_EQ(out.what, 0u);
  MixerParameterSubcueData stored;
  ASSERT_EQ(stored.SetFromMessage(out), 0);
  EXPECT_EQ(stored.GetNumAddresses(), 4u);
}

TEST_F(MixerParameterSubcueEditorTest, ExpandedWithMoreThanAThousandAddressesAsksFirst) {
  // Only the index is set, not the user's choice, so no question is raised. Loading 1001 addresses
  // then falls back to semicompact rows on its own, while the combo still reads Expanded.
  editor_->GetDisplayModeCombo()->setCurrentIndex(kMixerDisplayExpanded);
  Load({{"Input 1-1001 Level", ControlPointValue(0.5f)}});
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Input 1-1001 Level"}));  // shown semicompact
  EXPECT_EQ(editor_->GetDisplayModeInEffect(), kMixerDisplaySemicompact);
  EXPECT_EQ(editor_->GetDisplayModeCombo()->currentIndex(), kMixerDisplayExpanded);

  ChooseDisplayMode(kMixerDisplayExpanded);
  OrvMessageBox* box = WarningBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Display Mode Warning"));
  EXPECT_EQ(box->text(), QStringLiteral("This Subcue contains 1001 control points.\nDisplaying them all separately may "
                                        "be painfully slow.\nAre you sure you wish to view this subcue in Expanded Mode?"));
  ASSERT_NE(box->button(QMessageBox::No), nullptr);
  // Answering No moves the combo back to the mode that is really shown, and the list keeps its
  // single row.
  box->button(QMessageBox::No)->click();
  EXPECT_EQ(editor_->GetDisplayModeCombo()->currentIndex(), kMixerDisplaySemicompact);
  EXPECT_EQ(editor_->GetListWidget()->topLevelItemCount(), 1);

  ChooseDisplayMode(kMixerDisplayExpanded);
  box = WarningBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(QMessageBox::Yes, 0x4000);
  // Only after Yes are the rows built, one for each of the 1001 addresses.
  box->button(QMessageBox::Yes)->click();
  EXPECT_EQ(editor_->GetListWidget()->topLevelItemCount(), 1001);
  EXPECT_EQ(editor_->GetDisplayModeInEffect(), kMixerDisplayExpanded);
}

// Follows one recapture from request to reply, then a reply without news, then a cancelled
// request. The reply may change values and times and may split a row, and DataChanged must come
// once for the whole reply, not once per address.
TEST_F(MixerParameterSubcueEditorTest, RecaptureAsksOnceWithTimesAndMergesTheReply) {
  Load({{"Input 1-2 Level", ControlPointValue(0.5f)}});
  DeliverConfiguration();
  QSignalSpy changed(editor_.get(), &OrvSubcueEditor::DataChanged);
  editor_->RecaptureAll();
  ASSERT_EQ(gateway_.keyedRequests, (std::vector<std::string>{"b7"}));
  const IControlPointAddressSet& asked = *gateway_.requestedSets.at(0);
  EXPECT_TRUE(HasAddress(asked, kInput2Level));
  // Times are asked for along with the values. A wait or fade address is the level's own address
  // with kWaitTime or kFadeTime put in front.
  EXPECT_TRUE(HasAddress(asked, (ControlPointAddress{kWaitTime, kInput, kLevel, 0})));
  EXPECT_TRUE(HasAddress(asked, (ControlPointAddress{kFadeTime, kInput, kLevel, 1})));
  // Pending: one request at a time, cancel offered, adjusting off.
  EXPECT_STREQ(editor_->GetPendingKey().Cstr(), "b7");
  EXPECT_FALSE(editor_->GetCancelButton()->isHidden());
  EXPECT_TRUE(editor_->GetRecaptureAllButton()->isHidden());
  EXPECT_FALSE(editor_->GetAdjustRow()->isEnabled());
  // A second call while "b7" is pending must not send another request.
  editor_->RecaptureAll();
  EXPECT_EQ(gateway_.keyedRequests.size(), 1u);

  // The two levels differ, so the row "Input 1-2 Level" splits in two. The wait of 1500 is given
  // for index 1 alone, so input 2 takes it and input 1 stays at 0.
  Reply("b7", {kInput1Level, kInput2Level, ControlPointAddress{kWaitTime, kInput, kLevel, 1}},
        {ControlPointValue(0.5f), ControlPointValue(0.75f), ControlPointValue(int32_t(1500))});
  EXPECT_EQ(editor_->GetPendingKey().Length(), 0u);
  EXPECT_TRUE(editor_->GetCancelButton()->isHidden());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Input 1 Level", "Input 2 Level"}));
  EXPECT_EQ(Row("Input 2 Level")->GetTarget().value, ControlPointValue(0.75f));
  EXPECT_EQ(Row("Input 2 Level")->GetTarget().wait, 1500u);
  EXPECT_EQ(Row("Input 1 Level")->GetTarget().wait, 0u);

  // The same values again change nothing and say nothing.
  editor_->RecaptureAll();
  // Input 2 is not in this reply and input 1 already has 0.5, so there is nothing to report and
  // the count stays at 1.
  Reply("b7", {kInput1Level}, {ControlPointValue(0.5f)});
  EXPECT_EQ(changed.count(), 1);

  // Cancel withdraws the request.
  editor_->RecaptureAll();
  // The editor must withdraw the request under the key it was sent with and clear its own pending
  // key, so that a new recapture can start.
  editor_->CancelRecapture();
  EXPECT_EQ(gateway_.cancelled, (std::vector<std::string>{"b7"}));
  EXPECT_EQ(editor_->GetPendingKey().Length(), 0u);
}

TEST_F(MixerParameterSubcueEditorTest, NewSubcueAsksForRowsWithoutValueAndDropsThoseStillWithout) {
  // Input 1 has a value and must not be asked about. Of the two outputs without one, the reply
  // below answers only output 2, so output 3 is dropped.
  Load({{"Input 1 Level", ControlPointValue(0.5f)}, {"Output 2 Level", ControlPointValue()},
        {"Output 3 Level", ControlPointValue()}});
  DeliverConfiguration();
  editor_->NewSubcueCreated();
  // The request for a new subcue has its own prefix "r", which sets it apart from a recapture
  // under "b".
  ASSERT_EQ(gateway_.keyedRequests, (std::vector<std::string>{"r7"}));
  EXPECT_FALSE(HasAddress(*gateway_.requestedSets.at(0), kInput1Level));
  EXPECT_TRUE(HasAddress(*gateway_.requestedSets.at(0), (ControlPointAddress{kOutput, kLevel, 1})));
  Reply("r7", {ControlPointAddress{kOutput, kLevel, 1}}, {ControlPointValue(0.25f)});
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Input 1 Level", "Output 2 Level"}));
}

// Duplicating copies addresses and target, so the original and its copy cover the same channels
// and both are marked as duplicated. With nothing selected the call must not report a change,
// because a host would take DataChanged as an edit.
TEST_F(MixerParameterSubcueEditorTest, AddedAndDuplicatedRowsAreReportedAndMeetTheirOriginals) {
  Load({{"Input 1-2 Level", ControlPointValue(0.5f), 1500}});
  QSignalSpy changed(editor_.get(), &OrvSubcueEditor::DataChanged);
  editor_->DuplicateSelectedItems();  // nothing selected
  EXPECT_EQ(changed.count(), 0);
  Select({"Input 1-2 Level"});
  editor_->DuplicateSelectedItems();
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(editor_->GetRows().size(), 2u);
  // The wait of 1500 has to be on both rows, which shows that the copy takes the times over and
  // does not start from defaults.
  for (AddressSetItem* row : editor_->GetRows()) {
    EXPECT_EQ(row->GetTarget().wait, 1500u);
    EXPECT_TRUE(row->IsDuplicated());
  }
  EXPECT_TRUE(editor_->GetResolveButton()->isEnabled());
  editor_->AddNewItem();
  EXPECT_EQ(changed.count(), 2);
  ASSERT_EQ(editor_->GetRows().size(), 3u);
  EXPECT_EQ(RowTexts().front(), "");  // no addresses yet
}

// Without a configuration the editor cannot tell which inputs "*" stands for. No request goes out
// and no key is left pending, since a key without a request would never be cleared by a reply.
TEST_F(MixerParameterSubcueEditorTest, WildcardRowsAskForNothingWithoutAConfiguration) {
  Load({{"Input * Level", ControlPointValue()}});
  editor_->NewSubcueCreated();
  EXPECT_TRUE(gateway_.keyedRequests.empty());
  EXPECT_EQ(editor_->GetPendingKey().Length(), 0u);
}

TEST_F(MixerParameterSubcueEditorTest, RepliesForAnotherSubcueOrAfterNewDataOnlyEndThePendingState) {
  Load({{"Input 1 Level", ControlPointValue(0.5f)}});
  DeliverConfiguration();
  QSignalSpy changed(editor_.get(), &OrvSubcueEditor::DataChanged);
  editor_->RecaptureAll();
  // The editor's own key is "b7". A reply under "b8" ends the wait, but its 0.9 must not reach the
  // row, which keeps 0.5.
  Reply("b8", {kInput1Level}, {ControlPointValue(0.9f)});
  EXPECT_EQ(editor_->GetPendingKey().Length(), 0u);
  EXPECT_EQ(Row("Input 1 Level")->GetTarget().value, ControlPointValue(0.5f));

  editor_->RecaptureAll();
  // Loading data withdraws the pending request, because its answer was meant for the rows being
  // replaced. The late reply below must therefore leave the new row at 0.5 and raise no
  // DataChanged.
  Load({{"Input 1 Level", ControlPointValue(0.5f)}});  // the host loads the subcue again
  EXPECT_EQ(gateway_.cancelled, (std::vector<std::string>{"b7"}));
  Reply("b7", {kInput1Level}, {ControlPointValue(0.9f)});  // late: the request was withdrawn
  EXPECT_EQ(Row("Input 1 Level")->GetTarget().value, ControlPointValue(0.5f));
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(MixerParameterSubcueEditorTest, RefusedRequestsAreLoggedAndLeaveNothingPending) {
  Load({{"Input 1 Level", ControlPointValue(0.5f)}});
  DeliverConfiguration();
  // From here on the gateway answers each request with -1 and records nothing.
  gateway_.requestResult = -1;
  testkit::LogCapture log;
  editor_->RecaptureAll();
  EXPECT_EQ(editor_->GetPendingKey().Length(), 0u);
  ListAddressSet a;
  ASSERT_EQ(a.GetAddresses().AppendItem(kInput2Level), 0);
  ListValueSet v;
  // The dropped address comes without a value, which forces the editor to ask for it and so to
  // meet the refusal.
  ASSERT_EQ(v.GetValues().AppendItem(ControlPointValue()), 0);
  const MessageRef table = CreateAddressValueMessage(kSubscriberValueTableTypeCode, &a, &v);
  std::unique_ptr<QMimeData> mime(NewDragMimeData(1, "cp", *table, QStringLiteral("cp")));
  // The drop still reports success although its request was refused; the failure shows only in the
  // log. The pending key must stay empty, or further recaptures and drops would be blocked.
  EXPECT_EQ(editor_->HandleMimeData(mime.get(), true), 0);
  EXPECT_EQ(editor_->GetPendingKey().Length(), 0u);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Couldn't request mixer values for recapture!",
                                                 "Couldn't request mixer values for drop!"}));
}

TEST_F(MixerParameterSubcueEditorTest, RecapturedDeckDataSplitsIntoDeckSubcues) {
  // The deck row covers two decks, 2 and 3, so the reply carries two deck messages. Each is to
  // become a subcue of its own, apart from the level that stays mixer data.
  Load({{"Input 1 Level", ControlPointValue(0.5f)}, {"Reelix Channel Deck 1 2-3", ControlPointValue()}});
  DeliverConfiguration();
  QSignalSpy split(editor_.get(), &OrvSubcueEditor::SplitSubcue);
  editor_->RecaptureAll();
  MessageRef deck = ObtainMessageFromPool(kReelixDeckDataTypeCode);
  ASSERT_EQ(deck->AppendString("name", String("deck")), 0);
  // Indexes 0 and 1 are shown as deck (1,2), and 0 and 2 as (1,3); the tags further down spell out
  // the same pairs.
  const ControlPointAddress deck12{kReelix, kChannel, kDeck, 0, 1};
  const ControlPointAddress deck13{kReelix, kChannel, kDeck, 0, 2};
  Reply("b7", {kInput1Level, deck12, deck13},
        {ControlPointValue(0.6f), ControlPointValue(deck), ControlPointValue(deck)});
  ASSERT_EQ(split.count(), 1);
  // The signal carries two queues that run in parallel: item i of the tags belongs to item i of
  // the data. Item 0 is the remaining mixer data with an empty tag.
  const auto datas = split.at(0).at(0).value<Queue<MessageRef>>();
  const auto tags = split.at(0).at(1).value<Queue<String>>();
  ASSERT_EQ(datas.GetNumItems(), 3u);
  ASSERT_EQ(tags.GetNumItems(), 3u);
  EXPECT_EQ(datas[0]->what, 0u);  // the rest of the mixer data first
  EXPECT_STREQ(tags[0].Cstr(), "");
  MixerParameterSubcueData rest;
  ASSERT_EQ(rest.SetFromMessage(*datas[0]), 0);
  EXPECT_EQ(rest.GetNumAddresses(), 1u);
  const char* wantedTags[] = {" (1,2)", " (1,3)"};
  // Starts at 1 because item 0 is not a deck, so the tag wanted for item i stands at i - 1.
  for (uint32_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(datas[i]->what, 3u);
    EXPECT_STREQ(tags[i].Cstr(), wantedTags[i - 1]);
    const MessageRef plain = edtest::InflateZlibField(*datas[i]);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->what, 3u);
    String name;
    EXPECT_EQ(plain->ReadString("name", 0, name), 0);
    const void* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(datas[i]->LocateItemData("_zlib", kRawTypeCode, 0, bytes, &size), 0);
    // The packed bytes start with 4 of tag and 4 of size, so the zlib stream begins at byte 8 and
    // its second header byte is byte 9. The size has to be above 9 before that byte may be read.
    ASSERT_GT(size, 9u);
    EXPECT_EQ(static_cast<const uint8_t*>(bytes)[9], 0xDA);  // zlib header of level 9
  }
  // The host rewrites the subcues; the rows stay until their data comes back.
  EXPECT_EQ(editor_->GetListWidget()->topLevelItemCount(), 2);
}

// The shift applies to selected rows whose address contains the chosen name. "Input 5" moves by 2
// to "Input 7", "Input *" has no number to move, and "Output 5" stays because the name chosen is
// Input.
TEST_F(MixerParameterSubcueEditorTest, AdjustShiftsTheIndexAfterTheChosenName) {
  ChooseDisplayMode(kMixerDisplayCompact);
  Load({{"Input 5 Level", ControlPointValue(0.5f)}, {"Input * Level", ControlPointValue(0.5f)},
        {"Output 5 Level", ControlPointValue(0.5f)}});
  Select({"Input 5 Level", "Input * Level", "Output 5 Level"});
  // A shift of 0 would do nothing, so the button stays off until the slider moves.
  EXPECT_FALSE(editor_->GetAdjustButton()->isEnabled());  // by 0
  editor_->GetAdjustRange()->GetSlider()->setValue(2);
  EXPECT_TRUE(editor_->GetAdjustButton()->isEnabled());
  OrvComboBox* names = editor_->GetComponentCombo();
  // Three rows are selected but two of them share the name Input, so the combo lists just two
  // names.
  ASSERT_EQ(names->count(), 2);
  EXPECT_EQ(names->itemText(0), QStringLiteral("Input"));
  EXPECT_EQ(names->itemText(1), QStringLiteral("Output"));
  names->setCurrentIndex(0);
  editor_->DoBatchProcess();
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Input * Level", "Input 7 Level", "Output 5 Level"}));
  // Read-only: nothing moves.
  editor_->SetReadOnly(true);
  editor_->DoBatchProcess();
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Input * Level", "Input 7 Level", "Output 5 Level"}));
}

TEST_F(MixerParameterSubcueEditorTest, ResolveDuplicatesNeedsADuplicatedSelectedRowAndKeepsItsValues) {
  ChooseDisplayMode(kMixerDisplayCompact);
  // Input 2 is covered by the first two rows, so both are marked, while Output 1 overlaps nothing.
  // Marked rows get a coloured background.
  Load({{"Input 1-2 Level", ControlPointValue(0.5f)}, {"Input 2 Level", ControlPointValue(0.75f)},
        {"Output 1 Level", ControlPointValue(0.25f)}});
  EXPECT_TRUE(Row("Input 1-2 Level")->IsDuplicated());
  EXPECT_TRUE(Row("Input 2 Level")->IsDuplicated());
  EXPECT_FALSE(Row("Output 1 Level")->IsDuplicated());
  EXPECT_EQ(Row("Input 2 Level")->background(int(AddressSetColumn::kValue)).color(), QColor(255, 200, 200));
  Select({"Output 1 Level"});
  EXPECT_FALSE(editor_->GetResolveButton()->isEnabled());
  Select({"Input 1-2 Level"});
  EXPECT_TRUE(editor_->GetResolveButton()->isEnabled());
  // The selected row wins: the overlapping "Input 2" row goes with its 0.75, and "Input 1-2" keeps
  // its own 0.5, free of mark and colour.
  editor_->ResolveDuplicates();
  ASSERT_EQ(RowTexts(), (std::vector<std::string>{"Input 1-2 Level", "Output 1 Level"}));
  EXPECT_EQ(Row("Input 1-2 Level")->GetTarget().value, ControlPointValue(0.5f));
  EXPECT_FALSE(Row("Input 1-2 Level")->IsDuplicated());
  EXPECT_NE(Row("Input 1-2 Level")->background(int(AddressSetColumn::kValue)).color(), QColor(255, 200, 200));

  // Disabling one of two overlapping rows clears both marks and their colour.
  Load({{"Input 1-2 Level", ControlPointValue(0.5f)}, {"Input 2 Level", ControlPointValue(0.75f)}});
  ASSERT_TRUE(Row("Input 2 Level")->IsDuplicated());
  // The selection is cleared next because a menu choice applies to the clicked row and to the
  // selected ones. Here only the row at this position may be disabled.
  const int position = Position("Input 2 Level");
  editor_->GetListWidget()->clearSelection();
  editor_->ChooseMenuItem(int(AddressSetColumn::kEnabled), position, 0);
  EXPECT_FALSE(Row("Input 1-2 Level")->IsDuplicated());
  EXPECT_NE(Row("Input 1-2 Level")->background(int(AddressSetColumn::kValue)).color(), QColor(255, 200, 200));
}

// Two windows on one subcue: the data an edit stores comes to the other window, which lists
// it in its stored order. Packing sorts by target (a level's value and its fade), yet both
// must list the channels alike, so that the same place edits the same channel in either.
TEST_F(MixerParameterSubcueEditorTest, StoredEditKeepsTheRowOrderForEveryWindow) {
  std::vector<EntrySpec> levels;
  std::vector<std::string> channels;
  for (int n = 1; n <= 8; ++n) {
    channels.push_back("Input " + std::to_string(n) + " Level");
    // Gives levels from 0.9 down to 0.2, so no two rows share a target and packing has to sort
    // eight different ones. The address pointer stays null until the texts are in their final
    // place.
    levels.push_back({nullptr, ControlPointValue(1.0f - 0.1f * float(n))});  // lower values further down
  }
  // The pointers are taken only after the last push_back, because a growing vector may move its
  // strings and leave earlier c_str() results dangling.
  for (size_t i = 0; i < levels.size(); ++i) levels[i].addresses = channels[i].c_str();
  Load(levels);
  const auto listed = [](const MixerParameterSubcueEditor& editor) {
    std::vector<std::string> out;
    for (AddressSetItem* row : editor.GetRows()) out.push_back(row->text(int(AddressSetColumn::kControlPoints)).toStdString());
    return out;
  };
  ASSERT_EQ(listed(*editor_), channels);
  MixerParameterSubcueEditor other(&gateway_, nullptr);
  other.SetSubcueID(7);
  // One edit: the window it is typed in, the window that receives the stored data, the column and
  // the typed text. The second edit runs in the opposite direction, so both windows act as source
  // and as receiver.
  struct Edit {
    const char* name;
    MixerParameterSubcueEditor* in;
    MixerParameterSubcueEditor* to;
    AddressSetColumn column;
    const char* typed;
  };
  const Edit edits[] = {
      {"FadeOfTheThirdRowHere", editor_.get(), &other, AddressSetColumn::kFade, "4"},
      {"WaitOfTheThirdRowThere", &other, editor_.get(), AddressSetColumn::kWait, "1"},
      {"ValueOfTheFirstRowHere", editor_.get(), &other, AddressSetColumn::kValue, "-20"},
  };
  ASSERT_EQ(other.SetSubcueData(DataMessage(levels)), 0);
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    // The value edit goes to the first row and both time edits to the third. The channel name is
    // checked first, so an order broken by the previous edit shows up before the next one lands.
    const int position = edit.column == AddressSetColumn::kValue ? 0 : 2;
    auto* row = dynamic_cast<AddressSetItem*>(edit.in->GetListWidget()->topLevelItem(position));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->text(int(AddressSetColumn::kControlPoints)).toStdString(), channels[size_t(position)]);
    EXPECT_TRUE(row->SetFromEditedText(int(edit.column), QString::fromLatin1(edit.typed)));
    Message stored;  // what the cue server keeps and hands to the other window
    ASSERT_EQ(edit.in->GetSubcueData(stored), 0);
    ASSERT_EQ(edit.to->SetSubcueData(stored), 0);
    EXPECT_EQ(listed(*edit.to), channels);
    EXPECT_EQ(listed(*edit.in), channels);
  }
  // Both edits of the third row landed on input 3.
  auto* third = dynamic_cast<AddressSetItem*>(editor_->GetListWidget()->topLevelItem(2));
  ASSERT_NE(third, nullptr);
  // The fade was typed in this window and the wait in the other, so both times on one row mean
  // that position 2 was the same channel in both windows.
  EXPECT_EQ(third->text(int(AddressSetColumn::kFade)), "4.00s");
  EXPECT_EQ(third->text(int(AddressSetColumn::kWait)), "1.00s");
}

TEST_F(MixerParameterSubcueEditorTest, TimeMenuTicksTheRowsTimeAndSetsEverySelectedRowThatHasOne) {
  ChooseDisplayMode(kMixerDisplayCompact);
  Load({{"Input 1 Level", ControlPointValue(0.5f), 1500}, {"Input 2 Level", ControlPointValue(0.5f), 3000},
        {"Reelix Channel Deck 1 1", ControlPointValue()}});
  AddressSetItem* first = Row("Input 1 Level");
  AddressSetItem* second = Row("Input 2 Level");
  AddressSetItem* deck = nullptr;
  for (AddressSetItem* row : editor_->GetRows()) {
    if (row != first && row != second) deck = row;
  }
  ASSERT_NE(deck, nullptr);
  // A deck row has no wait time, which the menu must respect: the row may be selected, but a time
  // choice has to pass it by.
  ASSERT_TRUE(first->HasWait());
  ASSERT_FALSE(deck->HasWait());
  const int position = editor_->GetListWidget()->indexOfTopLevelItem(first);
  const QModelIndex waitCell = editor_->GetListWidget()->model()->index(position, int(AddressSetColumn::kWait));
  editor_->ShowContextMenu(*first, waitCell);
  auto* menu = editor_->findChild<OrvPopupMenu*>(QStringLiteral("MixerRowMenu"));
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 22);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("0.0s"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("0.1s"));
  // The action IDs are the times in milliseconds, so 0.1 s has ID 100. ChooseMenuItem() takes such
  // an ID as the choice for a time column.
  EXPECT_EQ(menu->GetIdForAction(actions[1]), 100);
  EXPECT_EQ(actions[2]->text(), QStringLiteral("0.5s"));
  EXPECT_EQ(menu->GetIdForAction(actions[2]), 500);
  EXPECT_EQ(actions[21]->text(), QStringLiteral("10.0s"));
  // An entry is ticked exactly when its ID equals the clicked row's wait of 1500.
  for (QAction* a : actions) EXPECT_EQ(a->isChecked(), menu->GetIdForAction(a) == 1500) << a->text().toStdString();
  delete menu;

  editor_->GetListWidget()->clearSelection();
  // The clicked row, first, is deliberately left unselected. It must still get the new time,
  // together with the selected row that has a wait.
  second->setSelected(true);
  deck->setSelected(true);
  // Sets 100 ms on the clicked and the second row, shown as "0.10s". The deck keeps 0 although it
  // is selected.
  editor_->ChooseMenuItem(int(AddressSetColumn::kWait), position, 100);
  EXPECT_EQ(first->GetTarget().wait, 100u);
  EXPECT_EQ(second->GetTarget().wait, 100u);
  EXPECT_EQ(deck->GetTarget().wait, 0u);
  EXPECT_EQ(first->text(int(AddressSetColumn::kWait)), QStringLiteral("0.10s"));
  // Enable/Disable goes to the clicked and every selected row.
  editor_->ChooseMenuItem(int(AddressSetColumn::kEnabled), position, 0);
  EXPECT_FALSE(first->GetTarget().enabled);
  EXPECT_FALSE(second->GetTarget().enabled);
  EXPECT_FALSE(deck->GetTarget().enabled);
  // Only three rows exist, so position 9 must be ignored. In the next call -1 stands for no
  // choice, and the row must stay disabled.
  editor_->ChooseMenuItem(int(AddressSetColumn::kEnabled), 9, 1);  // no such row
  editor_->ChooseMenuItem(int(AddressSetColumn::kEnabled), position, -1);  // closed without a choice
  EXPECT_FALSE(first->GetTarget().enabled);
}

TEST_F(MixerParameterSubcueEditorTest, DroppedEntriesAppendAndDroppedControlPointsAskForTheirValues) {
  ChooseDisplayMode(kMixerDisplayCompact);
  DeliverConfiguration();
  Load({{"Input 1 Level", ControlPointValue(0.5f)}});
  MixerParameterSubcueEditor other(&gateway_, nullptr);
  // A second editor serves as the source of the drag, so the entry arrives as mime data, the way
  // it would from another window.
  ASSERT_EQ(other.SetSubcueData(DataMessage({{"Output 4 Level", ControlPointValue(0.25f)}})), 0);
  std::unique_ptr<QMimeData> entries(other.CreateMimeDataFromSelection(other.GetRows().at(0)));
  ASSERT_NE(entries, nullptr);
  EXPECT_TRUE(entries->text().startsWith(QStringLiteral("Output 4 Level")));
  // With false the call only asks whether the data would be accepted; with true it performs the
  // drop. Both give 0 when the data is usable.
  EXPECT_EQ(editor_->HandleMimeData(entries.get(), false), 0);
  EXPECT_EQ(RowTexts().size(), 1u);  // asking changes nothing
  EXPECT_EQ(editor_->HandleMimeData(entries.get(), true), 0);
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Input 1 Level", "Output 4 Level"}));

  // Control points: the carried value is taken, the rest is asked for under "d".
  ListAddressSet a;
  ASSERT_EQ(a.GetAddresses().AppendItem(kInput2Level), 0);
  ASSERT_EQ(a.GetAddresses().AppendItem(ControlPointAddress{kInput, kLevel, 2}), 0);
  ListValueSet v;
  // Input 2 carries the value 0.1 and input 3 is unset, so one drop covers both the value that is
  // taken at once and the one that has to be requested.
  ASSERT_EQ(v.GetValues().AppendItem(ControlPointValue(0.1f)), 0);
  ASSERT_EQ(v.GetValues().AppendItem(ControlPointValue()), 0);
  const MessageRef table = CreateAddressValueMessage(kSubscriberValueTableTypeCode, &a, &v);
  std::unique_ptr<QMimeData> points(NewDragMimeData(1, "cp", *table, QStringLiteral("cp")));
  EXPECT_EQ(editor_->HandleMimeData(points.get(), true), 0);
  // Compact rows are not merged: each dropped entry is a row of its own.
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Input 1 Level", "Input 2 Level", "Output 4 Level"}));
  EXPECT_EQ(Row("Input 2 Level")->GetTarget().value, ControlPointValue(0.1f));
  // "d" is the prefix for drops. The request must hold input 3 alone, since input 2 already has
  // its value, and input 3 gets a row only when the reply comes.
  ASSERT_EQ(gateway_.keyedRequests, (std::vector<std::string>{"d7"}));
  EXPECT_TRUE(HasAddress(*gateway_.requestedSets.at(0), (ControlPointAddress{kInput, kLevel, 2})));
  EXPECT_FALSE(HasAddress(*gateway_.requestedSets.at(0), kInput2Level));
  // While "d7" is pending even a drop of complete entries is refused. The reply below ends that
  // state.
  EXPECT_EQ(editor_->HandleMimeData(entries.get(), true), -1);  // pending blocks drops
  Reply("d7", {ControlPointAddress{kInput, kLevel, 2}}, {ControlPointValue(0.3f)});
  EXPECT_EQ(RowTexts(),
            (std::vector<std::string>{"Input 1 Level", "Input 2 Level", "Input 3 Level", "Output 4 Level"}));
  EXPECT_EQ(Row("Input 3 Level")->GetTarget().value, ControlPointValue(0.3f));

  editor_->SetReadOnly(true);
  // A read-only editor already refuses the question, not just the drop itself.
  EXPECT_EQ(editor_->HandleMimeData(entries.get(), false), -1);
}

TEST_F(MixerParameterSubcueEditorTest, BatchModifyRunsTheDialogsOperationOnTheRows) {
  ChooseDisplayMode(kMixerDisplayCompact);
  Load({{"Input 1-2 Level", ControlPointValue(0.5f)}, {"Output 1 Level", ControlPointValue(0.5f)}});
  Select({"Input 1-2 Level"});
  uint32_t selected = 0;
  uint32_t marked = 0;
  const uint32_t flags = editor_->GetEditOperationFlags(selected, marked);
  EXPECT_NE(flags & kEditDelete, 0u);
  EXPECT_NE(flags & kEditBatchModify, 0u);
  ASSERT_EQ(editor_->FilterCPsItems(), 0);
  FilterCPsDialog* dialog = editor_->GetFilterDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Batch Modify Control Points in Selected Mixer Parameters"));
  // The cases build on each other. Disabling input 1 splits "Input 1-2", since the two inputs now
  // differ; enabling it makes them equal again and they merge; deleting it leaves input 2. Their
  // order therefore matters.
  const struct {
    int operation;
    const char* value;
    std::vector<std::string> rows;
    bool firstEnabled;
  } cases[] = {
      {int(BatchModifyOperation::kDisable), "", {"Input 1 Level", "Input 2 Level", "Output 1 Level"}, false},
      {int(BatchModifyOperation::kEnable), "", {"Input 1-2 Level", "Output 1 Level"}, true},
      {int(BatchModifyOperation::kDelete), "", {"Input 2 Level", "Output 1 Level"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    (void)editor_->SelectAll();  // the operation touches selected rows only
    // The operation combo has one entry ahead of the operations, so each operation sits one index
    // higher than its constant.
    dialog->GetOperationCombo()->setCurrentIndex(c.operation + 1);
    dialog->GetPatternEdit()->setText(QStringLiteral("Input 1"));
    dialog->GetValueEdit()->setText(QString::fromLatin1(c.value));
    // Emits the dialog's signal directly, as if the user had confirmed it, and the editor carries
    // out the operation before the next line reads the rows.
    Q_EMIT dialog->DoFilterCPs();
    EXPECT_EQ(RowTexts(), c.rows);
    // The first expected text names the row to look at. After Disable that is input 1, which must
    // be off while the other rows are not checked.
    EXPECT_EQ(editor_->GetRows().at(size_t(Position(c.rows[0].c_str())))->GetTarget().enabled, c.firstEnabled);
  }
  // The dialog is a window of its own, so hiding the editor has to hide it too; otherwise it would
  // stay open without the rows it works on.
  editor_->show();
  (void)ShowAndRaiseWindow(dialog);
  editor_->hide();
  EXPECT_TRUE(dialog->isHidden());
}

TEST_F(MixerParameterSubcueEditorTest, StateKeepsTheListLayoutAndDisplayMode) {
  Load({{"Input 1-2,5 Level", ControlPointValue(0.5f)}});
  ChooseDisplayMode(kMixerDisplayExpanded);
  Message state;
  // The saved state covers the view only, not the rows, so the second editor below gets its data
  // separately.
  ASSERT_EQ(editor_->SaveEditorState(state), 0);
  int32_t mode = -1;
  EXPECT_EQ(state.ReadInt32("displaymode", 0, mode), 0);
  EXPECT_EQ(mode, kMixerDisplayExpanded);
  EXPECT_TRUE(state.HasField("mp2_cw"));
  EXPECT_TRUE(state.HasField("sce_size"));

  MixerParameterSubcueEditor restored(&gateway_, nullptr);
  ASSERT_EQ(restored.SetSubcueData(DataMessage({{"Input 1-2,5 Level", ControlPointValue(0.5f)}})), 0);
  // A new editor starts semicompact and shows 1-2 and 5 as two rows. Restoring the state must
  // rebuild the list at once, giving three rows for the three addresses.
  EXPECT_EQ(restored.GetListWidget()->topLevelItemCount(), 2);
  ASSERT_EQ(restored.RestoreEditorState(state), 0);
  EXPECT_EQ(restored.GetDisplayModeCombo()->currentIndex(), kMixerDisplayExpanded);
  EXPECT_EQ(restored.GetListWidget()->topLevelItemCount(), 3);
}

TEST_F(MixerParameterSubcueEditorTest, ReadOnlyRefusesRecaptureDropsAndChannelSelectEdits) {
  Load({{"Input 1 Level", ControlPointValue(0.5f)}});
  DeliverConfiguration();
  // Row and configuration are both present, so read-only is the only reason left for the recapture
  // button to be off.
  editor_->SetReadOnly(true);
  EXPECT_FALSE(editor_->GetRecaptureAllButton()->isEnabled());
  EXPECT_FALSE(editor_->GetAddButton()->isEnabled());
  EXPECT_TRUE(editor_->GetChannelSelectsEdit()->isReadOnly());
  // The methods are called directly, past the disabled buttons, because they have to refuse by
  // themselves. No request may go out, and AddNewItem() must leave the single row as it was.
  editor_->RecaptureAll();
  editor_->NewSubcueCreated();
  EXPECT_TRUE(gateway_.keyedRequests.empty());
  editor_->AddNewItem();
  EXPECT_EQ(editor_->GetListWidget()->topLevelItemCount(), 1);
}

TEST_F(MixerParameterSubcueEditorTest, ChannelSelectsAreStoredInTheirCanonicalForm) {
  Load({{"Input 1 Level", ControlPointValue(0.5f)}});
  // Setting the text does not store it; ChannelSelectsChanged() parses it and writes the result
  // back to the field. Outer spaces go and the separator becomes "; ", which counts as one change.
  editor_->GetChannelSelectsEdit()->setText(QStringLiteral("  Input 1-8 ;Output 3 "));
  QSignalSpy changed(editor_.get(), &OrvSubcueEditor::DataChanged);
  editor_->ChannelSelectsChanged();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(editor_->GetChannelSelectsEdit()->text(), QStringLiteral("Input 1-8; Output 3"));
  Message out;
  ASSERT_EQ(editor_->GetSubcueData(out), 0);
  MixerParameterSubcueData stored;
  ASSERT_EQ(stored.SetFromMessage(out), 0);
  // The qualified call picks ToString() of the AutoSelectState base, so it is the channel selects
  // that are compared and not the mixer entries.
  EXPECT_STREQ(stored.AutoSelectState::ToString().Cstr(), "Input 1-8; Output 3");
}

}  // namespace
}  // namespace msgkit
