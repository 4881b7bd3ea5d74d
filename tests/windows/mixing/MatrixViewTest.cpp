// MatrixViewTest.cpp — the view's stripe-index subscriber: the channels it answers, and the console's sends it links.
#include "windows/mixing/MatrixView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/MappingTestSupport.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/IControlChangeModifiersProvider.h"
#include "widgets/DelayFaderWidget.h"
#include "windows/mixing/BusOutputMatrixView.h"
#include "windows/mixing/ConsoleAuxWidget.h"
#include "windows/mixing/ConsoleMastersColumn.h"
#include "windows/mixing/ConsoleMastersView.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::GatewayCall;
using testkit::Range;
using testkit::RecordingGateway;

/// Holds modifier keys while it lives; the previous provider returns after.
class StripeHeldModifiers : public IControlChangeModifiersProvider {
 public:
  // The initialiser list reads the current provider before the body installs this object. In the
  // reverse order previous_ would point at this object, and the destructor would leave a dead
  // provider installed.
  explicit StripeHeldModifiers(uint32_t held) : bits_(held), previous_(GetControlChangeModifiersProvider()) {
    SetControlChangeModifiersProvider(this);
  }
  ~StripeHeldModifiers() override { SetControlChangeModifiersProvider(previous_); }
  [[nodiscard]] uint32_t GetControlChangeModifiers() const override { return bits_; }

 private:
  uint32_t bits_;
  IControlChangeModifiersProvider* previous_;
};

// Channels 0..3 of `primary` and auxes or outputs 0..3 of `secondary`; auxes are singles.
ControlPointValue FourByFour(int16_t primary, int16_t secondary) {
  // Failures are reported with EXPECT because gtest's ASSERT macros return without a value, which
  // a function that returns one cannot do.
  ConfigRef config(new Config);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(primary), Range(0, 3)), 0);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(secondary), Range(0, 3)), 0);
  // Auxes need a second mapping under (kAux, kType): one message with what code 1 covers the whole
  // range 0..3. With kOutput as `secondary` the config carries just the two index ranges.
  if (secondary == kAux) {
    DoubleValueRangeMappingRef types(new DoubleValueRangeMapping);
    EXPECT_EQ(types->PutValue(Range(0, 3), GetMessageFromPool(1)), 0);
    EXPECT_EQ(config->PutDoubleValueRangeMapping(ControlPointAddress(kAux, kType), types), 0);
  }
  return ControlPointValue(config);
}

class MatrixViewTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no widget is built without an
  // application.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // Restores from an empty message before showing, then runs one pass of the event loop so that
  // layout work posted by the resize and show is done before a test looks at the view.
  void Show(MatrixView& view) {
    view.resize(1200, 900);
    MessageRef defaults = GetMessageFromPool(0);
    view.RestoreState(*defaults);
    view.show();
    QCoreApplication::processEvents();
  }
  // As a fixture member it outlives the views, which are locals of the test bodies and hold
  // pointers to it.
  RecordingGateway gateway;
};

TEST_F(MatrixViewTest, StripeIndexSubscriberAnswersTheViewsChannelsAndNeverSubscribes) {
  // The configuration is known to the gateway before the view is constructed with it.
  gateway.SetKnownValue(FrameConfigAddress(), FourByFour(kBus, kOutput));
  BusOutputMatrixView view(&gateway, &gateway);
  Show(view);
  // (Bus, Output, Level, b, o): the first free component holds the bus.
  const SingleAddressSubscriber& subscriber = view.GetStripeIndexSubscriber();
  EXPECT_EQ(subscriber.GetOffsetAddress(0), ControlPointAddress(0, 0, 0, 1));
  // A default address means the subscriber watches nothing. The loop below confirms it from the
  // gateway's side by comparing subscriber pointers across the recorded Subscribe calls.
  EXPECT_EQ(subscriber.GetSubscribedAddress(), ControlPointAddress());
  for (const GatewayCall& call : gateway.CallsOf("Subscribe")) EXPECT_NE(call.subscriber, &subscriber);
  // Starts at -1 so that the 0 expected below must have been written by the call, which takes
  // `dimension` by reference.
  int32_t dimension = -1;
  const Queue<int32_t>* list = view.GetStripeIndexProvider()->GetLinkedStripeIndices(0, dimension, nullptr, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(dimension, 0);
  std::vector<int32_t> channels;
  for (uint32_t i = 0; i < list->GetNumItems(); ++i) channels.push_back((*list)[i]);
  EXPECT_EQ(channels, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(MatrixViewTest, ConsoleSendLinksChannelsWithShiftAndAuxesWithShiftCtrl) {
  gateway.SetKnownValue(FrameConfigAddress(), FourByFour(kInput, kAux));
  ConsoleMastersView view(&gateway, &gateway, kConsoleViewFlags, kMastersKnownRegions);
  Show(view);
  EXPECT_EQ(view.GetStripeIndexSubscriber().GetOffsetAddress(0), ControlPointAddress(0, 0, 0, 1));
  // Column 2 and cell 1 stand for input 2 and aux 1. The address check below proves this, and the
  // expected sets in the rows are built around that pair.
  auto* column = static_cast<ConsoleMastersColumn*>(view.GetColumn(2));
  ASSERT_NE(column, nullptr);
  auto* cell = qobject_cast<ConsoleAuxWidget*>(column->GetCell(1));
  ASSERT_NE(cell, nullptr);
  const ControlPointAddress own = cell->GetSubscribedAddress();
  ASSERT_EQ(own, ControlPointAddress(kInput, kAux, kLevel, 2, 1));
  auto send = [](int16_t input, int16_t aux) { return ControlPointAddress(kInput, kAux, kLevel, input, aux); };

  struct Row {
    const char* name;
    uint32_t modifiers;
    std::set<ControlPointAddress> written;
  };
  // Worked from send (2, 1): Shift adds channel 3, the other half of pair 2-3. Shift+Ctrl keeps
  // channel 2 and runs over auxes 0..3. Ctrl alone keeps aux 1 and runs over channels 0..3.
  const Row rows[] = {
      {"Shift: the channel pair's sends", kModifierShift, {send(2, 1), send(3, 1)}},
      {"Shift+Ctrl: every aux of the channel", kModifierShift | kModifierCtrl,
       {send(2, 0), send(2, 1), send(2, 2), send(2, 3)}},
      {"Ctrl: every channel's send", kModifierCtrl, {send(0, 1), send(1, 1), send(2, 1), send(3, 1)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Drops the calls of the setup and of the previous row, so the count below covers this row's
    // write alone.
    gateway.calls.clear();
    // Scoped to the loop body: the previous provider is back before the next row installs its own.
    StripeHeldModifiers held(row.modifiers);
    cell->SetRawValue(ControlPointValue(-6.0f), 0);
    const auto writes = gateway.CallsOf("Set");
    // Linked sends travel as one Set call with several addresses, not one call per send. The check
    // is fatal because writes[0] is read next.
    ASSERT_EQ(writes.size(), 1u);
    // Compared as sets, so the order in which the linked addresses are listed does not matter.
    EXPECT_EQ(std::set<ControlPointAddress>(writes[0].addresses.begin(), writes[0].addresses.end()), row.written);
  }
}

}  // namespace
}  // namespace msgkit
