// TKEditorCrosspoints.cpp — the editor's crosspoint strips: view modes, paging, the held channel, the detail section and the fader that follows it.
#include "tkd/TKEditorCrosspoints.h"

#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "tkd/TKEditorModuleLogic.h"
#include "tkd/TKEditorModuleLogicInternal.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKFaderControl.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKMeterControl.h"
#include "util/LevelDisplayNormalizers.h"
#include "util/PanDisplayNormalizer.h"
#include "util/ValueNormalizerFactory.h"

#include <algorithm>
#include <cstdio>

namespace msgkit {

namespace {

namespace cc = component;
using editor_internal::ChannelOf;
using editor_internal::ContainsName;
using editor_internal::KindOf;

constexpr uint8_t kFixedOtherChannel = 0xFF;
constexpr uint8_t kFixedEditedChannel = 0xCC;
constexpr uint8_t kUnlitFollowing = 0xFF;
constexpr uint8_t kUnlitNormal = 0xCC;
constexpr float kCentre = 0.0f;
constexpr float kFullyDown = -90.0f;
// Characters kept on one text line of the held-channel key; its buffer is one byte longer for the
// terminator.
constexpr uint32_t kLineChars = 6;

// The default-constructed address stands for "no crosspoint" here: inactive strips are bound to
// it, and the detail section and fader test for it before they use an address.
bool IsZero(const ControlPointAddress& address) { return address == ControlPointAddress(); }

// (Input, Aux, parameter, input, aux) or (Bus, Output, parameter, bus, output).
ControlPointAddress CrosspointAddress(const EditorKindView& view, int16_t parameter, int32_t row, int32_t column) {
  // The order of the channel components flips with the mode. Row 2, column 5 gives (Input, Aux,
  // parameter, 5, 2) in modes 0 and 1 but (Bus, Output, parameter, 2, 5) in modes 2 and 3. Mode 4
  // would fall into the second form, so callers must check the view first.
  if (view.mode <= 1) {
    return ControlPointAddress(cc::kInput, cc::kAux, parameter, int16_t(column), int16_t(row));
  }
  return ControlPointAddress(cc::kBus, cc::kOutput, parameter, int16_t(row), int16_t(column));
}

// Works on its own copy, so the caller's level address stays intact while the pre switch of the
// same crosspoint is derived from it.
ControlPointAddress WithParameter(ControlPointAddress address, int16_t parameter) {
  address[2] = parameter;
  return address;
}

// Turns a lookup position into a channel number, with -1 for no channel. A null lookup or a
// negative position gives -1 too, so callers may pass position - 1 or an absent lookup unchecked.
int32_t ChannelAt(const IIndexLookup* lookup, int32_t position) {
  return lookup != nullptr && position >= 0 ? lookup->GetChannelIndex(position) : -1;
}

}  // namespace

namespace editor_internal {

// Sets up a strip's meter, encoder or key for a pan or a level crosspoint, then binds it. A meter
// gets its mode and no normalizer; an encoder gets the pan or fader scale. It runs again on each
// refresh because paging can turn a strip from level to pan.
void BindStripControl(TKSingleControl& control, const ControlPointAddress& address, bool panned) {
  static constexpr int32_t kMeterModePan = 3;
  static constexpr int32_t kMeterModeLevel = 4;
  static constexpr uint8_t kPannedKeyLit = 0xCC;
  static constexpr uint8_t kLevelKeyLit = 0x33;
  ControlPointValueNormalizerRef normalizer;
  if (auto* meter = dynamic_cast<TKMeterControl*>(&control); meter != nullptr) {
    meter->SetMode(panned ? kMeterModePan : kMeterModeLevel);
  } else if (dynamic_cast<TKEncoderControl*>(&control) != nullptr) {
    normalizer = panned ? GetPanNormalizer() : GetFaderLevelNormalizer();
  } else if (auto* key = dynamic_cast<TKButtonControl*>(&control); key != nullptr) {
    // Lit while the crosspoint sits at the centre or fully down; a press puts it there.
    const ControlPointValue press(panned ? kCentre : kFullyDown);
    key->SetPressValue(press);
    key->SetOnColour(panned ? kPannedKeyLit : kLevelKeyLit);
    key->RequestUpdate(TKControl::kMainBit);
    // Compares against the same value a press writes, so the key is lit exactly when pressing it
    // would change nothing.
    normalizer = GetEqualityNormalizer(press);
  }
  BindToFixedAddress(control, address, normalizer);
}

}  // namespace editor_internal

// Both offsets start at 0, and a kind outside the four keeps mode 4, which makes HasCrosspoints
// false and the stepping operations do nothing.
EditorKindView EditorKindView::DefaultFor(int16_t kind) {
  EditorKindView view;
  switch (kind) {
    case cc::kInput: view.mode = 0; break;
    case cc::kAux: view.mode = 1; break;
    case cc::kBus: view.mode = 2; break;
    case cc::kOutput: view.mode = 3; break;
    default: break;
  }
  return view;
}

int16_t EditorKindView::RowKind() const {
  if (!HasCrosspoints()) return -1;
  return mode <= 1 ? cc::kAux : cc::kBus;
}

int16_t EditorKindView::ColumnKind() const {
  if (!HasCrosspoints()) return -1;
  return mode <= 1 ? cc::kInput : cc::kOutput;
}

// Returns a copy, so a changed mode or offset takes effect only after SetKindView stores it. The
// mode and paging operations below all read, change, store and then refresh.
EditorKindView TKEditorModuleLogic::GetKindView(int16_t kind) const {
  const EditorKindView* view = kindViews_.GetValuePointer(kind);
  return view != nullptr ? *view : EditorKindView::DefaultFor(kind);
}

void TKEditorModuleLogic::SetKindView(int16_t kind, const EditorKindView& view) {
  (void)kindViews_.PutValue(kind, view);  // logged by the table; the kind keeps its default
}

// Sets a key's state with the store-only flag and asks for the redraw separately. An id without a
// single-address control is skipped, since the cast of null or of another type yields null.
void TKEditorModuleLogic::ShowKeyValue(uint16_t id, bool on) {
  auto* key = dynamic_cast<TKSingleControl*>(GetControl(id));
  if (key == nullptr) return;
  key->SetNormalizedValue(ControlPointValue(on), kSendFlagStoreOnly);
  key->RequestUpdate(TKControl::kMainBit);
}

// True means the key was used here, and ButtonEvent then stops before it tries the clipboard keys
// and its own switch.
bool TKEditorModuleLogic::CrosspointKeyPressed(uint16_t id) {
  switch (id) {
    case editor::kFixedChannelKey: StepFixedChannel(1); return true;
    case editor::kFaderFollowsKey: SetFaderFollowsCrosspoint(!faderFollowsCrosspoint_); return true;
    case editor::kPageFirstBack: StepCrosspointPage(-1, 1); return true;
    case editor::kPageSecondBack: StepCrosspointPage(-1, 0); return true;
    case editor::kPageSecondForward: StepCrosspointPage(1, 0); return true;
    case editor::kPageFirstForward: StepCrosspointPage(1, 1); return true;
    // The four view-mode keys sit two ids apart, which SetViewModeFromKey relies on when it
    // divides by 2.
    case editor::kViewModeKeys[0]:
    case editor::kViewModeKeys[0] + 2:
    case editor::kViewModeKeys[0] + 4:
    case editor::kViewModeKeys[0] + 6: SetViewModeFromKey(id); return true;
    default: return false;
  }
}

void TKEditorModuleLogic::SetViewModeFromKey(uint16_t keyId) {
  const int16_t kind = KindOf(mainView_.GetPage());
  // The key at the first id + 4 gives mode 2.
  const int32_t mode = (keyId - editor::kViewModeKeys[0]) / 2;
  const bool inputSide = kind == cc::kInput || kind == cc::kAux;
  const bool outputSide = kind == cc::kOutput || kind == cc::kBus;
  // Keeps the mode on the same side as the edited kind, so that this kind is always one of the
  // view's two axes. For a VGroup or the system neither side matches and the key is ignored.
  if (!(inputSide && mode <= 1) && !(outputSide && mode >= 2 && mode <= 3)) return;
  EditorKindView view = GetKindView(kind);
  // The offsets are left alone: the first counts rows in each mode, so switching between 0 and 1,
  // or 2 and 3, keeps both positions and only swaps which axis runs along the strips.
  view.mode = static_cast<uint8_t>(mode);
  SetKindView(kind, view);
  RefreshCrosspointStrips();
}

void TKEditorModuleLogic::StepFixedChannel(int32_t steps) {
  const int16_t kind = KindOf(mainView_.GetPage());
  EditorKindView view = GetKindView(kind);
  if (!view.HasCrosspoints()) return;
  const IIndexLookup* lookup = GetIndexLookup(view.FixedKind());
  // An empty lookup must be turned away here, as the count is the divisor below.
  if (lookup == nullptr || lookup->GetCount() == 0) return;
  const int64_t count = lookup->GetCount();
  // The remainder of a negative number is negative in C++, hence the added count and second
  // remainder. With 8 channels, offset 0 and -1 step give -1, then 7; offset 7 and +1 step give 0.
  const int64_t moved = ((int64_t{view.FixedOffset()} + steps) % count + count) % count;
  view.FixedOffset() = static_cast<int16_t>(moved);
  SetKindView(kind, view);
  RefreshCrosspointStrips();
}

void TKEditorModuleLogic::StepCrosspointPage(int32_t direction, int32_t axis) {
  const int16_t kind = KindOf(mainView_.GetPage());
  EditorKindView view = GetKindView(kind);
  if (!view.HasCrosspoints()) return;
  const bool rows = axis == 1;
  // The axis that runs along the strips moves by a whole bank, the held one by a single channel.
  // In mode 0 axis 1 moves the first offset by 16 and axis 0 the second by 1; in mode 1 it is the
  // other way round.
  const bool alongStrips = rows == view.StripsStepRows();
  const int64_t step = int64_t{direction} * (alongStrips ? editor::kNumStrips : 1);
  // A reference into the local view, so the assignment below changes what SetKindView stores.
  int16_t& offset = rows ? view.first : view.second;
  const int64_t moved = int64_t{offset} + step;
  // Only a forward step needs the channel count. With 20 channels a bank step goes from 0 to 16,
  // and the next one, to 32, is refused so that the strips are not all empty.
  if (direction > 0) {
    const IIndexLookup* lookup = GetIndexLookup(rows ? view.RowKind() : view.ColumnKind());
    if (lookup == nullptr || moved >= int64_t{lookup->GetCount()}) return;  // nothing past the last channel
  }
  // A backward step that overshoots lands on the first channel: 5 - 16 becomes 0.
  offset = static_cast<int16_t>(std::max<int64_t>(moved, 0));
  SetKindView(kind, view);
  RefreshCrosspointStrips();
}

// The whole refresh is needed because the select keys, the detail section, its pre key and the
// fader all depend on the selected strip.
void TKEditorModuleLogic::SelectStrip(int32_t strip) {
  selectedStrip_ = std::clamp(strip, 0, editor::kNumStrips - 1);
  RefreshCrosspointStrips();
}

// Binds strips, navigation keys and detail section from the edited kind's view inside one gateway
// batch. Both exits must end the batch, and BindFader opens a nested one of its own.
void TKEditorModuleLogic::RefreshCrosspointStrips() {
  IControlPointValueUpdateGateway* gateway = GetValueGateway();
  if (gateway != nullptr) gateway->BeginBatch();
  if (clipboardView_ != -1) {
    // The strips show the clipboard's sends: only the selection and the detail follow.
    ControlPointAddress address;
    for (int32_t k = 0; k < editor::kNumStrips; ++k) ShowKeyValue(uint16_t(editor::kStripSelectKey0 + k), k == selectedStrip_);
    // The strip's encoder carries its crosspoint (its select key has no address).
    auto* encoder = dynamic_cast<TKSingleControl*>(GetControl(uint16_t(editor::kStripEncoder0 + selectedStrip_)));
    // An encoder that is missing or not lit leaves the address zero, which unbinds the detail
    // section.
    if (encoder != nullptr && encoder->IsWantedActive()) address = encoder->ComputeEffectiveAddress(false);
    // The kind views do not describe a clipboard's content, so whether this is a pan is read from
    // the address itself.
    SelectCrosspoint(address, ContainsName(address, cc::kPan), !IsZero(address));
    if (gateway != nullptr) (void)gateway->EndBatch();  // a failed send is logged by the gateway
    return;
  }

  const PageIndexOffsets& page = mainView_.GetPage();
  const int16_t kind = KindOf(page);
  const int16_t channel = ChannelOf(page);
  EditorKindView view = GetKindView(kind);
  // The clipboard branch returns before this flag is read, so a change of channel made meanwhile
  // is taken up by the first normal refresh.
  if (selectionChanged_) {
    selectionChanged_ = false;
    // A newly edited channel of the held axis's kind becomes the held channel. Channel
    // numbers may have gaps, so the offset is the channel's lookup position.
    if (view.HasCrosspoints() && kind == view.FixedKind()) {
      const IIndexLookup* own = GetIndexLookup(kind);
      const int32_t position = own != nullptr ? own->GetPosition(channel) : -1;
      // A channel the lookup does not list keeps the previous held channel.
      if (position >= 0) view.FixedOffset() = static_cast<int16_t>(position);
    }
    SetKindView(kind, view);
  }

  const IIndexLookup* rowLookup = GetIndexLookup(view.RowKind());
  const IIndexLookup* columnLookup = GetIndexLookup(view.ColumnKind());
  // Valid means both lookups exist, even if empty, and is enough to address strips one by one. The
  // navigation keys also need channels on both axes.
  const bool valid = view.HasCrosspoints() && rowLookup != nullptr && columnLookup != nullptr;
  const bool hasChannels = valid && rowLookup->GetCount() > 0 && columnLookup->GetCount() > 0;
  const int64_t rowCount = valid ? rowLookup->GetCount() : 0;
  const int64_t columnCount = valid ? columnLookup->GetCount() : 0;
  // These steps must match those of StepCrosspointPage, so that a forward key is lit exactly when
  // a press would move. In mode 0 with 20 auxes it is lit at offset 0 (16 < 20) and dark at 16 (32
  // is past the end).
  const int32_t rowStep = view.StripsStepRows() ? editor::kNumStrips : 1;
  const int32_t columnStep = view.StripsStepRows() ? 1 : editor::kNumStrips;
  ShowKeyValue(editor::kPageFirstBack, hasChannels && view.first > 0);
  ShowKeyValue(editor::kPageFirstForward, hasChannels && view.first + rowStep < rowCount);
  ShowKeyValue(editor::kPageSecondBack, hasChannels && view.second > 0);
  ShowKeyValue(editor::kPageSecondForward, hasChannels && view.second + columnStep < columnCount);
  for (int32_t mode = 0; mode < 4; ++mode) {
    ShowKeyValue(uint16_t(editor::kViewModeKeys[0] + 2 * mode), hasChannels && view.mode == mode);
  }

  bool selected = false;
  int32_t lastStripChannel = -1;
  int32_t firstStripChannel = -1;
  // Counts positions along the strip axis apart from the strip number k, because a passed-over
  // strip uses up no channel. If the second aux is panned, strip 0 shows position 0, strip 1 stays
  // dark with p at 1, and strip 2 shows position 1.
  int32_t p = 0;
  for (int32_t k = 0; k < editor::kNumStrips; ++k) {
    ShowKeyValue(uint16_t(editor::kStripSelectKey0 + k), k == selectedStrip_);
    const int32_t rowPosition = view.first + (view.StripsStepRows() ? p : 0);
    const int32_t columnPosition = view.second + (view.StripsStepRows() ? 0 : p);
    const int32_t row = valid ? ChannelAt(rowLookup, rowPosition) : -1;
    const int32_t column = valid ? ChannelAt(columnLookup, columnPosition) : -1;
    // Only aux rows can be panned; bus to output crosspoints are edited as levels.
    const bool panned = valid && view.mode <= 1 && row >= 0 && rowLookup->IsPanned(int16_t(row));
    // A panned aux is edited as one pair of strips: on an odd strip it waits for the next.
    const bool skipped = panned && view.mode == 0 && (k & 1) != 0;
    const bool active = valid && row >= 0 && column >= 0 && !skipped;
    const ControlPointAddress address =
        active ? CrosspointAddress(view, panned ? cc::kPan : cc::kLevel, row, column) : ControlPointAddress();
    if (active) {
      const int32_t stripChannel = view.StripsStepRows() ? row : column;
      // Strip 0 is even and so never passed over, which makes this the channel of strip 0. The
      // last channel is overwritten by each lit strip and ends at the rightmost one.
      if (firstStripChannel < 0 && p == 0) firstStripChannel = stripChannel;
      lastStripChannel = stripChannel;
    }

    // A passed-over strip does not count as selected, which leads to the unbinding after the loop.
    // A strip that is merely inactive does count and unbinds the detail section through its zero
    // address.
    if (k == selectedStrip_ && !skipped) {
      selected = true;
      SelectCrosspoint(address, panned, active);
      if (auto* pre = dynamic_cast<TKSingleControl*>(GetControl(editor::kDetailPreKey)); pre != nullptr) {
        ControlPointAddress preAddress;
        bool lit = active && view.mode <= 1;
        if (active && panned) {
          // A panned aux has no pre switch of its own: the next aux's, when that one is plain.
          const int32_t next = ChannelAt(rowLookup, rowPosition + 1);
          // If the auxes at positions 2 and 3 are panned and plain, selecting the first lets the
          // key edit the pre switch of the second. Without a plain neighbour the address stays
          // zero and the key dark.
          lit = next >= 0 && !rowLookup->IsPanned(int16_t(next));
          if (lit) preAddress = CrosspointAddress(view, cc::kEffectPre, next, column);
        } else if (active) {
          preAddress = WithParameter(address, cc::kEffectPre);
        }
        BindToFixedAddress(*pre, preAddress, ControlPointValueNormalizerRef());
        pre->SetActive(lit);
      }
    }
    for (const uint16_t first : {editor::kStripMeter0, editor::kStripEncoder0, editor::kStripKey0}) {
      auto* control = dynamic_cast<TKSingleControl*>(GetControl(uint16_t(first + k)));
      if (control == nullptr) continue;
      // Inactive strips are bound as well, to the zero address, so that they let go of the
      // crosspoint they showed before.
      editor_internal::BindStripControl(*control, address, panned);
      control->SetActive(active);
    }
    // One pair of LEDs serves two strips and follows the even one: strip 4 drives index 2.
    if ((k & 1) == 0) {
      ShowKeyValue(uint16_t(editor::kStripPairKeyA0 + k / 2), active && panned);
      ShowKeyValue(uint16_t(editor::kStripPairKeyB0 + k / 2), active && panned);
    }
    if (auto* pre = dynamic_cast<TKSingleControl*>(GetControl(uint16_t(editor::kStripPreKey0 + k))); pre != nullptr) {
      const bool lit = active && view.mode <= 1 && !panned;
      BindToFixedAddress(*pre, lit ? WithParameter(address, cc::kEffectPre) : ControlPointAddress(),
                         ControlPointValueNormalizerRef());
      pre->SetActive(lit);
    }
    if (!skipped) ++p;
  }
  // Reached when the selected strip is an odd one that a panned aux passed over. The detail
  // section must not go on editing the crosspoint of an earlier refresh.
  if (!selected) {
    SelectCrosspoint(ControlPointAddress(), false, false);
    if (auto* pre = dynamic_cast<TKSingleControl*>(GetControl(editor::kDetailPreKey)); pre != nullptr) {
      BindToFixedAddress(*pre, ControlPointAddress(), ControlPointValueNormalizerRef());
    }
  }

  if (auto* fixedKey = dynamic_cast<TKLCDButtonControl*>(GetControl(editor::kFixedChannelKey)); fixedKey != nullptr) {
    if (!valid) {
      fixedKey->SetUnboundColour(0);
      for (uint32_t line = 0; line < TKLCDButtonControl::kNumLines; ++line) SetLCDLineText(fixedKey, line, nullptr);
    } else {
      // The held channel lies on the axis that does not run along the strips.
      const IIndexLookup* fixedLookup = view.StripsStepRows() ? columnLookup : rowLookup;
      const int32_t fixedChannel = ChannelAt(fixedLookup, view.FixedOffset());
      // Kind and channel must both match, since input 3 and aux 3 share a number.
      const bool editsFixed = kind == view.FixedKind() && fixedChannel == channel;
      fixedKey->SetUnboundColour(editsFixed ? kFixedEditedChannel : kFixedOtherChannel);
      char text[32];
      char line[kLineChars + 1];
      auto show = [&](uint32_t index) {
        // The cut also drops the newline: "COL 12\n" has seven characters and is shown as "COL
        // 12".
        snprintf(line, sizeof(line), "%s", text);  // a line holds six characters
        SetLCDLineText(fixedKey, index, line);
      };
      // Capitals mark the held axis, small letters the axis on the strips. Numbers are shown from
      // 1, so a missing channel (-1) reads 0.
      snprintf(text, sizeof(text), "%s%3u\n", view.StripsStepRows() ? "COL" : "ROW", unsigned(fixedChannel + 1));
      show(0);
      snprintf(text, sizeof(text), "%s%3u\n", view.StripsStepRows() ? "row" : "col", unsigned(firstStripChannel + 1));
      show(1);
      snprintf(text, sizeof(text), "to %3u\n", unsigned(lastStripChannel + 1));
      show(2);
    }
    fixedKey->RequestUpdate(TKControl::kAllBits);
  }
  // Must follow SelectCrosspoint, because BindFader takes the crosspoint from the fader-follows
  // key bound there.
  BindFader();
  if (gateway != nullptr) (void)gateway->EndBatch();  // a failed send is logged by the gateway
}

// Splits the selected crosspoint into a pan and a level address, fills in the missing half from a
// neighbouring aux where one fits, and binds the detail keys and encoders. A half left at zero is
// unbound.
void TKEditorModuleLogic::SelectCrosspoint(const ControlPointAddress& address, bool panned, bool active) {
  ControlPointAddress pan;
  ControlPointAddress level;
  const bool hasAddress = !IsZero(address);
  const bool onAux = hasAddress && ContainsName(address, cc::kAux);
  if (hasAddress) {
    if (panned) pan = address;
    if (active && !panned) level = address;
    const IIndexLookup* auxes = onAux ? GetIndexLookup(cc::kAux) : nullptr;
    // Neighbours are found by lookup position, not by channel number, because the numbers may have
    // gaps. Bus crosspoints get -1 here and stay without a partner.
    const int32_t position = auxes != nullptr ? auxes->GetPosition(address[4]) : -1;
    if (position >= 0) {
      const int16_t input = address[3];
      // With a panned aux at position 4 and a plain one at 5, selecting the first puts its pan and
      // the level of the second in the detail section; selecting the second gives the same pair
      // through the branch below.
      if (!IsZero(pan) && IsZero(level)) {
        const int32_t next = ChannelAt(auxes, position + 1);
        if (next >= 0 && !auxes->IsPanned(int16_t(next))) {
          level = ControlPointAddress(cc::kInput, cc::kAux, cc::kLevel, input, int16_t(next));
        }
      } else if (!IsZero(level) && IsZero(pan)) {
        // For the first aux the position becomes -1, which ChannelAt answers with no channel.
        const int32_t previous = ChannelAt(auxes, position - 1);
        if (previous >= 0 && auxes->IsPanned(int16_t(previous))) {
          pan = ControlPointAddress(cc::kInput, cc::kAux, cc::kPan, input, int16_t(previous));
        }
      }
    }
  }
  auto lcd = [this](uint16_t id) { return dynamic_cast<TKLCDButtonControl*>(GetControl(id)); };
  auto encoder = [this](uint16_t id) { return dynamic_cast<TKEncoderControl*>(GetControl(id)); };
  const ControlPointValueNormalizerRef decibels = GetDecibelsDisplayNormalizer(1, "");
  TKLCDButtonControl* panDetail = lcd(editor::kDetailPanKey);
  SetUpWaitFadeStrip(pan, panDetail, encoder(editor::kDetailPanWaitEncoder), encoder(editor::kDetailPanFadeEncoder),
                     nullptr, GetPanDisplayNormalizer());
  if (panDetail != nullptr) panDetail->SetPressValue(ControlPointValue(kCentre));
  TKLCDButtonControl* levelDetail = lcd(editor::kDetailLevelKey);
  SetUpWaitFadeStrip(level, levelDetail, encoder(editor::kDetailLevelWaitEncoder),
                     encoder(editor::kDetailLevelFadeEncoder), nullptr, decibels);
  if (levelDetail != nullptr) levelDetail->SetPressValue(ControlPointValue(kFullyDown));
  if (TKLCDButtonControl* follow = lcd(editor::kFaderFollowsKey); follow != nullptr) {
    // The address given to this key is also what BindFader reads back, so an inactive selection
    // leaves the fader nothing to follow.
    if (hasAddress && active) {
      SetUpMuteLabelButton(follow, address, address, nullptr, panned ? GetPanDisplayNormalizer() : decibels,
                           onAux ? 1 : 0);
    } else {
      SetUpMuteLabelButton(follow, ControlPointAddress(), ControlPointAddress(), nullptr, decibels, 1);
    }
  }
}

void TKEditorModuleLogic::SetFaderFollowsCrosspoint(bool on) {
  faderFollowsCrosspoint_ = on;
  BindFader();
}

void TKEditorModuleLogic::BindFader() {
  IControlPointValueUpdateGateway* gateway = GetValueGateway();
  if (gateway != nullptr) gateway->BeginBatch();
  auto* follow = dynamic_cast<TKLCDButtonControl*>(GetControl(editor::kFaderFollowsKey));
  // The crosspoint is not kept in a member: the key that displays it is the one source for it.
  const ControlPointAddress crosspoint =
      follow != nullptr && follow->IsWantedActive() ? follow->ComputeEffectiveAddress(false) : ControlPointAddress();
  // Without a crosspoint to follow the fader stays on the channel's level.
  const bool following = faderFollowsCrosspoint_ && !IsZero(crosspoint);
  if (auto* fader = dynamic_cast<TKSingleControl*>(GetControl(editor::kFader)); fader != nullptr) {
    if (following) {
      // The scale must suit the parameter, so a pan crosspoint gets the pan scale and anything
      // else the fader scale.
      BindToFixedAddress(*fader, crosspoint,
                         ContainsName(crosspoint, cc::kPan) ? GetPanNormalizer() : GetFaderLevelNormalizer());
    } else {
      // The two -1 components are filled from the main view's page, so the fader moves on with the
      // edited channel without being bound again.
      BindToPageSource(*fader, ControlPointAddress(-1, cc::kLevel, -1), &mainView_, GetFaderLevelNormalizer());
    }
  }
  if (auto* level = dynamic_cast<TKLCDButtonControl*>(GetControl(editor::kMuteKey)); level != nullptr) {
    const bool vgroup = level->ComputeEffectiveAddress(true).GetComponent(0) == cc::kVGroup;
    // The mute key takes the following colour while the fader is on a crosspoint, and for a VGroup
    // in either case.
    level->SetOffColour(following || vgroup ? kUnlitFollowing : kUnlitNormal);
    level->RequestUpdate(TKControl::kMainBit);
  }
  if (follow != nullptr) {
    follow->SetOffColour(following ? kUnlitFollowing : kUnlitNormal);
    follow->RequestUpdate(TKControl::kMainBit);
  }
  if (gateway != nullptr) (void)gateway->EndBatch();  // a failed send is logged by the gateway
}

}  // namespace msgkit
