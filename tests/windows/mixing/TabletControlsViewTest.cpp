// TabletControlsViewTest.cpp — the tablet row's exclusive modes, what a meter click opens or toggles, and toggle answers.
#include "windows/mixing/TabletControlsView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/RecordingGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"

#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Records keyed requests beside the calls the base gateway records.
class TabletRequestGateway : public RecordingGateway {
 public:
  // One entry per request in the order made, each with its key and the addresses asked for.
  std::vector<std::pair<std::string, std::vector<ControlPointAddress>>> requests;
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses, int32_t,
                                           IControlPointValueSubscriber*) override {
    // The addresses are copied out, so the record stays valid after the view lets go of its set. A
    // null set is recorded as a request with an empty list.
    std::vector<ControlPointAddress> list;
    AddressIteratorRef it;
    if (addresses && addresses->GetIterator(it) == 0) {
      for (const ControlPointAddress* p = it->GetNextAddress(); p != nullptr; p = it->GetNextAddress()) list.push_back(*p);
    }
    requests.emplace_back(key.Cstr(), list);
    // Reports success but never answers. A test plays the mixer by calling KeyedValuesReceived
    // itself, which lets it choose the key, the content and the number of answers.
    return 0;
  }
};

// One write the view made: the address and value of each Set call.
std::vector<std::pair<ControlPointAddress, ControlPointValue>> TabletWrites(const RecordingGateway& gateway) {
  // Flattens the recorded calls in order, pairing addresses and values by position; a call with
  // lists of unequal length counts only up to the shorter one.
  std::vector<std::pair<ControlPointAddress, ControlPointValue>> writes;
  for (const auto& call : gateway.CallsOf("Set")) {
    for (size_t i = 0; i < call.addresses.size() && i < call.values.size(); ++i) {
      writes.emplace_back(call.addresses[i], call.values[i]);
    }
  }
  return writes;
}

// Builds the two parallel lists a keyed answer consists of: the value at position i belongs to the
// address at position i.
std::pair<ControlPointAddressSetRef, ControlPointValueSetRef> TabletAnswer(
    const std::vector<std::pair<ControlPointAddress, ControlPointValue>>& pairs) {
  Ref<ListAddressSet> addresses(new ListAddressSet);
  Ref<ListValueSet> values(new ListValueSet);
  for (const auto& [address, value] : pairs) {
    EXPECT_EQ(addresses->GetAddresses().AppendItem(address), 0);
    EXPECT_EQ(values->GetValues().AppendItem(value), 0);
  }
  // The base-class references are made while the local ones still hold the lists, so the lists
  // outlive this function.
  return {ControlPointAddressSetRef(addresses.GetItem()), ControlPointValueSetRef(values.GetItem())};
}

class TabletControlsViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // Declared in the fixture so that it outlives the views in the test bodies that point to it.
  TabletRequestGateway gateway;
};

TEST_F(TabletControlsViewTest, ButtonsActAsOneExclusiveGroupWithTheModeColour) {
  TabletControlsView view(&gateway, kInput);
  // The ampersand marks the keyboard mnemonic and is part of what text() returns, so it belongs in
  // the expected string. The index in this array is the mode number.
  const char* const texts[] = {"&SHOW EQ", "M&UTE", "SHOW S&TRIP", "&ISOLATE"};
  for (int32_t i = 0; i < TabletControlsView::kNumModes; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view.GetButton(i)->text().toStdString(), texts[i]);
    EXPECT_EQ(view.GetButton(i)->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(view.GetButton(i)->isChecked());
  }
  const QColor colors[] = {QColor(Qt::cyan), QColor(Qt::red), QColor(255, 192, 96), QColor(Qt::yellow)};
  QSignalSpy changed(&view, &TabletControlsView::CurrentModeChanged);
  // The order visits every mode, with each click replacing a different one, and ends on mode 1.
  // The repeated click below depends on that last step.
  for (int32_t clicked : {2, 0, 3, 1}) {
    SCOPED_TRACE(clicked);
    view.GetButton(clicked)->click();
    EXPECT_EQ(view.GetMode(), clicked);
    for (int32_t i = 0; i < TabletControlsView::kNumModes; ++i) {
      EXPECT_EQ(view.GetButton(i)->isChecked(), i == clicked) << i;
    }
    // The view is never shown here, so the palette's Active group is named explicitly instead of
    // relying on the current one.
    EXPECT_EQ(view.GetButton(clicked)->palette().color(QPalette::Active, QPalette::Button), colors[clicked]);
  }
  // A click on the button already checked changes neither mode nor check mark, yet
  // CurrentModeChanged is still emitted exactly once more.
  const qsizetype before = changed.count();
  view.GetButton(1)->click();  // the checked button stays checked
  EXPECT_TRUE(view.GetButton(1)->isChecked());
  EXPECT_EQ(view.GetMode(), 1);
  EXPECT_EQ(changed.count(), before + 1);
}

TEST_F(TabletControlsViewTest, StateKeepsTheModeAndAModeOutsideTheRangeChecksNothing) {
  TabletControlsView view(&gateway, kAux);
  view.show();
  struct Row {
    const char* name;
    bool hasMode;
    int32_t stored;
    int32_t mode;
  };
  // A missing field means mode 0. Values outside 0 to 3 are neither clamped nor rejected: -1 and 4
  // are kept and saved back as they came, and simply match no button.
  const Row rows[] = {{"missing", false, 0, 0}, {"strip", true, 2, 2}, {"negative", true, -1, -1}, {"beyond", true, 4, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Message state;
    if (row.hasMode) ASSERT_EQ(state.AppendInt32("tcv_mode", row.stored), 0);
    EXPECT_EQ(view.RestoreState(state), 0);
    EXPECT_EQ(view.GetMode(), row.mode);
    for (int32_t i = 0; i < TabletControlsView::kNumModes; ++i) EXPECT_EQ(view.GetButton(i)->isChecked(), i == row.mode);
    Message saved;
    ASSERT_EQ(view.SaveState(saved), 0);
    // 99 occurs in no row, so a read that stored nothing could not pass for a restored mode.
    int32_t mode = 99;
    ASSERT_EQ(saved.ReadInt32("tcv_mode", mode), 0);
    EXPECT_EQ(mode, row.mode);
  }
  QSignalSpy shown(&view, &TabletControlsView::ShowWindowForTablet);
  view.MeterClicked(3);  // mode 4: nothing until a button is pressed
  EXPECT_EQ(shown.count(), 0);
  EXPECT_TRUE(gateway.CallsOf("Set").empty());
  EXPECT_TRUE(gateway.requests.empty());
  // A button press is what brings the view back from mode 4 to a working mode, and the same meter
  // click then opens a window.
  view.GetButton(0)->click();
  view.MeterClicked(3);
  EXPECT_EQ(shown.count(), 1);
}

TEST_F(TabletControlsViewTest, MeterClickOpensTheKindsEQOrStripWindow) {
  struct Row {
    int16_t kind;
    uint32_t eq;
    uint32_t strip;
  };
  // Each kind has its own pair of window codes, except kBus, which uses the same code for both
  // modes.
  const Row rows[] = {{kInput, MakeTypeCode("ovw5"), MakeTypeCode("ovw@")},
                      {kOutput, MakeTypeCode("ovw6"), MakeTypeCode("ovw3")},
                      {kAux, MakeTypeCode("ovw7"), MakeTypeCode("ovw4")},
                      {kBus, MakeTypeCode("ovw0"), MakeTypeCode("ovw0")}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    TabletControlsView view(&gateway, row.kind);
    QSignalSpy shown(&view, &TabletControlsView::ShowWindowForTablet);
    // The mode is already set when the first click comes, so being hidden is the only reason for
    // that click to be ignored.
    view.SetMode(0);
    view.MeterClicked(5);  // hidden: ignored
    EXPECT_EQ(shown.count(), 0);
    view.show();
    view.MeterClicked(5);
    view.SetMode(2);
    view.MeterClicked(7);
    ASSERT_EQ(shown.count(), 2);
    // The signal carries the window code first and the meter index second. Using meters 5 and 7
    // tells the two emissions apart.
    EXPECT_EQ(shown[0][0].value<uint32_t>(), row.eq);
    EXPECT_EQ(shown[0][1].value<int16_t>(), 5);
    EXPECT_EQ(shown[1][0].value<uint32_t>(), row.strip);
    EXPECT_EQ(shown[1][1].value<int16_t>(), 7);
  }
  EXPECT_TRUE(gateway.CallsOf("Set").empty());
}

TEST_F(TabletControlsViewTest, CachedMuteAndIsolateAreInvertedAtOnce) {
  struct Row {
    const char* name;
    int32_t mode;
    ControlPointAddress address;
    ControlPointValue cached;
    ControlPointValue sent;
  };
  // Mute is a boolean and isolate an integer, and a cached value of the wrong type counts as off:
  // integer 1 for mute sends true, and boolean true for isolate sends 1. Isolate does not flip
  // bits but goes to 0 from any non-zero integer, so 3 becomes 0, and 0 becomes 1.
  const Row rows[] = {
      {"mute on", 1, ControlPointAddress(kInput, kMute, 3), ControlPointValue(true), ControlPointValue(false)},
      {"mute off", 1, ControlPointAddress(kInput, kMute, 3), ControlPointValue(false), ControlPointValue(true)},
      {"mute not bool", 1, ControlPointAddress(kInput, kMute, 3), ControlPointValue(int32_t(1)), ControlPointValue(true)},
      {"isolate 3", 3, ControlPointAddress(kInput, kIsolate, 3), ControlPointValue(int32_t(3)), ControlPointValue(int32_t(0))},
      {"isolate 0", 3, ControlPointAddress(kInput, kIsolate, 3), ControlPointValue(int32_t(0)), ControlPointValue(int32_t(1))},
      {"isolate bool", 3, ControlPointAddress(kInput, kIsolate, 3), ControlPointValue(true), ControlPointValue(int32_t(1))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh gateway per case keeps the count of writes at one and the cached values apart.
    TabletRequestGateway local;
    local.SetKnownValue(row.address, row.cached);
    TabletControlsView view(&local, kInput);
    view.show();
    view.SetMode(row.mode);
    view.MeterClicked(3);
    const auto writes = TabletWrites(local);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, row.address);
    EXPECT_EQ(writes[0].second, row.sent);
    // With the value at hand, the inverse is written directly and no request goes out.
    EXPECT_TRUE(local.requests.empty());
  }
}

TEST_F(TabletControlsViewTest, UncachedToggleAsksAndWritesTheInverseOfItsOwnAnswerOnce) {
  const ControlPointAddress mute(kOutput, kMute, 2);
  const ControlPointAddress other(kOutput, kMute, 9);
  TabletControlsView view(&gateway, kOutput);
  view.show();
  view.SetMode(1);
  // The gateway knows no value for this mute, so the view cannot tell which way to toggle and has
  // to ask first.
  view.MeterClicked(2);
  ASSERT_EQ(gateway.requests.size(), 1u);
  EXPECT_EQ(gateway.requests[0].first, "toggle");
  EXPECT_EQ(gateway.requests[0].second, std::vector<ControlPointAddress>{mute});
  EXPECT_TRUE(gateway.CallsOf("Set").empty());

  auto [wrongAddresses, wrongValues] = TabletAnswer({{mute, ControlPointValue(true)}});
  view.KeyedValuesReceived(String("other"), wrongAddresses, wrongValues);  // another key
  // Neither the foreign key nor an answer without values may use up the pending toggle, since the
  // proper answer below still has to produce its write.
  view.KeyedValuesReceived(String("toggle"), wrongAddresses, ControlPointValueSetRef());
  EXPECT_TRUE(gateway.CallsOf("Set").empty());

  // The wanted address comes second on purpose. Taking the first value, false, would write true;
  // matching by address finds true for output 2 and writes false.
  auto [addresses, values] = TabletAnswer({{other, ControlPointValue(false)}, {mute, ControlPointValue(true)}});
  view.KeyedValuesReceived(String("toggle"), addresses, values);
  view.KeyedValuesReceived(String("toggle"), addresses, values);  // a late duplicate
  const auto writes = TabletWrites(gateway);
  // The first answer settles the toggle, so the repeated one finds nothing pending. A second write
  // would be a sign that the pending address was kept.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].first, mute);
  EXPECT_EQ(writes[0].second, ControlPointValue(false));
  const auto sets = gateway.CallsOf("Set");
  // The write is made inside one open batch and names the view itself as the subscriber.
  EXPECT_EQ(sets[0].batchDepth, 1);
  EXPECT_EQ(sets[0].subscriber, &view);
}

TEST_F(TabletControlsViewTest, ToggleWithoutPrivilegeWritesAndAsksNothing) {
  // Refuses every address. The mute value is cached and the isolate value is not, so the two modes
  // cover both paths: without the refusal, mode 1 would write at once and mode 3 would send a
  // request.
  gateway.permits = [](const ControlPointAddress&) { return false; };
  gateway.SetKnownValue(ControlPointAddress(kInput, kMute, 1), ControlPointValue(true));
  TabletControlsView view(&gateway, kInput);
  view.show();
  for (int32_t mode : {1, 3}) {
    view.SetMode(mode);
    view.MeterClicked(1);
  }
  EXPECT_TRUE(gateway.CallsOf("Set").empty());
  EXPECT_TRUE(gateway.requests.empty());
}

}  // namespace
}  // namespace msgkit
