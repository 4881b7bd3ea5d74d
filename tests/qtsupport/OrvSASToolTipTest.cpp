// OrvSASToolTipTest.cpp — the control-point tool tip: the address in canonical order and the channel label lines.
#include "qtsupport/OrvSASToolTip.h"

#include "GuiTestSupport.h"
#include "controlpoints/AddressClassifier.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/RecordingGateway.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// A widget bound to one control point, with the tool tip opened to the test.
class BoundWidget : public QWidget, public SingleAddressSubscriber, public OrvSASToolTip {
 public:
  // Bases are constructed in the order of the class's base list, so the widget and the subscriber
  // already exist when the tool tip receives pointers to them.
  explicit BoundWidget(RecordingGateway* gateway)
      : SingleAddressSubscriber(gateway, nullptr, 0, false), OrvSASToolTip(this, this) {}
  // A null and an empty QString both become "" here, so tests that care about the difference call
  // GetToolTipText themselves.
  std::string Tip() const { return GetToolTipText(QPoint()).toStdString(); }
  std::string AddressTip(const ControlPointAddress& address) const {
    return GetAddressToolTipText(address).toStdString();
  }
};

// Indices start at 0 while the tips count from 1: the label at index 4 belongs to "Input 5".
ControlPointAddress InputLabel(int16_t n) { return ControlPointAddress(kInput, kLabel, n); }

// Fills a recording gateway with channel labels, the text a tip may add below the address. Besides
// usable names it holds an empty text and a number, both of which must produce no label line.
class OrvSASToolTipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    gateway.SetKnownValue(InputLabel(0), ControlPointValue(String("Lead")));
    gateway.SetKnownValue(InputLabel(2), ControlPointValue(String("Kick")));
    gateway.SetKnownValue(InputLabel(4), ControlPointValue(String("Snare")));
    gateway.SetKnownValue(ControlPointAddress(kAux, kLabel, 1), ControlPointValue(String("Wedges")));
    gateway.SetKnownValue(InputLabel(6), ControlPointValue(String("")));  // cleared by the user
    gateway.SetKnownValue(InputLabel(7), ControlPointValue(7.0f));        // not a text
  }

  // Declared before the gateway, so it is set up first and is still in place when the gateway is
  // destroyed.
  testkit::FrameTranslatorScope translator;
  RecordingGateway gateway;
};

TEST_F(OrvSASToolTipTest, NamesTheAddressAndTheLabelsOfItsChannels) {
  struct Row {
    const char* name;
    ControlPointAddress address;
    const char* tip;
  };
  // A tip is the address text followed by one bracketed line for each channel with a usable label.
  // With indices 2 and 1, Input and Aux become "Input 3 Aux 2", and the lines come from input
  // label 2, "Kick", and aux label 1, "Wedges".
  const Row rows[] = {
      {"OneChannel", ControlPointAddress(kInput, kLevel, 4), "Input 5 Level\n(Snare)"},
      {"IndexZeroIsChannelOne", ControlPointAddress(kInput, kPan, 0), "Input 1 Pan\n(Lead)"},
      {"TwoChannelsInAddressOrder", ControlPointAddress(kInput, kAux, kLevel, 2, 1),
       "Input 3 Aux 2 Level\n(Kick)\n(Wedges)"},
      {"BandHasNoLabel", ControlPointAddress(kInput, kEQ, kFrequency, 2, 1), "Input 3 EQ 2 Frequency\n(Kick)"},
      {"LeadingModifierStaysInFront", ControlPointAddress(kAnalog, kInput, kPhantom, kEnable, 4),
       "Analog Input 5 Phantom Enable\n(Snare)"},
      {"NoLabelCached", ControlPointAddress(kInput, kMute, 9), "Input 10 Mute"},
      {"EmptyLabel", ControlPointAddress(kInput, kMute, 6), "Input 7 Mute"},
      {"LabelNotText", ControlPointAddress(kInput, kMute, 7), "Input 8 Mute"},
      {"NoChannelPattern", ControlPointAddress(kSystem, kLevel), "System Level"},
  };
  // One widget serves every row, so a label left over from the previous address would show up as a
  // wrong tip.
  BoundWidget widget(&gateway);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    widget.SetBaseAddress(row.address);
    EXPECT_EQ(widget.Tip(), row.tip);
  }
}

TEST_F(OrvSASToolTipTest, UnknownAddressShowsItsOwnComponentsOnly) {
  BoundWidget widget(&gateway);
  // Two input components but a single index match no known pattern. The index goes to the first of
  // them, and "Kick" is left out although a label for input index 2 is cached.
  const ControlPointAddress unknown(kInput, kInput, 2);
  ASSERT_EQ(ClassifyControlPointAddress(unknown, nullptr), -1);
  EXPECT_EQ(widget.AddressTip(unknown), "Input 3 Input");  // canonical order, no label lines
}

TEST_F(OrvSASToolTipTest, WithoutAGatewayTheDefaultOneLeavesOnlyTheAddress) {
  BoundWidget widget(nullptr);
  // The fixture's gateway has "Snare" for this channel, but the widget was not given that gateway,
  // so no label line may appear.
  widget.SetBaseAddress(ControlPointAddress(kInput, kLevel, 4));
  EXPECT_EQ(widget.Tip(), "Input 5 Level");
}

TEST_F(OrvSASToolTipTest, IndexOnlyOrEmptyAddressLeavesTheWidgetsOwnTip) {
  BoundWidget widget(&gateway);
  // A null string, as opposed to an empty one, is how the function says it has no text of its own.
  EXPECT_TRUE(widget.GetToolTipText(QPoint()).isNull());  // no address
  widget.SetBaseAddress(ControlPointAddress(3, 4));
  EXPECT_TRUE(widget.GetToolTipText(QPoint()).isNull());
  widget.SetBaseAddress(ControlPointAddress(kInput, kLevel, 4));
  // The base address is still set at this point; the flag alone is enough to suppress the tip.
  widget.SetFlagBit(1);  // hidden: no effective address
  EXPECT_TRUE(widget.GetToolTipText(QPoint()).isNull());
}

}  // namespace
}  // namespace msgkit
