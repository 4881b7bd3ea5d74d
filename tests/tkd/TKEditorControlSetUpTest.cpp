// TKEditorControlSetUpTest.cpp — how the editor builds and re-binds controls: line texts, mute and encoder strips, gateways, routed keys, stereo keys.
#include "tkd/TKEditorModuleLogic.h"

#include "controlpoints/ListAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "tkd/EditorClipboard.h"
#include "tkd/EditorTestSupport.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKLCDButtonLinePolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace msgkit;
namespace cp = msgkit::component;
using tktest::ChannelPage;

using TKEditorControlSetUpTest = tktest::EditorTest;

// A key target that counts what reaches it.
class CountingTarget : public IButtonControlTarget {
 public:
  // Press and release each count, so a full click that gets through adds two.
  void ButtonEvent(int32_t, int32_t, IButtonControlSource*) override { ++events; }
  int32_t events = 0;
};

// A repeated text and a changed one take different paths: the repeat installs a new policy object,
// while a change edits the policy already on the line. Object identity is therefore checked along
// with the shown text.
TEST_F(TKEditorControlSetUpTest, LineTextsAreEditedInPlaceOnlyWhenTheyChange) {
  TKLCDButtonControl* key = logic_->CreateLCDButton(900);
  key->SetActive(true);
  logic_->SetLCDLineText(key, 0, "DELAY");
  // Held in a Ref rather than a bare pointer, so the first policy's address stays taken while the
  // next one is made. Otherwise a fresh policy could land at the same address and the inequality
  // below would mean nothing.
  const TKLCDButtonLinePolicyRef first(key->GetLinePolicy(0));
  logic_->SetLCDLineText(key, 0, "DELAY");  // the same text: a fresh policy
  const TKLCDButtonLinePolicyRef second(key->GetLinePolicy(0));
  EXPECT_NE(second.GetItem(), first.GetItem());
  // A line is a cell of six characters filled up with spaces, so the five letters of DELAY are
  // followed by one blank.
  EXPECT_EQ(Lines(900)[0], "DELAY ");

  logic_->SetLCDLineText(key, 0, "GAIN");  // another text: the same policy, edited
  EXPECT_EQ(key->GetLinePolicy(0), second.GetItem());
  EXPECT_EQ(Lines(900)[0], "GAIN  ");

  // A null text takes the policy off the line altogether, and the cell goes blank instead of
  // keeping GAIN.
  logic_->SetLCDLineText(key, 0, nullptr);
  EXPECT_EQ(key->GetLinePolicy(0), nullptr);
  EXPECT_EQ(Lines(900)[0], "      ");
}

TEST_F(TKEditorControlSetUpTest, AMuteKeyKeepsItsLabelLinesForTheSameVariantAndRebindsTheValueLine) {
  TKLCDButtonControl* key = logic_->CreateLCDButton(editor::kMuteKey);
  key->SetActive(true);
  // The value and the page are in place before the key is set up, so the binding has to resolve
  // against the page already shown rather than wait for the next page change.
  values_.SetKnownValue(ControlPointAddress(cp::kInput, cp::kMute, 5), ControlPointValue(true));
  logic_->GetMainView().PageChanged(ChannelPage(cp::kInput, 5));
  SingleAddressSubscriber* key0 = key;
  logic_->SetUpMuteLabelButton(key, ControlPointAddress(-1, cp::kLevel, -1), ControlPointAddress(-1, cp::kMute, -1),
                               &logic_->GetMainView(), ControlPointValueNormalizerRef(), 0);
  EXPECT_EQ(key0->GetSubscribedAddress(), ControlPointAddress(cp::kInput, cp::kMute, 5));
  ASSERT_NE(dynamic_cast<TKLabelLinePolicy*>(key->GetLinePolicy(0)), nullptr);
  ASSERT_NE(dynamic_cast<TKMuteLabelLinePolicy*>(key->GetLinePolicy(1)), nullptr);
  auto* value = dynamic_cast<TKSingleAddressLinePolicy*>(key->GetLinePolicy(2));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetSubscribedAddress(), ControlPointAddress(cp::kInput, cp::kLevel, 5));
  EXPECT_EQ(Lines(editor::kMuteKey)[1], " MUTE ");

  // These Refs keep the two label policies alive, so the comparisons after each later set-up
  // compare real identities and not reused addresses.
  const TKLCDButtonLinePolicyRef label(key->GetLinePolicy(0));
  const TKLCDButtonLinePolicyRef mute(key->GetLinePolicy(1));
  logic_->SetUpMuteLabelButton(key, ControlPointAddress(-1, cp::kTrim, -1), ControlPointAddress(-1, cp::kMute, -1),
                               &logic_->GetMainView(), ControlPointValueNormalizerRef(), 0);
  EXPECT_EQ(key->GetLinePolicy(0), label.GetItem());
  EXPECT_EQ(key->GetLinePolicy(1), mute.GetItem());
  EXPECT_EQ(key->GetLinePolicy(2), value);
  EXPECT_EQ(value->GetSubscribedAddress(), ControlPointAddress(cp::kInput, cp::kTrim, 5));

  logic_->SetUpMuteLabelButton(key, ControlPointAddress(-1, cp::kTrim, -1), ControlPointAddress(-1, cp::kMute, -1),
                               &logic_->GetMainView(), ControlPointValueNormalizerRef(), 1);
  EXPECT_NE(key->GetLinePolicy(0), label.GetItem());
  EXPECT_NE(key->GetLinePolicy(1), mute.GetItem());
}

// One call makes both controls and registers them under their own ids. The key is returned and the
// encoder comes back through the last argument; both follow the same delay point.
TEST_F(TKEditorControlSetUpTest, AnEncoderStripNamesItsParameterAboveTheEncoderThatChangesIt) {
  TKEncoderControl* encoder = nullptr;
  TKLCDButtonControl* key = logic_->SetUpEncoderStrip(
      0x1500, 0x1540, ControlPointAddress(-1, cp::kDelay, -1), "DELAY", ControlPointValueNormalizerRef(),
      ControlPointValueNormalizerRef(), 4.0f, 30, &logic_->GetMainView(), &encoder);
  ASSERT_NE(key, nullptr);
  ASSERT_NE(encoder, nullptr);
  EXPECT_EQ(logic_->GetControl(0x1500), key);
  EXPECT_EQ(logic_->GetControl(0x1540), encoder);
  key->SetActive(true);
  encoder->SetActive(true);
  values_.SetKnownValue(ControlPointAddress(cp::kOutput, cp::kDelay, 2), ControlPointValue(int32_t{12}));
  logic_->GetMainView().PageChanged(ChannelPage(cp::kOutput, 2));
  EXPECT_EQ(encoder->GetSubscribedAddress(), ControlPointAddress(cp::kOutput, cp::kDelay, 2));
  const std::vector<std::string> lines = Lines(0x1500);
  EXPECT_EQ(lines[0], "DELAY ");
  EXPECT_EQ(lines[2], "    12");
  // Forget the traffic caused by binding, so that whatever is found afterwards comes from the
  // click.
  values_.calls.clear();
  Click(0x1500);  // the key only names the parameter
  EXPECT_TRUE(Sets().empty());
}

TEST_F(TKEditorControlSetUpTest, MovingAControlTakesItsValueLineAndSubscriptionsToTheNewGateway) {
  EditorClipboard clipboard;
  TKLCDButtonControl* key = logic_->CreateLCDButton(editor::kMuteKey);
  key->SetActive(true);
  // With the page shown first, the set-up below subscribes to input 5 at once, which gives the
  // move a live subscription to carry over.
  logic_->GetMainView().PageChanged(ChannelPage(cp::kInput, 5));
  logic_->SetUpMuteLabelButton(key, ControlPointAddress(-1, cp::kLevel, -1), ControlPointAddress(-1, cp::kMute, -1),
                               &logic_->GetMainView(), ControlPointValueNormalizerRef(), 0);
  values_.calls.clear();
  // Moving to the gateway already in use must be a no-op: dropping and renewing the subscriptions
  // would show up as calls.
  logic_->MoveControlToGateway(*key, logic_->GetValueGateway());
  EXPECT_TRUE(values_.calls.empty());

  logic_->MoveControlToGateway(*key, &clipboard);
  const ControlPointAddress level(cp::kInput, cp::kLevel, 5);
  bool levelDropped = false;
  // Several points may be unsubscribed during the move, so the calls are searched for the level
  // point instead of relying on their order.
  for (const testkit::GatewayCall& call : values_.CallsOf("Unsubscribe")) levelDropped |= call.addresses[0] == level;
  EXPECT_TRUE(levelDropped);
  // The old gateway must see subscriptions leave and none come back; new ones belong to the
  // clipboard.
  EXPECT_TRUE(values_.CallsOf("Subscribe").empty());
  auto* value = dynamic_cast<TKSingleAddressLinePolicy*>(key->GetLinePolicy(2));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetGatewayInUse(), &clipboard);
  ASSERT_EQ(clipboard.SetControlPointValues(ListAddressSet(level), SingleValueSet(ControlPointValue(int32_t{3})),
                                            nullptr, 0),
            -1);  // no daemon behind the clipboard, but its subscribers are told
  EXPECT_EQ(value->GetRawValue(), ControlPointValue(int32_t{3}));
  // The clipboard is a local that is destroyed when this body ends, before the fixture's logic and
  // its controls. Moving the key back keeps it from pointing at a dead gateway.
  logic_->MoveControlToGateway(*key, logic_->GetValueGateway());
}

TEST_F(TKEditorControlSetUpTest, RoutedKeysReportToTheLogicAndOnlyTargetOnlyKeysKeepTheirPoint) {
  const ControlPointAddress solo(cp::kInput, cp::kSolo, 1);
  struct Row {
    const char* name;
    bool targetOnly;
    size_t sets;
  };
  // A routed key still acts on its own point, so one click sends one value; a target-only key
  // reports the click and sends none.
  const Row rows[] = {{"Routed", false, 1}, {"TargetOnly", true, 0}};
  uint16_t id = 0x1200;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto* key = logic_->Make<TKLEDButtonControl>(id);
    key->SetBaseAddress(solo);
    // Attached before the routing call, this target must have been replaced by it: its count stays
    // at 0 while the logic receives both press and release.
    CountingTarget earlier;
    key->AddTarget(&earlier);
    if (row.targetOnly) {
      logic_->AttachTargetOnlyButton(key);
    } else {
      logic_->AttachButtonToLogic(key);
    }
    logic_->events.clear();
    values_.calls.clear();
    // The increment gives the next row a new id, and so a key without the routing of this one.
    Click(id++);
    EXPECT_EQ(logic_->events.size(), 2u);
    EXPECT_EQ(earlier.events, 0);
    EXPECT_EQ(Sets().size(), row.sets);
  }
}

// Routing applies to keys alone. Given an encoder, the call must leave the existing target in
// place and not add the logic, so the turn reaches the encoder's own target once.
TEST_F(TKEditorControlSetUpTest, RoutingAControlThatIsNoKeyLeavesItAlone) {
  auto* encoder = logic_->Make<TKEncoderControl>(0x1342, 1u, true);
  CountingTarget own;
  encoder->AddTarget(&own);
  logic_->AttachButtonToLogic(encoder);
  Input(4, 0x1342, {1});
  EXPECT_EQ(own.events, 1);
  EXPECT_TRUE(logic_->events.empty());
}

TEST_F(TKEditorControlSetUpTest, StereoKeysShowThePairWithTheCurrentSideBrightWhileLinked) {
  TKLCDButtonControl* left = logic_->CreateLCDButton(editor::kStereoLeft);
  TKLCDButtonControl* right = logic_->CreateLCDButton(editor::kStereoRight);
  left->SetActive(true);
  right->SetActive(true);
  // Link and side are set before the update, which derives the texts and both LEDs from them. With
  // side 1 current, the right key shows 204 and the left one 51, a quarter of that.
  logic_->SetStereoLink(true);
  logic_->SetCurrentSide(1);
  logic_->UpdateStereoPairButtons();
  EXPECT_EQ(Lines(editor::kStereoLeft), (std::vector<std::string>{"STEREO", " PAIR ", " LEFT "}));
  EXPECT_EQ(Lines(editor::kStereoRight), (std::vector<std::string>{"STEREO", " PAIR ", "RIGHT "}));
  EXPECT_EQ(ShownLED(editor::kStereoRight), 204);
  EXPECT_EQ(ShownLED(editor::kStereoLeft), 51);

  // Switching sides swaps the two brightness levels; neither key goes dark while the pair is
  // linked.
  logic_->SetCurrentSide(0);
  logic_->UpdateStereoPairButtons();
  (void)Flush();
  EXPECT_EQ(ShownLED(editor::kStereoRight), 51);
  EXPECT_EQ(ShownLED(editor::kStereoLeft), 204);

  logic_->SetStereoLink(false);
  logic_->UpdateStereoPairButtons();
  (void)Flush();
  // Unlinking has to take down everything the linked state put up: all three line policies and the
  // picture on both keys.
  for (TKLCDButtonControl* key : {left, right}) {
    for (uint32_t line = 0; line < 3; ++line) EXPECT_EQ(key->GetLinePolicy(line), nullptr);
    EXPECT_EQ(key->GetShownPicture(), 0);
  }
  // Unlinked, the side keys light the current side only (lit byte 204, unlit 0).
  EXPECT_EQ(ShownLED(editor::kStereoRight), 0);
  EXPECT_EQ(ShownLED(editor::kStereoLeft), 204);
}

}  // namespace
