// TKFaderModuleLogic.cpp — the fader pack: sixteen channel strips bound by the frame's description, four button pages.
#include "tkd/TKFaderModuleLogic.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/IPAliasTable.h"
#include "support/SysexValueHelpers.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKFaderControl.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKLCDButtonLinePolicy.h"
#include "tkd/TKPageGroup.h"
#include "util/DisplayNormalizerForCategory.h"
#include "util/RangeLimitedValueNormalizer.h"

#include <algorithm>
#include <cstring>

namespace msgkit {

namespace {

namespace cc = component;

// Turns a frame's description into bound channel strips and works four page keys over many logical
// ones. HandleModuleData passes a description to ApplyDescription, which writes addresses into
// each strip's controls and then sets up that strip's page controller, whose notification moves
// the strip to the group's page. MixerConfigurationChanged rebuilds the aux table that the sixteen
// page controllers share and notifies them again. Page keys have one control per page;
// ControlInputReceived and MapPageButton translate between those ids and the four the module
// knows, both using auxPage_.
constexpr uint32_t kFaderDescriptionMinBytes = 35;
// Each minimum is the end of the last field read under it: the second address starts at 19 and
// takes 16 bytes (35), the range end starts at 42 and takes 5 (47), the mute text starts at 84 and
// takes 6 (90). A longer layout needs its own minimum before its bytes are read.
constexpr uint32_t kFaderDescriptionRangeBytes = 47;
constexpr uint32_t kFaderDescriptionMuteBytes = 90;
// Sizes the flag array in MixerConfigurationChanged; auxes numbered 512 or higher are left out of
// the table.
constexpr int16_t kMaxListedAux = 512;

// base + n × step, component by component.
ControlPointAddress StripAddress(const ControlPointAddress& base, const ControlPointAddress& step, int32_t n) {
  // With a base index of 5 and a step of 1, n = 3 gives 8; components whose step is 0 keep the
  // base's value.
  ControlPointAddress out = base;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    out.SetComponent(i, static_cast<int16_t>(base.GetComponent(i) + n * step.GetComponent(i)));
  }
  return out;
}

bool HasNonZeroComponent(const ControlPointAddress& address) {
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    if (address.GetComponent(i) != 0) return true;
  }
  return false;
}

// The smallest listed channel above `index`, as a position; -1 when none is.
int32_t NextListedPosition(const IIndexLookup& lookup, int16_t index) {
  // The scan compares every entry, so the lookup need not be sorted. With channels 2, 5 and 9 at
  // positions 0 to 2, index 3 gives position 1. bestIndex has a meaning only once best is set.
  int32_t best = -1;
  int32_t bestIndex = 0;
  const int32_t count = static_cast<int32_t>(lookup.GetCount());
  for (int32_t p = 0; p < count; ++p) {
    const int32_t channel = lookup.GetChannelIndex(p);
    if (channel > index && (best < 0 || channel < bestIndex)) {
      best = p;
      bestIndex = channel;
    }
  }
  return best;
}

}  // namespace

// Translates the group's page into the offsets one subscriber needs. Null goes straight to the
// base class, because the translation reads the subscriber's own base address.
void TKFaderModuleLogic::AuxPageController::NotifyPageSubscriber(IPageChangeSubscriber* subscriber) {
  if (subscriber == nullptr) {
    SimplePageController::NotifyPageSubscriber(nullptr);
    return;
  }
  const PageIndexOffsets& page = GetPage();
  const int16_t p0 = page.component[0];
  const int16_t p1 = page.component[1];
  const int16_t empty = page.component[2];
  auto* single = dynamic_cast<SingleAddressSubscriber*>(subscriber);
  // Without a lookup, or for a subscriber that has no base address, the cast or the test fails and
  // the plain or swapped page below applies.
  if (lookup != nullptr && single != nullptr) {
    const ControlPointAddress& base = single->GetBaseAddress();
    int32_t auxAt = -1;
    // Looks for the aux name directly after the input name, at any of the first three pairs; auxAt
    // is the position of the aux name, and its index lies the same distance behind the name
    // prefix.
    for (uint32_t j = 1; j <= 3; ++j) {
      if (base.GetComponent(j) == cc::kAux && base.GetComponent(j - 1) == cc::kInput) auxAt = static_cast<int32_t>(j);
    }
    if (auxAt > 0) {
      // An input's aux send: step through the listed auxes from the range's first aux.
      const uint32_t x = base.GetNamePrefixLength() + static_cast<uint32_t>(auxAt);
      const int16_t step = single->GetOffsetAddress(0).GetComponent(x);
      const bool bySteps = step != 0;
      // The strip's base was already advanced by stripOffset steps in ApplyDescription, so this
      // takes them back: base aux 10 at strip offset 3 with step 1 gives 7, the aux of the range's
      // first strip.
      const int16_t first = static_cast<int16_t>(base.GetComponent(x) - stripOffset * step);
      int32_t position = lookup->GetPosition(first);
      // The first aux may itself be unlisted, for example a panned one; the range then starts at
      // the next listed aux above it.
      if (position < 0) position = NextListedPosition(*lookup, first);
      // Pages and strip offsets count listed auxes, not aux numbers. With 0, 1, 4 and 5 listed and
      // first = 0, the strip at offset 2 shows aux 4 on page offset 0.
      if (position >= 0) position += p1 + (bySteps ? stripOffset : 0);
      const int32_t aux = position >= 0 ? lookup->GetChannelIndex(position) : -1;
      if (aux < 0) {
        // No listed aux is left for this strip, so it gets zero offsets and a 1 in the argument
        // that otherwise carries the page's third component.
        subscriber->PageChanged(0, 0, 1);
        return;
      }
      // The move is relative to this strip's own base, not to the range's first aux: base aux 2
      // that must show aux 4 gives k = 2.
      const auto k = static_cast<int16_t>(aux - base.GetComponent(x));
      // When the strips step across auxes the aux move is the first argument; when they share one
      // aux it is the second. The other argument takes the group's page component for the
      // remaining index.
      if (bySteps) {
        subscriber->PageChanged(k, swapped ? p0 : p1, empty);
      } else {
        subscriber->PageChanged(swapped ? p1 : p0, k, empty);
      }
      return;
    }
  }
  if (swapped) {
    subscriber->PageChanged(p1, p0, empty);
  } else {
    SimplePageController::NotifyPageSubscriber(subscriber);
  }
}

// Creates the controls without addresses; ApplyDescription later finds them by id and binds them.
// The four controls of a strip share one page controller, so a single notification moves the whole
// strip. A factory may return null, hence the check before each use.
TKFaderModuleLogic::TKFaderModuleLogic(const TKModuleLogicContext& context) : TKModuleLogic(context) {
  (void)CreateLEDButton(kPageLED);  // each factory logs its own failure
  for (uint32_t s = 0; s < kNumStrips; ++s) {
    IPageController* page = &stripPages_[s];
    TKLCDButtonControl* mute = CreateLCDButton(static_cast<uint16_t>(kMuteBase + s));
    if (mute != nullptr) mute->SetPageSource(page);
    TKFaderControl* fader = CreateFader(FaderId(s));
    if (fader != nullptr) fader->SetPageSource(page);
    const auto selectId = static_cast<uint16_t>(kSelectBase + s);
    TKControl* select = AddControl(TKControlRef(
        NewObject<ShowEQButtonControl>(this, selectId, GetValueGateway(), GetControlLogicGateway())));
    // The cast also yields null when the control could not be added, so one test covers both
    // cases.
    if (auto* button = dynamic_cast<ShowEQButtonControl*>(select); button != nullptr) button->SetPageSource(page);
    TKLEDButtonControl* listen = CreateLEDButton(static_cast<uint16_t>(kListenBase + s));
    if (listen != nullptr) listen->SetPageSource(page);
  }
  SetAuxPageCount(4);
  TKEncoderControl* encoder = CreateEncoder(kPageEncoder, 4, 1);
  if (encoder != nullptr) {
    // Replaces the encoder's targets with this module, so that turns and pushes arrive in
    // ButtonEvent.
    encoder->ClearTargets();
    encoder->AddTarget(this);
    encoder->SetActive(true);
    encoder->SetAcceleration(3.0f, 100);
  }
}

void TKFaderModuleLogic::ControlInputReceived(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length,
                                              uint16_t moduleClock) {
  // The module reports its keys as 528 to 531 whatever page is shown. On page 2, key 529 becomes
  // 537, the control that belongs to that page. MapPageButton does the reverse on the way out.
  if (controlId >= kPageButtonBase && controlId < kPageButtonBase + 4) {
    controlId = static_cast<uint16_t>(controlId + 4 * auxPage_);
  }
  TKModuleLogic::ControlInputReceived(command, controlId, data, length, moduleClock);
}

// Ids outside the page key range return 0 unchanged, so callers can pass any control id. On -1 the
// id is left as it was.
int32_t TKFaderModuleLogic::MapPageButton(uint16_t& controlId) const {
  if (controlId < kPageButtonBase || controlId >= kPageButtonEnd) return 0;
  const int32_t first = kPageButtonBase + 4 * auxPage_;
  if (controlId < first || controlId > first + 3) return -1;
  // The mask finds the key's place in its page because 528 is a multiple of 4: on page 2, 537 & 3
  // is 1, which gives 529.
  controlId = static_cast<uint16_t>(kPageButtonBase + (controlId & 3));
  return 0;
}

int32_t TKFaderModuleLogic::QueueCommand(uint8_t command, uint16_t controlId, uint8_t subKey, const uint8_t* data,
                                         uint8_t length, bool transient) {
  // A hidden key reports success although nothing is queued; its state goes out when SelectAuxPage
  // asks that page's keys for an update.
  if (MapPageButton(controlId) != 0) return 0;  // a key of a page not shown
  return TKModuleLogic::QueueCommand(command, controlId, subKey, data, length, transient);
}

void TKFaderModuleLogic::CancelCommand(uint8_t command, uint16_t controlId, uint8_t subKey) {
  // Hidden and shown keys share the same four module ids, so cancelling for a hidden key would
  // remove the shown key's command.
  if (MapPageButton(controlId) != 0) return;
  TKModuleLogic::CancelCommand(command, controlId, subKey);
}

void TKFaderModuleLogic::SelectAuxPage(uint32_t page, bool force) {
  // The inner maximum keeps the subtraction from wrapping to a huge number while there are no
  // pages yet.
  page = std::min(page, std::max(auxPageCount_, 1u) - 1);
  if (!force && static_cast<int32_t>(page) == auxPage_) return;
  // The page must change before the updates are requested, since QueueCommand decides by auxPage_
  // which keys may send.
  auxPage_ = static_cast<int32_t>(page);
  for (uint32_t k = 0; k < 4; ++k) {
    // Only the new page's keys are asked to update; they overwrite what the old page left on the
    // same four keys. A key that could not be created is skipped.
    TKControl* key = GetControl(static_cast<uint16_t>(kPageButtonBase + 4 * page + k));
    if (key != nullptr) key->RequestUpdate(TKControl::kAllBits);
  }
}

// The page count only grows: a smaller count leaves the existing pages and their keys in place.
// The cap of 60 pages makes 240 ids, 528 to 767, which ends exactly at kPageButtonEnd.
void TKFaderModuleLogic::SetAuxPageCount(uint32_t count) {
  count = std::min(count, kMaxAuxPages);
  while (auxPageCount_ < count) {
    for (uint32_t k = 0; k < 4; ++k) {
      const auto id = static_cast<uint16_t>(kPageButtonBase + 4 * auxPageCount_ + k);
      if (GetControl(id) == nullptr) (void)CreateLCDButton(id);  // logged by the factory
    }
    ++auxPageCount_;
  }
  const uint32_t last = auxPageCount_ > 0 ? auxPageCount_ - 1 : 0;
  // Forced, because the page number usually stays the same while the keys behind it may have just
  // been made.
  SelectAuxPage(std::min(static_cast<uint32_t>(auxPage_), last), true);
}

void TKFaderModuleLogic::ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource*) {
  if (kind == kButtonEventTurn) {
    // The lower limit is applied while the value is still signed; a turn to -1 converted to
    // unsigned would be clamped to the last page instead of page 0.
    SelectAuxPage(static_cast<uint32_t>(std::max(0, auxPage_ + amount)), false);
  } else if (kind == kButtonEventPress && amount > 0) {
    SelectAuxPage(0, false);
  }
}

void TKFaderModuleLogic::HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) {
  if (type == kModuleDataDescription) {
    // Null data is handed on with length 0 and means a reset, not an error.
    ApplyDescription(data, data != nullptr ? length : 0);
    return;
  }
  if (type == kModuleDataPageSelect) {
    if (data == nullptr || length < 2) return;
    // The first byte is the mode: 1 moves forward, 2 moves back and other values select the page
    // directly. On page 3, the bytes 2, 1 give page 2.
    const int32_t v = data[1];
    int32_t page = v;
    if (data[0] == 1) page = auxPage_ + v;
    if (data[0] == 2) page = auxPage_ - v;
    SelectAuxPage(static_cast<uint32_t>(std::max(page, 0)), false);
    return;
  }
  HandleCommonModuleData(type, data, length);
}

void TKFaderModuleLogic::ApplyDescription(const uint8_t* data, uint32_t length) {
  // A description that is too short changes nothing; null passes this test and clears strips 0 to
  // 15, because base and step then stay empty.
  if (data != nullptr && length < kFaderDescriptionMinBytes) return;
  const bool reset = data == nullptr;
  const uint8_t group = reset ? 0 : data[0];
  // Both ends are limited to the last strip, which keeps s a valid index into stripPages_. A first
  // strip above the last one makes the loop below run zero times.
  const uint32_t firstStrip = reset ? 0 : std::min<uint32_t>(data[1], 15);
  const uint32_t lastStrip = reset ? 15 : std::min<uint32_t>(data[2], 15);
  ControlPointAddress base;
  ControlPointAddress step;
  if (!reset) {
    ReadControlPointAddress(base, data + 3);
    ReadControlPointAddress(step, data + 19);
  }
  const uint8_t selectionGroup = !reset && length > 35 ? data[35] : 0;
  // The range needs both the longer layout and a non-zero flag byte; otherwise the normalizer is
  // asked for without custom limits.
  const bool customRange = !reset && length >= kFaderDescriptionRangeBytes && data[36] != 0;
  const uint32_t rangeStart = customRange ? SevenBitBytesToValue(data + 37, 5) : 0;
  const uint32_t rangeEnd = customRange ? SevenBitBytesToValue(data + 42, 5) : 0;
  const bool customMute = !reset && length >= kFaderDescriptionMuteBytes;
  ControlPointAddress muteBase;
  ControlPointAddress muteStep;
  uint8_t unlit = 0xCC;
  uint8_t lit = 0x33;
  bool invert = false;
  String muteText(" MUTE ");
  if (customMute) {
    ReadControlPointAddress(muteBase, data + 47);
    ReadControlPointAddress(muteStep, data + 63);
    // A colour arrives as two nibbles, the low one first: 0x0C and 0x0C give 0xCC.
    unlit = static_cast<uint8_t>((data[79] & 0x0F) | (data[80] << 4));
    lit = static_cast<uint8_t>((data[81] & 0x0F) | (data[82] << 4));
    invert = data[83] != 0;
    // The six text bytes carry no terminator, so the buffer has a seventh byte for it.
    char text[7];
    std::memcpy(text, data + 84, 6);
    text[6] = '\0';
    muteText = String(text);
  }

  // 1. The base point's normalizer.
  ControlPointValueNormalizerRef normalizer;
  int32_t category = -1;
  if (ClassifyControlPointAddress(base, &category) < 0) {
    // A first component of 0 (no point) or -1 (keep the present binding) is a valid request and is
    // not logged; the normalizer then stays null.
    if (base.GetComponent(0) != 0 && base.GetComponent(0) != -1) {
      String text;
      (void)base.ToString(text, false);
      (void)WriteLogLine(kLogError, "FaderPack:  Unsupported base control point for fader: [%s]\n", text.Cstr());
    }
  } else {
    normalizer = GetRangeLimitedValueNormalizer(category, customRange, static_cast<int32_t>(rangeStart),
                                                static_cast<int32_t>(rangeEnd),
                                                base.FindComponent(cc::kPositionPercent) >= 0);
  }

  // 2.-3. Indices, presence and the crosspoint rule.
  const int16_t b0 = base.GetComponent(0);
  const int16_t i0 = base.GetIndex(0);
  const int16_t i1 = base.GetIndex(1);
  const bool present = b0 != 0;
  const bool stepped = HasNonZeroComponent(step);
  const bool inputAux = b0 == cc::kInput && base.GetComponent(1) == cc::kAux;
  const bool busOutput = b0 == cc::kBus && base.GetComponent(1) == cc::kOutput;
  // Crosspoints have two indices, and strips may step along either. An input aux whose input index
  // does not step, or a bus output whose output index does not step, counts as the other side and
  // gets its page components swapped.
  bool otherSide = false;
  ControlPointAddress step2;
  if (inputAux || busOutput) {
    otherSide = step.GetComponent(inputAux ? 3 : 4) == 0;
    step2 = ControlPointAddress(step, step.GetComponent(3) != 0 ? -1 : 1);
  }
  // The mute follows the index the strips step along: aux mutes when an input aux range steps
  // through auxes, output mutes when a bus output range steps through outputs.
  const bool muteOther = inputAux ? otherSide : (busOutput ? !otherSide : false);
  // With an all-zero step the strips of the range show the same point, so their derived mute and
  // listen indices must not advance either.
  const int16_t perStrip = stepped ? 1 : 0;

  // 4. The strips of the range.
  for (uint32_t s = firstStrip; s <= lastStrip; ++s) {
    const auto n = static_cast<int32_t>(s - firstStrip);
    const ControlPointAddress stripBase = StripAddress(base, step, n);
    if (auto* select = dynamic_cast<ShowEQButtonControl*>(GetControl(static_cast<uint16_t>(kSelectBase + s)));
        select != nullptr) {
      select->SetSelectionIndex(selectionGroup);
      // With a first component of -1 the strip keeps its addresses; the selection group above and
      // the page settings below are still applied.
      if (b0 != -1) {
        select->SetBaseAddress(stripBase);
        select->SetOffsetAddress(0, step);
        // System points have no channel to select, so the key stays inactive although the fader is
        // active.
        select->SetActive(present && b0 != cc::kSystem);
      }
    }
    if (b0 != -1) {
      if (auto* fader = dynamic_cast<TKFaderControl*>(GetControl(FaderId(s))); fader != nullptr) {
        fader->SetBaseAddress(stripBase);
        fader->SetOffsetAddress(0, step);
        fader->SetOffsetAddress(1, step2);
        fader->SetNormalizer(normalizer);
        fader->SetActive(present);
      }
      if (auto* mute = dynamic_cast<TKLCDButtonControl*>(GetControl(static_cast<uint16_t>(kMuteBase + s)));
          mute != nullptr) {
        ControlPointAddress muteAddress;
        ControlPointAddress muteOffset;
        // An own mute address advances by its own step. Without one the mute is derived from the
        // strip: for inputs starting at index 4, the strip at offset 2 gets the mute of input 6.
        if (customMute && muteBase.GetComponent(0) != 0) {
          muteAddress = StripAddress(muteBase, muteStep, n);
          muteOffset = muteStep;
        } else {
          muteAddress = ControlPointAddress(stripBase.GetComponent(muteOther ? 1 : 0), cc::kMute,
                                            static_cast<int16_t>((muteOther ? i1 : i0) + n * perStrip));
          muteOffset = ControlPointAddress(0, 0, perStrip);
        }
        SetUpMuteButton(mute, base, muteAddress, muteOffset, muteText, invert, lit, unlit, customMute);
        // A description with mute settings but no mute address still shows the derived mute, but
        // the key's local action is switched off.
        mute->SetNoLocalAction(customMute && muteBase.GetComponent(0) == 0);
        auto* line = dynamic_cast<TKSingleAddressLinePolicy*>(mute->GetLinePolicy(2));
        TKLCDButtonLinePolicyRef made;
        if (line == nullptr) {
          made.SetItem(NewObject<TKSingleAddressLinePolicy>(GetValueGateway(), true, 0u));
          line = made ? dynamic_cast<TKSingleAddressLinePolicy*>(made.GetItem()) : nullptr;
          if (line == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
        }
        // The policy is fully configured before a new one is handed to the key, since
        // SetLinePolicy attaches it and requests an update of the line. It shares the strip's page
        // controller, so the displayed value pages together with the fader.
        if (line != nullptr) {
          line->SetBaseAddress(stripBase);
          line->SetOffsetAddress(0, step);
          line->SetOffsetAddress(1, step2);
          line->SetPageSource(&stripPages_[s]);
          line->SetNormalizer(GetDisplayNormalizerForCategory(category, 5, false));
          if (made) mute->SetLinePolicy(2, made);
        }
        mute->SetActive(present);
      }
      if (auto* listen = dynamic_cast<TKLEDButtonControl*>(GetControl(static_cast<uint16_t>(kListenBase + s)));
          listen != nullptr) {
        listen->SetBaseAddress(ControlPointAddress(base.GetComponent(otherSide ? 1 : 0), cc::kListen, cc::kEnable,
                                                   static_cast<int16_t>(i0 + n * perStrip)));
        listen->SetOffsetAddress(0, ControlPointAddress(0, 0, 0, perStrip));
        listen->SetActive(present && b0 != cc::kSystem);
      }
    }
    AuxPageController& page = stripPages_[s];
    // Both fields feed NotifyPageSubscriber, so they must be set before the strip joins the group
    // and is notified. The controls got their new bases earlier in the loop for the same reason.
    page.swapped = otherSide;
    page.stripOffset = static_cast<int16_t>(n);
    SubscribeToPageGroup(page, group);
    page.NotifyPageSubscriber(nullptr);
  }
}

void TKFaderModuleLogic::MixerConfigurationChanged() {
  TKModuleLogic::MixerConfigurationChanged();
  // Cleared before the configuration is read, so a missing or unreadable one leaves an empty table
  // and not the previous mixer's auxes.
  auxLookup_.Clear();
  const MessageRef message = GetMixerConfiguration();
  Config config;
  if (message && config.RestoreFromMessage(*message) == 0) {
    const DoubleValueRangeMappingRef mapping = config.GetValueRangeMapping(ControlPointAddress(cc::kAux, cc::kType));
    if (mapping) {
      // Level (1) and mono (3) auxes in ascending order; panned ones (2) are stepped over.
      bool listed[kMaxListedAux] = {};
      DoubleValueRangeMapping::Iterator it = mapping->MakeIterator();
      const IndexRangeSet* auxes;
      MessageRef* description;
      while (it.GetNextKeyAndValue(auxes, description) == 0) {
        if (!*description) continue;
        const uint32_t type = (*description)->what;
        if (type != 1 && type != 3) continue;
        for (uint32_t r = 0; r < auxes->GetNumRanges(); ++r) {
          const IndexRange& range = auxes->GetRanges()[r];
          // Range ends are inclusive and are cut to 0 to 511. Marking flags first sorts the auxes
          // and merges overlapping ranges.
          for (int32_t a = std::max<int32_t>(range.GetFirst(), 0); a <= range.GetLast() && a < kMaxListedAux; ++a) {
            listed[a] = true;
          }
        }
      }
      int32_t position = 0;
      for (int16_t a = 0; a < kMaxListedAux; ++a) {
        // The position advances only after a successful add, which keeps positions free of gaps;
        // paging counts on that when it adds offsets to a position.
        if (listed[a] && auxLookup_.AddMapping(position, a) == 0) ++position;  // a failure is logged by the table
      }
    }
  }
  for (AuxPageController& page : stripPages_) {
    // From here on aux sends page by the table, even an empty one; until the first call the
    // pointer is null and they use plain page offsets.
    page.lookup = &auxLookup_;
    page.NotifyPageSubscriber(nullptr);
  }
}

TKModuleLogic* MakeTKFaderModuleLogic(const TKModuleLogicContext& context) {
  return NewObject<TKFaderModuleLogic>(context);
}

}  // namespace msgkit
