// OrvSetValueButtonWidgetTest.cpp — preset buttons: greyed at the preset, always sending, dragging the preset; the solo-clear button.
#include "widgets/OrvSetValueButtonWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "WidgetTestSupport.h"
#include "widgets/OrvSetMultiValuesButtonWidget.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// The third component is a zero-based index, and the tests use this one address both for known
// values and for the updates they report by hand.
const ControlPointAddress kTrimReset(kInput, kTrim, 2);

class OrvSetValueButtonWidgetTest : public ::testing::Test {
 protected:
  // Qt widgets need an application object before they are constructed. A fatal failure in SetUp
  // makes gtest skip the test body, so no widget is built without one.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  RecordingGateway gateway;
};

TEST_F(OrvSetValueButtonWidgetTest, GreysOutAtThePresetOnlyWhenAsked) {
  gateway.SetKnownValue(kTrimReset, ControlPointValue(0.0f));
  // The first argument asks for greying at the preset. The known value 0.0 equals the preset, so
  // the button is disabled as soon as it is shown and has read the value.
  OrvSetValueButtonWidget greyed(true, QStringLiteral("0 dB"), ControlPointValue(0.0f), &gateway, nullptr, nullptr);
  greyed.SetBaseAddress(kTrimReset);
  greyed.show();
  EXPECT_FALSE(greyed.isEnabled());
  // The update is handed straight to the widget. -3.0 differs from the preset 0.0, which must
  // enable the button again.
  greyed.ControlPointValueUpdated(kTrimReset, ControlPointValue(-3.0f));
  EXPECT_TRUE(greyed.isEnabled());

  OrvSetValueButtonWidget always(false, QStringLiteral("0 dB"), ControlPointValue(0.0f), &gateway, nullptr, nullptr);
  always.SetBaseAddress(kTrimReset);
  always.show();
  EXPECT_TRUE(always.isEnabled());
  // Drops the calls made while the buttons were being set up and shown, so that the count below
  // covers the two clicks alone.
  gateway.calls.clear();
  always.click();
  always.click();  // at the preset already: sent again
  const auto sets = gateway.CallsOf("Set");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[1].values[0], ControlPointValue(0.0f));
}

TEST_F(OrvSetValueButtonWidgetTest, DragCarriesThePresetAndCopyFindsNothing) {
  msgkit_test::DragRecorder drags;
  // The current value -6.0 deliberately differs from the preset 0.0. The final check can then tell
  // that the drag carried the preset and not the current value.
  gateway.SetKnownValue(kTrimReset, ControlPointValue(-6.0f));
  OrvSetValueButtonWidget button(false, QStringLiteral("0 dB"), ControlPointValue(0.0f), &gateway, nullptr, nullptr);
  button.SetBaseAddress(kTrimReset);
  button.show();
  MessageRef copy = GetMessageFromPool(0);
  // Copying succeeds with status 0 yet adds no field, so an empty message and not an error code
  // means that there was nothing to copy.
  ASSERT_EQ(button.SaveToMessage(*copy, 0), 0);
  EXPECT_EQ(copy->GetNumFields(), 0u);

  // The right button starts the drag. The event is delivered synchronously by sendEvent, so the
  // recorded drag can be read on the next line.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&button, &press);
  ASSERT_NE(msgkit_test::DragRecorder::Last(), nullptr);
  const DragPayload payload(true, msgkit_test::DragRecorder::Last().get());
  MessageRef archive;
  int32_t modifiers = 0;
  ASSERT_EQ(payload.GetMessage(archive, modifiers), 0);
  MessageRef linked;
  // The addresses and values sit in a nested message named "subval", and are read back as two
  // parallel sets that FillValueTable joins into address and value pairs.
  ASSERT_EQ(archive->ReadMessage("subval", linked), 0);
  const ControlPointAddressSetRef addresses = GetArchivedAddressSet(*linked, 0, nullptr);
  const ControlPointValueSetRef values = GetArchivedValueSet(*linked, 0, nullptr);
  ASSERT_TRUE(addresses && values);
  ControlPointValueTable table;
  ASSERT_EQ(FillValueTable(*addresses, *values, table, 100), 0);
  ASSERT_EQ(table.GetNumItems(), 1u);
  EXPECT_EQ(*table.GetValuePointer(kTrimReset), ControlPointValue(0.0f));
}

TEST_F(OrvSetValueButtonWidgetTest, SoloClearIsEnabledWhileASoloIsOnAndClearsThemAllAtOnce) {
  // The base address and the four extras form one group of five solos, and the button compares
  // each of them with the preset false.
  const ControlPointAddress master(kMaster, kInput, kSolo);
  const ControlPointAddress extras[] = {ControlPointAddress(kMaster, kOutput, kSolo),
                                        ControlPointAddress(kMaster, kAux, kSolo),
                                        ControlPointAddress(kMaster, kBus, kSolo),
                                        ControlPointAddress(kMaster, kVGroup, kSolo)};
  // All five values are known as false before the button is shown, so the differing count starts
  // from a definite 0 and not from missing values.
  gateway.SetKnownValue(master, ControlPointValue(false));
  for (const ControlPointAddress& a : extras) gateway.SetKnownValue(a, ControlPointValue(false));
  OrvSetMultiValuesButtonWidget button(1, true, QStringLiteral("INPUTS\nSOLO\nIN PLACE"), ControlPointValue(false),
                                       &gateway, nullptr, nullptr);
  for (const ControlPointAddress& a : extras) ASSERT_EQ(button.AddControlPoint(a), 0);
  button.SetBaseAddress(master);
  button.show();
  EXPECT_EQ(button.GetDifferingCount(), 0);
  EXPECT_FALSE(button.isEnabled());  // every solo off

  // One extra turning true is enough: 1 of 5 values now differs from the preset, and the button
  // enables although the master is still off.
  button.ControlPointValueUpdated(extras[2], ControlPointValue(true));
  EXPECT_EQ(button.GetDifferingCount(), 1);
  EXPECT_TRUE(button.isEnabled());
  button.ControlPointValueUpdated(master, ControlPointValue(true));
  EXPECT_TRUE(button.isEnabled());

  gateway.calls.clear();
  button.click();
  const auto sets = gateway.CallsOf("Set");
  ASSERT_EQ(sets.size(), 2u);  // the master, then the others in one command
  EXPECT_EQ(sets[0].addresses, std::vector<ControlPointAddress>{master});
  EXPECT_EQ(sets[1].addresses.size(), 4u);
  // The command for the extras names no subscriber, unlike a write made in the name of a
  // particular widget.
  EXPECT_EQ(sets[1].subscriber, nullptr);
  for (const ControlPointValue& v : sets[1].values) EXPECT_EQ(v, ControlPointValue(false));

  // Only the permitted extras are written.
  gateway.permits = [&](const ControlPointAddress& a) { return a != extras[0]; };
  // The permission callback holds a reference to extras. The button is declared after that array
  // and so is destroyed first, which keeps the reference valid for as long as the button can ask.
  gateway.calls.clear();
  // QAbstractButton::click does nothing on a disabled button, so a solo that is on is reported
  // first to make sure the click counts.
  button.ControlPointValueUpdated(extras[1], ControlPointValue(true));
  button.click();
  // The master is written first, so the last Set is the one for the extras: 4 extras less the
  // refused extras[0] leaves 3 addresses.
  EXPECT_EQ(gateway.CallsOf("Set").back().addresses.size(), 3u);
}

}  // namespace
}  // namespace msgkit
