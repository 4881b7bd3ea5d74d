// TKEditorCopyPasteTest.cpp — the editor's copy and paste of channel sections and its clipboard view.
#include "EditorTestSupport.h"

#include "controlpoints/Config.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/IndexRangeSet.h"
#include "tkd/EditorClipboard.h"
#include "tkd/TKEditorCopyPaste.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace msgkit::tktest {
namespace {

namespace cp = component;
using A = ControlPointAddress;

constexpr uint16_t kTrimEncoder = 0x1016;
constexpr uint16_t kPanEncoder = 0x1224;
constexpr uint16_t kEQEnable = 0x111E;
constexpr uint16_t kEQGainFirst = 0x1118;  // + band
constexpr uint16_t kCopy0 = 0x1020;
constexpr uint16_t kCopy1 = 0x1021;
constexpr uint16_t kView = 0x1022;
constexpr uint16_t kPaste0 = 0x1033;
constexpr uint16_t kPaste1 = 0x1034;

// The section's ordinal is the offset into two neighbouring runs of keys. The runs start eight
// apart, so only ordinals 0 to 7 fit: 0x1023 + 8 would already be 0x102B, the first paste
// selector.
uint16_t CopySelector(EditorSection section) { return uint16_t(0x1023 + int32_t(section)); }
uint16_t PasteSelector(EditorSection section) { return uint16_t(0x102B + int32_t(section)); }


// Inputs 0-7 (0-3 with six EQ bands, 4-7 with three), auxes 0-3, outputs 0-3, buses 0-1.
ConfigRef CopyPasteConfig() {
  ConfigRef config(new Config());
  (void)config->PutSingleMapping(A(cp::kInput), IndexRangeSet(IndexRange(0, 7)));
  (void)config->PutSingleMapping(A(cp::kAux), IndexRangeSet(IndexRange(0, 3)));
  (void)config->PutSingleMapping(A(cp::kOutput), IndexRangeSet(IndexRange(0, 3)));
  (void)config->PutSingleMapping(A(cp::kBus), IndexRangeSet(IndexRange(0, 1)));
  // The bands are stored under input and EQ only, so an aux, output or bus has no EQ section, and
  // inputs 4 to 7 have a shorter one than input 2, from which the tests copy.
  DoubleMappingRef bands(new DoubleMapping());
  (void)bands->PutValue(IndexRangeSet(IndexRange(0, 3)), IndexRangeSet(IndexRange(0, 5)));
  (void)bands->PutValue(IndexRangeSet(IndexRange(4, 7)), IndexRangeSet(IndexRange(0, 2)));
  (void)config->PutDoubleMapping(A(cp::kInput, cp::kEQ), bands);
  return config;
}

// The tests press keys on the editor logic and read back two things: the clipboards it filled and
// the set calls recorded in values_. Input 2 is the source of every copy that is later pasted,
// because only its seeded values differ from those of the other inputs.
class TKEditorCopyPasteTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function. Without this check the
    // rest would run on a fixture that may be half built.
    if (HasFatalFailure()) return;
    MakeCrosspointControls();
    auto led = [this](uint16_t id) { return logic_->CreateLEDButton(id); };
    for (uint16_t id = 0x1020; id <= 0x1034; ++id) {
      auto* key = Ensure<TKButtonControl>(id, led);
      if (id == kCopy0 || id == kCopy1 || id == kPaste0 || id == kPaste1) {
        logic_->AttachTargetOnlyButton(key);
      } else {
        logic_->AttachButtonToLogic(key);  // toggles, and tells the logic
      }
    }
    // Trim on the main view; pan through the bus-assign filter; EQ through its section.
    auto encoder = [this](uint16_t id) { return logic_->CreateEncoder(id, 1, 1); };
    // Each -1 is a placeholder. The page source fills the first with the kind and the last with
    // the channel, so with input 2 edited this encoder stands on (kInput, kTrim, 2).
    BindToPageSource(*Ensure<TKEncoderControl>(kTrimEncoder, encoder), A(-1, cp::kTrim, -1), &logic_->GetMainView(),
                     ControlPointValueNormalizerRef());
    BindToPageSource(*Ensure<TKEncoderControl>(kPanEncoder, encoder), A(-1, cp::kPan, -1),
                     &logic_->GetBusAssignFilter(), ControlPointValueNormalizerRef());
    BindToPageSource(*Ensure<TKButtonControl>(kEQEnable, led), A(-1, cp::kEQ, cp::kEnable, -1),
                     &logic_->GetEQFilter(0), ControlPointValueNormalizerRef());
    // The band is a fixed last component, so only kind and channel come from the page. Six
    // encoders cover the largest EQ; with input 6 edited, those of bands 3 to 5 have no band to
    // stand on.
    for (int16_t band = 0; band < 6; ++band) {
      BindToPageSource(*Ensure<TKEncoderControl>(uint16_t(kEQGainFirst + band), encoder),
                       A(-1, cp::kEQ, cp::kLevel, -1, band), &logic_->GetEQFilter(0), ControlPointValueNormalizerRef());
    }
    // What the mixer holds: zeros everywhere, and input 2's own values.
    for (int16_t input = 0; input < 8; ++input) {
      values_.SetKnownValue(A(cp::kInput, cp::kTrim, input), ControlPointValue(0.0f));
      values_.SetKnownValue(A(cp::kInput, cp::kPan, input), ControlPointValue(0.0f));
      for (int16_t band = 0; band < 6; ++band) {
        values_.SetKnownValue(A(cp::kInput, cp::kEQ, cp::kLevel, input, band), ControlPointValue(0.0f));
      }
      for (int16_t aux = 0; aux < 4; ++aux) {
        values_.SetKnownValue(A(cp::kInput, cp::kAux, cp::kLevel, input, aux), ControlPointValue(-90.0f));
      }
    }
    values_.SetKnownValue(A(cp::kInput, cp::kTrim, 2), ControlPointValue(-6.0f));
    values_.SetKnownValue(A(cp::kInput, cp::kPan, 2), ControlPointValue(0.5f));
    for (int16_t band = 0; band < 6; ++band) {
      values_.SetKnownValue(A(cp::kInput, cp::kEQ, cp::kLevel, 2, band), ControlPointValue(float(band + 1)));
    }
    for (int16_t aux = 0; aux < 4; ++aux) {
      values_.SetKnownValue(A(cp::kInput, cp::kAux, cp::kLevel, 2, aux), ControlPointValue(float(-20 - aux)));
    }
    SetConfig(CopyPasteConfig());
  }

  void Select(std::initializer_list<uint16_t> selectors) {
    // Clears copy and paste selectors alike, 0x1023 to 0x1032, so each call replaces the whole
    // selection and an empty list leaves none on. A test must therefore press its copy key before
    // it selects for the paste.
    for (uint16_t id = 0x1023; id <= 0x1032; ++id) logic_->SetButtonValue(id, false);
    for (uint16_t id : selectors) {
      logic_->SetButtonValue(id, true);
      PressKey(id);
    }
  }
  // The points the mixer was asked to set, with their values, since the last clear.
  std::vector<std::pair<A, ControlPointValue>> SetValues() const {
    std::vector<std::pair<A, ControlPointValue>> out;
    for (const testkit::GatewayCall& call : Sets()) {
      for (size_t i = 0; i < call.addresses.size(); ++i) {
        // When a call carries fewer values than addresses, its last value stands for the rest:
        // three addresses with the one value 0.5 give three pairs with 0.5. A call with addresses
        // needs at least one value, as back() of an empty list is undefined.
        out.emplace_back(call.addresses[i], i < call.values.size() ? call.values[i] : call.values.back());
      }
    }
    return out;
  }
  // Runs a whole paste and returns what it sent, in order. The record is cleared after the edit
  // and the selection, just before the key, so that sets made by those steps do not count as
  // pasted.
  std::vector<std::pair<A, ControlPointValue>> PasteOnto(int16_t kind, int32_t channel, uint16_t pasteKey,
                                                         std::initializer_list<uint16_t> selectors) {
    Edit(kind, channel);
    Select(selectors);
    values_.calls.clear();
    PressKey(pasteKey);
    return SetValues();
  }
  SingleAddressSubscriber* Single(uint16_t id) { return dynamic_cast<SingleAddressSubscriber*>(logic_->GetControl(id)); }
};

using SetList = std::vector<std::pair<A, ControlPointValue>>;

TEST_F(TKEditorCopyPasteTest, PasteSetsTheSelectedCopiedSectionsOnTheEditedChannel) {
  Edit(cp::kInput, 2);
  Select({CopySelector(EditorSection::kTrim), CopySelector(EditorSection::kPan)});
  PressKey(kCopy0);
  ASSERT_TRUE(logic_->GetClipboard(0).GetSection(cp::kTrim));
  ASSERT_TRUE(logic_->GetClipboard(0).GetSection(cp::kPan));
  EXPECT_FALSE(logic_->GetClipboard(0).GetSection(cp::kEQ));

  struct Case {
    const char* name;
    int16_t input;
    // An initializer_list does not own its elements. Written as nested braces in the array's own
    // initialiser, they live as long as cases; assigning this member later from a temporary list
    // would leave it dangling.
    std::initializer_list<uint16_t> pasteSelectors;
    SetList sent;
  };
  const Case cases[] = {
      {"TrimAndPan", 5,
       {PasteSelector(EditorSection::kTrim), PasteSelector(EditorSection::kPan)},
       {{A(cp::kInput, cp::kTrim, 5), ControlPointValue(-6.0f)}, {A(cp::kInput, cp::kPan, 5), ControlPointValue(0.5f)}}},
      {"TrimOnly", 6, {PasteSelector(EditorSection::kTrim)}, {{A(cp::kInput, cp::kTrim, 6), ControlPointValue(-6.0f)}}},
      // EQ was not copied: its selector alone pastes nothing.
      {"SectionNeverCopied", 7, {PasteSelector(EditorSection::kEQ)}, {}},
      {"NoSelector", 7, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole list is compared, so order counts and an extra write fails: trim has to go out
    // before pan. All cases paste from the one copy above, so a paste must also leave the
    // clipboard filled.
    EXPECT_EQ(PasteOnto(cp::kInput, c.input, kPaste0, c.pasteSelectors), c.sent);
  }
  // Clipboard 1 was never filled.
  EXPECT_EQ(PasteOnto(cp::kInput, 7, kPaste1, {PasteSelector(EditorSection::kTrim)}), SetList{});
}

TEST_F(TKEditorCopyPasteTest, CopyWithoutSelectorStoresNothingButFlashesItsPasteKey) {
  Edit(cp::kInput, 2);
  Select({});
  const uint64_t copiedAt = fakeNowMicros;
  PressKey(kCopy1);
  EXPECT_EQ(logic_->GetClipboard(1).GetNumSections(), 0u);
  // The logic has to ask for its next pulse no later than the end of the flash, or the key would
  // stay lit too long.
  EXPECT_LE(logic_->NextPulseTime(fakeNowMicros, 0), copiedAt + 250000);
  struct Case {
    const char* name;
    // Microseconds after the press, in rising order because the clock moves forward through the
    // cases. The end of the flash is exclusive: lit at 249999, over at 250000.
    uint64_t after;
    bool lit;
    uint8_t litByte;
  };
  const Case cases[] = {
      {"Flashing", 0, true, 0x33},
      {"StillFlashing", 249999, true, 0x33},
      {"Over", 250000, false, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakeNowMicros = copiedAt + c.after;
    logic_->OnPulse(fakeNowMicros, fakeNowMicros);
    EXPECT_EQ(logic_->GetControlBoolValue(kPaste1), c.lit);
    // The flash swaps the key's on colour to 0x33 while it lasts, and 0xFF has to be back
    // afterwards although the key is then off.
    EXPECT_EQ(Control<TKButtonControl>(kPaste1)->GetOnColour(), c.litByte);
  }
  EXPECT_EQ(LED(kPaste1), 0x00);
}

TEST_F(TKEditorCopyPasteTest, SectionTheChannelLacksIsNeitherCopiedNorPastedAndItsSelectorsGoDark) {
  // Auxes have no EQ bands in this configuration.
  Edit(cp::kAux, 1);
  Select({CopySelector(EditorSection::kEQ), PasteSelector(EditorSection::kEQ)});
  (void)Flush();
  EXPECT_FALSE(logic_->IsSectionAvailable(EditorSection::kEQ));
  // Both selectors have just been selected, so it is their on colour, and not a cleared selection,
  // that has to make them dark.
  EXPECT_EQ(Control<TKButtonControl>(CopySelector(EditorSection::kEQ))->GetOnColour(), 0);
  EXPECT_EQ(Control<TKButtonControl>(PasteSelector(EditorSection::kEQ))->GetOnColour(), 0);
  PressKey(kCopy0);
  EXPECT_FALSE(logic_->GetClipboard(0).GetSection(cp::kEQ));

  Edit(cp::kInput, 2);
  Select({CopySelector(EditorSection::kEQ)});
  EXPECT_EQ(Control<TKButtonControl>(CopySelector(EditorSection::kEQ))->GetOnColour(), 0xCC);
  PressKey(kCopy0);
  // Fatal, because with no EQ in the clipboard the empty paste below would prove nothing about the
  // aux.
  ASSERT_TRUE(logic_->GetClipboard(0).GetSection(cp::kEQ));
  EXPECT_EQ(PasteOnto(cp::kAux, 1, kPaste0, {PasteSelector(EditorSection::kEQ)}), SetList{});
}

TEST_F(TKEditorCopyPasteTest, PastingOntoFewerEQBandsSetsOnlyTheBandsTheChannelHas) {
  Edit(cp::kInput, 2);
  Select({CopySelector(EditorSection::kEQ)});
  PressKey(kCopy0);
  SetList bands;
  for (int16_t band = 0; band < 3; ++band) {
    // Input 6 has bands 0 to 2 and should get 1, 2 and 3. The values 4 to 6 from input 2's upper
    // bands have no place to go.
    bands.emplace_back(A(cp::kInput, cp::kEQ, cp::kLevel, 6, band), ControlPointValue(float(band + 1)));
  }
  SetList sent = PasteOnto(cp::kInput, 6, kPaste0, {PasteSelector(EditorSection::kEQ)});
  std::erase_if(sent, [](const auto& set) { return set.first[2] != cp::kLevel; });  // the enable key has no value here
  // A band's gain shows on its encoder and on its key's line: both may write it, alike.
  sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
  // std::unique drops only equal neighbours, so two writes to one band with different values would
  // both remain and fail here.
  EXPECT_EQ(sent, bands);
}

TEST_F(TKEditorCopyPasteTest, SendsOfAnInputNeverPasteOntoAnOutput) {
  Edit(cp::kInput, 2);
  Select({CopySelector(EditorSection::kSends)});
  PressKey(kCopy0);
  EXPECT_TRUE(logic_->GetClipboard(0).GetSection(cp::kAux));
  EXPECT_FALSE(logic_->GetClipboard(0).GetSection(cp::kPosition));

  // The clipboard holds input-to-aux points and an output has none of those, so nothing may go out
  // even with the selector on.
  EXPECT_EQ(PasteOnto(cp::kOutput, 1, kPaste0, {PasteSelector(EditorSection::kSends)}), SetList{});
  // Each crosspoint is written once, with its level: the strip keys and meters that
  // show the same point write nothing of their own.
  SetList sent = PasteOnto(cp::kInput, 3, kPaste0, {PasteSelector(EditorSection::kSends)});
  // Only the input component changes, from 2 to 3. Aux 1, for instance, goes from (2, 1) to (3, 1)
  // and keeps its -21.
  const SetList sends = {{A(cp::kInput, cp::kAux, cp::kLevel, 3, 0), ControlPointValue(-20.0f)},
                      {A(cp::kInput, cp::kAux, cp::kLevel, 3, 1), ControlPointValue(-21.0f)},
                      {A(cp::kInput, cp::kAux, cp::kLevel, 3, 2), ControlPointValue(-22.0f)},
                      {A(cp::kInput, cp::kAux, cp::kLevel, 3, 3), ControlPointValue(-23.0f)}};
  ASSERT_EQ(sent.size(), sends.size());
  for (size_t i = 0; i < sends.size(); ++i) {
    EXPECT_EQ(sent[i].first, sends[i].first);
    EXPECT_NEAR(sent[i].second.GetFloat(), sends[i].second.GetFloat(), 0.01f);
  }
}

// Goes from opening the view to closing it and then pasting, each step building on the one before.
// The recorded calls are cleared once before the view opens, so both later checks for no sets
// cover all that happens while it is open.
TEST_F(TKEditorCopyPasteTest, ClipboardViewEditsTheClipboardAloneAndGivesTheControlsBack) {
  Edit(cp::kInput, 2);
  Select({CopySelector(EditorSection::kTrim), CopySelector(EditorSection::kPan), CopySelector(EditorSection::kSends)});
  PressKey(kCopy0);
  values_.calls.clear();

  PressKey(kView);  // the last viewed clipboard: 0
  ASSERT_EQ(logic_->GetClipboardView(), 0);
  EXPECT_TRUE(logic_->GetControlBoolValue(kView));
  struct Shown {
    const char* name;
    uint16_t id;
    A address;
    float value;
  };
  // Trim and pan appear on input 0 although they were copied from input 2, whereas a send keeps
  // the full address it was stored with.
  const Shown shown[] = {
      {"TrimOnThePlaceholderInput", kTrimEncoder, A(cp::kInput, cp::kTrim, 0), -6.0f},
      {"PanOnThePlaceholderInput", kPanEncoder, A(cp::kInput, cp::kPan, 0), 0.5f},
      {"SendOnItsStoredPoint", 0x1346, A(cp::kInput, cp::kAux, cp::kLevel, 2, 1), -21.0f},
  };
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.name);
    SingleAddressSubscriber* control = Single(s.id);
    // The clipboard itself takes the place of the value gateway, which is why turning a control
    // changes the clipboard and not the mixer.
    EXPECT_EQ(control->GetGatewayInUse(), &logic_->GetClipboard(0));
    EXPECT_EQ(control->GetSubscribedAddress(), s.address);
    EXPECT_NEAR(control->GetRawValue().GetFloat(-99.0f), s.value, 0.01f);
  }
  EXPECT_FALSE(Control<TKEncoderControl>(kEQGainFirst)->IsWantedActive());  // EQ was not copied
  EXPECT_EQ(LED(kCopy0), 0x03);
  // A strip picked in the view points the detail section at its stored send (the
  // detail itself stays dark: no section holds it).
  PressKey(0x1311);
  auto* detail = dynamic_cast<SingleAddressSubscriber*>(Control<TKLCDButtonControl>(0x1309)->GetLinePolicy(0));
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->ComputeEffectiveAddress(true), A(cp::kInput, cp::kAux, cp::kLevel, 2, 1));
  EXPECT_EQ(detail->GetSubscribedAddress(), A());

  // Turning a control edits the clipboard; nothing reaches the mixer.
  Single(kTrimEncoder)->SetRawValue(ControlPointValue(-3.0f), 0);
  Single(0x1346)->SetRawValue(ControlPointValue(-9.0f), 0);
  // The other clipboard is empty: every section control goes dark, and back.
  PressKey(kCopy1);
  // While the view is open, the copy and paste keys only choose which clipboard it shows: kCopy1
  // switches to 1 and kPaste0 back to 0. Neither may copy or paste, or clipboard 1 would be filled
  // or a set recorded.
  EXPECT_EQ(logic_->GetClipboardView(), 1);
  EXPECT_FALSE(Control<TKEncoderControl>(kTrimEncoder)->IsWantedActive());
  PressKey(kPaste0);
  EXPECT_NEAR(Single(kTrimEncoder)->GetRawValue().GetFloat(-99.0f), -3.0f, 0.01f);
  EXPECT_TRUE(Sets().empty());

  PressKey(kView);  // closes the view
  ASSERT_EQ(logic_->GetClipboardView(), -1);
  SingleAddressSubscriber* trim = Single(kTrimEncoder);
  EXPECT_EQ(trim->GetGatewayInUse(), logic_->GetValueGateway());
  EXPECT_EQ(trim->GetSubscribedAddress(), A(cp::kInput, cp::kTrim, 2));
  EXPECT_TRUE(Control<TKEncoderControl>(kEQGainFirst)->IsWantedActive());
  EXPECT_EQ(Single(0x1346)->GetSubscribedAddress(), A(cp::kInput, cp::kAux, cp::kLevel, 2, 1));
  EXPECT_TRUE(Sets().empty());

  // What the view changed is what pastes now.
  const SetList sent = PasteOnto(cp::kInput, 4, kPaste0, {PasteSelector(EditorSection::kTrim), PasteSelector(EditorSection::kSends)});
  EXPECT_NE(std::find(sent.begin(), sent.end(), std::make_pair(A(cp::kInput, cp::kTrim, 4), ControlPointValue(-3.0f))),
            sent.end());
  bool sendPasted = false;
  for (const auto& [address, value] : sent) {
    // Adding 9 tests for -9 to within 0.01. Each write to this point overwrites the flag, so if
    // there were several the last one would decide.
    if (address == A(cp::kInput, cp::kAux, cp::kLevel, 4, 1)) sendPasted = std::abs(value.GetFloat() + 9.0f) < 0.01f;
  }
  EXPECT_TRUE(sendPasted);
}

TEST_F(TKEditorCopyPasteTest, AnyOtherKeyDoesNothingWhileTheViewIsOpen) {
  Edit(cp::kInput, 2);
  PressKey(kView);
  ASSERT_EQ(logic_->GetClipboardView(), 0);
  PressKey(0x1404);  // a kind key
  // The qualified name turns off virtual dispatch, so the editor's own handler runs even if the
  // type of logic_ overrides ButtonEvent.
  logic_->TKEditorModuleLogic::ButtonEvent(kButtonEventTurn, 1, dynamic_cast<IButtonControlSource*>(
                                                                    logic_->CreateEncoder(editor::kStepEncoder, 4, 1)));
  EXPECT_EQ(logic_->GetSideView(0).GetPage(), ChannelPage(cp::kInput, 2));
  EXPECT_EQ(logic_->GetApplyDeadline(), TKEditorModuleLogic::kNoDeadline);
  // A view record closes the view.
  Edit(cp::kInput, 3);
  EXPECT_EQ(logic_->GetClipboardView(), -1);
  // The trim is back on the edited channel and not on the placeholder input 0, so closing the view
  // this way restores the controls just as the view key does.
  EXPECT_EQ(Single(kTrimEncoder)->GetSubscribedAddress(), A(cp::kInput, cp::kTrim, 3));
}

}  // namespace
}  // namespace msgkit::tktest
