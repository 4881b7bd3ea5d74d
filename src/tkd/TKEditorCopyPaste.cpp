// TKEditorCopyPaste.cpp — the editor's copy and paste of channel sections through its two clipboards, and the clipboard view.
#include "tkd/TKEditorCopyPaste.h"

#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "tkd/TKEditorModuleLogic.h"
#include "tkd/TKEditorModuleLogicInternal.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKMeterControl.h"
#include "util/ValueNormalizerFactory.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

namespace cc = component;
using editor_internal::ContainsName;
using editor_internal::KindOf;

constexpr uint8_t kSelectorAvailable = 0xCC;
constexpr uint8_t kPasteSelectorAvailable = 0xFF;
constexpr uint8_t kCopyKeyLit = 0xCC;
constexpr uint8_t kPasteKeyLit = 0xFF;
constexpr uint8_t kPasteFlashLit = 0x33;
constexpr uint8_t kViewKeyLit = 0x03;
constexpr uint16_t kFirstKindKeyOfSends = 0x1402;
constexpr uint16_t kLastKindKeyOfSends = 0x1408;
// Field in each control's entry holding its full address as text; OpenClipboardView reads it back
// to bind the strips.
constexpr const char* kAddressField = "_addr";

// Copy, paste and the view walk the sections in this order. It matters when restoring, where the
// first entry to succeed for a point is the one that counts.
constexpr EditorSection kSections[editor::kNumSections] = {
    EditorSection::kTrim, EditorSection::kDynamics, EditorSection::kDelay, EditorSection::kEQ,
    EditorSection::kAssign, EditorSection::kPan, EditorSection::kLevel, EditorSection::kSends};

// Relies on the selector ids running in the same order as the enum values, without gaps.
uint16_t CopySelector(EditorSection section) { return uint16_t(editor::kCopySelectorFirst + int32_t(section)); }
uint16_t PasteSelector(EditorSection section) { return uint16_t(editor::kPasteSelectorFirst + int32_t(section)); }

String EntryName(uint16_t controlId) {
  char name[8];
  // A 16-bit id has at most five digits, so the buffer suffices: 0x1014 becomes "4116".
  snprintf(name, sizeof(name), "%u", unsigned{controlId});
  return String(name);
}

// A field name that is a whole decimal control id; -1 for anything else.
int32_t ControlIdOf(const String& name) {
  const char* text = name.Cstr();
  const char* end = text + strlen(text);
  uint32_t id = 0;
  const auto [at, error] = std::from_chars(text, end, id);
  // Parsing stops at the first non-digit, so "12a" fails the end test. Ids above 0xFFFF are
  // refused because callers narrow the result to 16 bits, which would turn it into some other
  // control's id.
  if (error != std::errc() || at != end || text == end || id > 0xFFFF) return -1;
  return static_cast<int32_t>(id);
}

bool HasEntry(const MessageRef& section, uint16_t controlId) {
  // A null section counts as having no entry, so callers need not test it first.
  return section && section->HasField(EntryName(controlId), kMessageTypeCode);
}

}  // namespace

int16_t EditorSectionCode(EditorSection section, bool sendsOfInputSide) {
  switch (section) {
    case EditorSection::kTrim: return cc::kTrim;
    case EditorSection::kDynamics: return cc::kDynamics;
    case EditorSection::kDelay: return cc::kDelay;
    case EditorSection::kEQ: return cc::kEQ;
    case EditorSection::kAssign: return cc::kAssign;
    case EditorSection::kPan: return cc::kPan;
    case EditorSection::kLevel: return cc::kLevel;
    // The one section with two codes. The sends of the two sides are kept apart in a clipboard, so
    // a paste on one side does not pick up what was copied from the other.
    case EditorSection::kSends: return sendsOfInputSide ? cc::kAux : cc::kPosition;
  }
  return 0;
}

// The order of the ids is part of the result: CopySection stores entries in this order, and of
// several controls on one point the first stored gets to write it.
std::vector<uint16_t> EditorSectionControls(EditorSection section, bool sendsOfInputSide) {
  std::vector<uint16_t> ids;
  auto range = [&ids](uint16_t first, uint16_t last) {
    // The counter is wider than the ids, so a range ending at 0xFFFF would still finish.
    for (uint32_t id = first; id <= last; ++id) ids.push_back(uint16_t(id));
  };
  switch (section) {
    case EditorSection::kTrim: ids = {0x1014, 0x1016}; break;
    case EditorSection::kDynamics:
      ids = {0x1035, 0x1036};
      range(0x1004, 0x1009);
      range(0x1017, 0x101C);
      break;
    case EditorSection::kDelay: ids = {0x100A, 0x101D, 0x101E}; break;
    case EditorSection::kEQ:
      ids = {editor::kEQEnableKey};
      for (uint16_t band = 0; band < 6; ++band) {
        // Goes band by band, not control by control: band 0 adds 0x1100, 0x110C, 0x1106, 0x1112
        // and 0x1118, then band 1 adds 0x1101, 0x110D and so on.
        for (uint16_t first : {0x1100, 0x110C, 0x1106, 0x1112, 0x1118}) ids.push_back(uint16_t(first + band));
      }
      break;
    case EditorSection::kAssign: range(0x1200, 0x121F); break;
    case EditorSection::kPan: ids = {0x1224, 0x1301, 0x1340, 0x1341}; break;
    case EditorSection::kLevel: ids = {0x1500, 0x1300, 0x1343, 0x1344, 0x1303}; break;
    case EditorSection::kSends:
      for (uint16_t k = 0; k < editor::kNumStrips; ++k) {
        // The encoder first: it writes the crosspoint's own value; the key and the meter
        // of the same point only show it (a key's archive is its centre/down flag).
        for (uint16_t first : {editor::kStripEncoder0, editor::kStripKey0, editor::kStripMeter0,
                               editor::kStripPreKey0}) {
          ids.push_back(uint16_t(first + k));
        }
      }
      if (sendsOfInputSide) range(0x1378, 0x137F);
      break;
  }
  return ids;
}

int16_t TKEditorModuleLogic::GetSectionCode(EditorSection section) const {
  // Taken from the page of the side being edited, so the code of the sends can change when the
  // side or its channel does.
  const int16_t kind = KindOf(sideViews_[currentSide_].GetPage());
  return EditorSectionCode(section, kind == cc::kInput || kind == cc::kAux);
}

bool TKEditorModuleLogic::IsSectionAvailable(EditorSection section) const {
  const int16_t code = GetSectionCode(section);
  // Only the sends can have the code kAux, so the comparison doubles as the input-side flag; for
  // the other sections the flag has no effect.
  for (const uint16_t id : EditorSectionControls(section, code == cc::kAux)) {
    const auto* control = dynamic_cast<const TKSingleControl*>(GetControl(id));
    // Lit, and not withheld by its section's page: the channel has this control.
    if (control != nullptr && control->IsWantedActive() && control->ComputeEffectiveAddress(true) != ControlPointAddress()) {
      return true;
    }
  }
  return false;
}

bool TKEditorModuleLogic::ClipboardKeyPressed(uint16_t id) {
  if (id == editor::kCopyKey0 || id == editor::kCopyKey0 + 1) {
    CopyToClipboard(id - editor::kCopyKey0);
  } else if (id == editor::kPasteKey0 || id == editor::kPasteKey0 + 1) {
    PasteFromClipboard(id - editor::kPasteKey0);
  } else if (id == editor::kClipboardViewKey) {
    // Opens the clipboard that was viewed last.
    SetClipboardView(lastClipboardView_);
  } else if (id >= editor::kCopySelectorFirst && id < editor::kPasteSelectorFirst + editor::kNumSections) {
    UpdateClipboardButtons();  // the selector toggled itself
  } else {
    // False tells the caller that the key is none of the clipboard's.
    return false;
  }
  return true;
}

// Here both keys of a clipboard choose it for viewing instead of copying or pasting. Choosing the
// one already open does nothing, as SetClipboardView returns early for an unchanged view.
void TKEditorModuleLogic::ClipboardViewKeyPressed(uint16_t id) {
  if (id == editor::kCopyKey0 || id == editor::kPasteKey0) {
    SetClipboardView(0);
  } else if (id == editor::kCopyKey0 + 1 || id == editor::kPasteKey0 + 1) {
    SetClipboardView(1);
  } else if (id == editor::kClipboardViewKey) {
    SetClipboardView(-1);
  }
}

void TKEditorModuleLogic::CopySection(EditorClipboard& clipboard, EditorSection section) {
  // A section that is not selected, or that the channel lacks, is left alone, so the clipboard
  // keeps what an earlier copy put there.
  if (!GetControlBoolValue(CopySelector(section)) || !IsSectionAvailable(section)) return;
  const int16_t code = GetSectionCode(section);
  // The section is gathered in a fresh message and handed over whole at the end, so the old
  // content is not mixed with the new.
  MessageRef stored = ObtainMessageFromPool(0);
  if (!stored) return;  // logged by the pool
  for (const uint16_t id : EditorSectionControls(section, code == cc::kAux)) {
    const auto* control = dynamic_cast<const TKSingleControl*>(GetControl(id));
    if (control == nullptr) continue;
    MessageRef entry = ObtainMessageFromPool(0);
    if (!entry || control->SaveToMessage(*entry, 0) != 0) continue;  // a control that cannot say its value stays out
    const String address = control->ComputeEffectiveAddress(true).ToString(false);
    if (entry->AppendString(kAddressField, address) != 0 || stored->AppendMessage(EntryName(id), entry) != 0) continue;
  }
  (void)clipboard.SetSection(code, stored);  // logged by the table; the old content stays
}

void TKEditorModuleLogic::CopyToClipboard(int32_t index) {
  EditorClipboard& clipboard = clipboards_[index & 1];
  for (const EditorSection section : kSections) CopySection(clipboard, section);
  // Set before UpdateClipboardButtons, which reads the deadline to show the paste key flashing.
  // ClipboardFlashPulse ends the flash once the time has passed.
  clipboardFlashMicros_[index & 1] = TKControlClockMicros() + editor::kPasteFlashMicros;
  UpdateClipboardButtons();
  MarkPulseTimeStale();
}

// Shared by paste and view. Paste passes activeOnly as true to pass over controls that are off;
// the view passes false. The caller keeps one written list across sections, so a point shared by
// two sections is still written once.
void TKEditorModuleLogic::RestoreSectionEntries(const Message& stored, bool activeOnly,
                                                std::vector<ControlPointAddress>& written) {
  MessageFieldIterator it(stored, kMessageTypeCode);
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) {
    const int32_t id = ControlIdOf(*name);
    auto* control = id >= 0 ? dynamic_cast<TKSingleControl*>(GetControl(uint16_t(id))) : nullptr;
    MessageRef entry;
    if (control == nullptr || (activeOnly && !control->IsActive()) || stored.ReadMessage(*name, entry) != 0 || !entry) {
      continue;
    }
    // Several controls show one point: the first one stored writes it, so a key that
    // only shows a flag of that point never writes the flag over the value.
    const ControlPointAddress point = control->ComputeEffectiveAddress(true);
    // A control without a point has the default address, which is no sign of a duplicate, so it is
    // still tried.
    if (point != ControlPointAddress() && std::find(written.begin(), written.end(), point) != written.end()) continue;
    // The values land on the control's own point: the channel edited now. A control the
    // channel lacks refuses: nothing to restore there.
    if (control->RestoreFromMessage(*entry, 0) == 0 && point != ControlPointAddress()) written.push_back(point);
  }
}

void TKEditorModuleLogic::PasteSection(const EditorClipboard& clipboard, EditorSection section,
                                       std::vector<ControlPointAddress>& written) {
  if (!GetControlBoolValue(PasteSelector(section)) || !IsSectionAvailable(section)) return;
  // Looked up under the code for the channel edited now, not the one copied from; with nothing
  // stored under it, the section is skipped.
  const MessageRef stored = clipboard.GetSection(GetSectionCode(section));
  if (stored) RestoreSectionEntries(*stored, true, written);
}

void TKEditorModuleLogic::PasteFromClipboard(int32_t index) {
  IControlPointValueUpdateGateway* gateway = GetValueGateway();
  // The batch spans all sections, so the pasted values are grouped instead of going out one by
  // one. Each BeginBatch needs the EndBatch below; without a gateway the entries are still tried.
  if (gateway != nullptr) gateway->BeginBatch();
  std::vector<ControlPointAddress> written;
  for (const EditorSection section : kSections) PasteSection(clipboards_[index & 1], section, written);
  if (gateway != nullptr) (void)gateway->EndBatch();  // a failed send is logged by the gateway
}

// Works out the look of the selectors, copy keys and paste keys afresh from the selectors,
// clipboard contents, flash deadlines and open view. It has to run after a change to one of these.
void TKEditorModuleLogic::UpdateClipboardButtons() {
  auto key = [this](uint16_t id) { return dynamic_cast<TKButtonControl*>(GetControl(id)); };
  bool anyCopySelected = false;
  bool matching[editor::kNumClipboards] = {false, false};
  for (const EditorSection section : kSections) {
    TKButtonControl* copy = key(CopySelector(section));
    TKButtonControl* paste = key(PasteSelector(section));
    const bool available = IsSectionAvailable(section);
    if (copy != nullptr) {
      // A selector the channel has no use for gets colour 0, so it stays dark even while its value
      // is on, and the user's choice is kept.
      copy->SetOnColour(available ? kSelectorAvailable : 0);
      copy->RequestUpdate(TKControl::kMainBit);
    }
    if (paste != nullptr) {
      paste->SetOnColour(available ? kPasteSelectorAvailable : 0);
      paste->RequestUpdate(TKControl::kMainBit);
    }
    // Selectors of unavailable sections do not count towards lighting the copy and paste keys
    // below, matching what CopySection and PasteSection would skip.
    if (!available) continue;
    if (GetControlBoolValue(CopySelector(section))) anyCopySelected = true;
    if (GetControlBoolValue(PasteSelector(section))) {
      for (int32_t i = 0; i < editor::kNumClipboards; ++i) {
        // One selected section with content is enough to light this clipboard's paste key.
        if (clipboards_[i].GetSection(GetSectionCode(section))) matching[i] = true;
      }
    }
  }
  const bool viewing = clipboardView_ != -1;
  for (int32_t i = 0; i < editor::kNumClipboards; ++i) {
    if (TKButtonControl* copy = key(uint16_t(editor::kCopyKey0 + i)); copy != nullptr) {
      copy->SetOnColour(viewing ? kViewKeyLit : kCopyKeyLit);
      // Outside the view both copy keys light together, since the selection serves either
      // clipboard; in the view only the open clipboard's key is lit.
      ShowKeyValue(copy->GetControlId(), viewing ? clipboardView_ == i : anyCopySelected);
    }
    if (TKButtonControl* paste = key(uint16_t(editor::kPasteKey0 + i)); paste != nullptr) {
      // An open view hides the flash, because the key then shows which clipboard is open.
      const bool flashing = !viewing && clipboardFlashMicros_[i] != kNoDeadline;
      paste->SetOnColour(viewing ? kViewKeyLit : flashing ? kPasteFlashLit : kPasteKeyLit);
      ShowKeyValue(paste->GetControlId(), viewing ? clipboardView_ == i : flashing || matching[i]);
    }
  }
}

void TKEditorModuleLogic::ClipboardFlashPulse() {
  const uint64_t now = TKControlClockMicros();
  bool ended = false;
  for (uint64_t& deadline : clipboardFlashMicros_) {
    // An idle clipboard holds kNoDeadline, which must lie beyond the clock's readings for this
    // test to pass it over.
    if (now < deadline) continue;
    deadline = kNoDeadline;
    ended = true;
  }
  // The keys are refreshed once, even when both flashes end in the same pulse.
  if (ended) UpdateClipboardButtons();
}

// Writes edits made in the view back into the clipboard. Only entries that already exist are
// updated, so viewing never adds a control that was not copied.
void TKEditorModuleLogic::ArchiveClipboardView(int32_t view) {
  EditorClipboard& clipboard = clipboards_[view & 1];
  // Both kinds of sends use the same strip ids, so the code not on show goes along with the lookup
  // to tell their entries apart.
  const int16_t otherSends = GetSectionCode(EditorSection::kSends) == cc::kAux ? cc::kPosition : cc::kAux;
  ForEachControl([&](TKControl& each) {
    auto* control = dynamic_cast<TKSingleControl*>(&each);
    if (control == nullptr || !control->IsWantedActive() || !savedStates_.ContainsKey(control->GetControlId())) return;
    const MessageRef entry = clipboard.FindControlEntry(control->GetControlId(), otherSends);
    if (!entry) return;
    // Saved aside first. The assignment below replaces the whole entry, address field included,
    // which is why the address is appended again.
    Message archive;
    if (control->SaveToMessage(archive, 0) != 0) return;  // the entry keeps what it had
    *entry = archive;
    (void)entry->AppendString(kAddressField, control->ComputeEffectiveAddress(true).ToString(false));  // logged by the message
  });
  // The key is lit only if the view showed stored buses; otherwise the clipboard keeps its earlier
  // mode and slot.
  if (const TKControl* mode = GetControl(editor::kBusAssignModeKey); mode != nullptr && mode->IsWantedActive()) {
    clipboard.SetBusAssignMode(GetControlBoolValue(editor::kBusAssignModeKey) ? 1 : 0);
    clipboard.SetBusSlot(GetSelectedBusSlot());
  }
}

void TKEditorModuleLogic::LightSectionControls(EditorSection section) {
  // -1 means no view is open, and it must not be used as an index below.
  if (clipboardView_ == -1) return;
  const MessageRef stored = clipboards_[clipboardView_].GetSection(GetSectionCode(section));
  if (!stored) return;
  MessageFieldIterator it(*stored, kMessageTypeCode);
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) {
    const int32_t id = ControlIdOf(*name);
    if (TKControl* control = id >= 0 ? GetControl(uint16_t(id)) : nullptr; control != nullptr) control->SetActive(true);
  }
}

// Expects SetClipboardView to have moved the controls to this clipboard and set clipboardView_,
// which LightSectionControls reads. It empties the sections, opens those with stored content, and
// restores the values once the controls are bound.
void TKEditorModuleLogic::OpenClipboardView(int32_t view) {
  EditorClipboard& clipboard = clipboards_[view];
  auto light = [this](uint16_t id) {
    if (TKControl* control = GetControl(id); control != nullptr) control->SetActive(true);
  };
  // SetClipboardView has just turned these off along with the other controls, and they are needed
  // to change the view.
  for (uint16_t id = editor::kCopyKey0; id <= editor::kPasteKey0 + 1; ++id) light(id);

  // Every section is shown on a placeholder channel, input 0.
  const PageIndexOffsets placeholder(int16_t(cc::kInput + 1), 1, 0);
  mainView_.PageChanged(placeholder);
  auto showSection = [&](EQPageController& filter, int16_t slots) {
    // The override holds just for this one notification and is then lifted with -1, so later page
    // changes are not tied to the clipboard's slot count.
    filter.SetSlotCountOverride(slots);
    filter.PageChanged(placeholder);
    filter.NotifyPageSubscriber(nullptr);
    filter.SetSlotCountOverride(-1);
  };
  eqFilters_[3].SetFilterAddress(ControlPointAddress(cc::kInput, cc::kDynamics, cc::kType));
  // Every filter starts with zero slots; the blocks below give slots back only to sections the
  // clipboard holds.
  for (EQPageController& filter : eqFilters_) showSection(filter, 0);

  if (clipboard.GetSection(cc::kTrim)) {
    light(editor::kTrimEncoder);
    light(editor::kTrimDisplay);
  }
  if (clipboard.GetSection(cc::kDynamics)) {
    for (int32_t p = 0; p < editor::kNumDynamicsStrips; ++p) light(uint16_t(editor::kDynamicsStripKey0 + p));
    LightSectionControls(EditorSection::kDynamics);
    showSection(eqFilters_[2], 1);
    showSection(eqFilters_[3], 1);
  }
  if (clipboard.GetSection(cc::kDelay)) {
    light(editor::kDelayEncoder);
    light(editor::kDelayKey);
    showSection(eqFilters_[1], 1);
  }
  if (const MessageRef eq = clipboard.GetSection(cc::kEQ); eq) {
    int16_t bands = 0;
    for (int32_t b = 0; b < editor::kNumEQBands; ++b) {
      // A band counts when its type key was stored: entries for four type keys make four slots.
      // With none, the whole section stays dark.
      bands = int16_t(bands + (HasEntry(eq, uint16_t(editor::kEQTypeKey0 + b)) ? 1 : 0));
    }
    if (bands > 0) {
      light(editor::kEQEnableKey);
      LightSectionControls(EditorSection::kEQ);
      showSection(eqFilters_[0], bands);
    }
  }
  if (const MessageRef assign = clipboard.GetSection(cc::kAssign); assign) {
    int16_t buses = 0;
    for (uint16_t id = editor::kBusAssignKeyFirst; id <= editor::kBusAssignKeyLast; ++id) {
      // Counts the bus keys that were really stored; the sum becomes the number of assigns the
      // filter shows.
      buses = int16_t(buses + (HasEntry(assign, id) ? 1 : 0));
    }
    if (buses > 0) {
      light(editor::kBusAssignModeKey);
      light(editor::kBusAssignEncoder);
      LightSectionControls(EditorSection::kAssign);
      // Kept until the view closes: the bus keys stay bound to the stored buses.
      busAssignFilter_.SetAssignCountOverride(buses);
      busAssignFilter_.NotifyPageSubscriber(nullptr);
      SetButtonValue(editor::kBusAssignModeKey, clipboard.GetBusAssignMode() != 0);
      selectedBusSlot_ = clipboard.GetBusSlot();
    }
  }
  if (clipboard.GetSection(cc::kPan)) {
    for (uint16_t id : {editor::kPanMeter, editor::kPanEncoder, editor::kPanKey}) light(id);
    LightSectionControls(EditorSection::kPan);
  }
  if (clipboard.GetSection(cc::kLevel)) {
    // A fader following a crosspoint edits the stored level here.
    if (auto* fader = dynamic_cast<TKSingleControl*>(GetControl(editor::kFader)); fader != nullptr) {
      BindToPageSource(*fader, ControlPointAddress(-1, cc::kLevel, -1), &mainView_, GetFaderLevelNormalizer());
    }
    for (uint16_t id : {editor::kFader, editor::kMuteKey, editor::kLevelKey}) light(id);
    LightSectionControls(EditorSection::kLevel);
  }
  // The placeholder page went to the main view and the filters, not to the side view, so this is
  // still the sends kind of the channel being edited.
  const int16_t sendsCode = GetSectionCode(EditorSection::kSends);
  if (const MessageRef sends = clipboard.GetSection(sendsCode); sends) {
    for (uint16_t id = kFirstKindKeyOfSends; id <= kLastKindKeyOfSends; ++id) light(id);
    for (const uint16_t id : EditorSectionControls(EditorSection::kSends, sendsCode == cc::kAux)) {
      auto* control = dynamic_cast<TKSingleControl*>(GetControl(id));
      MessageRef entry;
      String text;
      ControlPointAddress address;
      // Each strip is bound to the address saved with it, not to the placeholder channel. An entry
      // without a readable address leaves its strip off.
      if (control == nullptr || sends->ReadMessage(EntryName(id), entry) != 0 || !entry ||
          entry->ReadString(kAddressField, text) != 0 || address.SetFromString(text, false) != 0) {
        continue;
      }
      editor_internal::BindStripControl(*control, address, ContainsName(address, cc::kPan));
      control->SetActive(true);
    }
  }

  // The stored values onto the controls, through the clipboard's gateway.
  std::vector<ControlPointAddress> written;
  // Values come last, since an entry lands on the point its control is bound to by then. The
  // selectors play no part: whatever is stored is shown.
  for (const EditorSection section : kSections) {
    if (const MessageRef stored = clipboard.GetSection(GetSectionCode(section)); stored) {
      RestoreSectionEntries(*stored, false, written);
    }
  }
  lastClipboardView_ = view;
}

// Handles opening from the normal display, switching between clipboards, and closing with -1. The
// order is fixed: keep the old state, move each control to its new gateway, then rebuild what is
// shown.
void TKEditorModuleLogic::SetClipboardView(int32_t view) {
  if (view < -1 || view >= editor::kNumClipboards || view == clipboardView_) return;
  // A selection still waiting for its deadline is applied first, so the state saved below belongs
  // to the channel the user chose.
  if (applyDeadlineMicros_ != kNoDeadline) ApplySelection(true);
  IControlPointValueUpdateGateway* gateway = GetValueGateway();
  if (gateway != nullptr) gateway->BeginBatch();
  const int32_t old = clipboardView_;
  // The normal display is saved only when coming from it. Switching from one clipboard to the
  // other would otherwise overwrite it with the view's own state.
  if (old == -1) {
    savedBusAssignMode_ = GetControlBoolValue(editor::kBusAssignModeKey);
    savedBusSlot_ = selectedBusSlot_;
    savedStrip_ = selectedStrip_;
    savedMainPage_ = mainView_.GetPage();
  } else {
    // Has to happen before the loop below, which clears the controls' values.
    ArchiveClipboardView(old);
  }
  // Set before the rebuild, because LightSectionControls and UpdateClipboardButtons go by it.
  clipboardView_ = view;

  // Controls only mark what they show; nothing leaves before the next flush, so the
  // moves below reach the module as one update per control.
  IControlPointValueUpdateGateway* target = view == -1 ? gateway : &clipboards_[view];
  ForEachControl([&](TKControl& each) {
    auto* control = dynamic_cast<TKSingleControl*>(&each);
    if (control == nullptr) return;
    const uint16_t id = control->GetControlId();
    if (old == -1) {
      SavedControlState state;
      state.lit = control->IsWantedActive();
      state.base = control->GetBaseAddress();
      state.offsets[0] = control->GetOffsetAddress(0);
      state.offsets[1] = control->GetOffsetAddress(1);
      state.pageSource = control->GetPageSource();
      for (uint32_t i = 0; i < 3; ++i) state.page[i] = control->GetPageIndex(i);
      state.raw = control->GetRawValue();
      (void)savedStates_.PutValue(id, state);  // logged by the table; that control is not put back
    }
    // Let go of the old points first: the move must not subscribe them at the new gateway.
    control->SetActive(false);
    MoveControlToGateway(*control, target);
    if (view != -1) {
      // A control without a stored entry would otherwise go on showing the channel's value inside
      // the view.
      control->ClearValue();
    } else if (const SavedControlState* state = savedStates_.GetValuePointer(id); state != nullptr) {
      control->SetPageSource(state->pageSource);
      control->SetPageIndices(state->page[0], state->page[1], state->page[2]);
      control->SetOffsetAddress(0, state->offsets[0]);
      control->SetOffsetAddress(1, state->offsets[1]);
      control->SetBaseAddress(state->base);
      // Store-only, so closing the view puts the remembered value back on the control without
      // sending it as an edit.
      control->SetRawValue(state->raw, kSendFlagStoreOnly);
      // Comes after the address, page and value are back, so the control does not go live on a
      // point from the view.
      control->SetActive(state->lit);
    }
    control->RequestFullUpdate();
  });
  ShowKeyValue(editor::kClipboardViewKey, view != -1);

  if (view == -1) {
    // Lifts the assign count that OpenClipboardView left in force for as long as the view was
    // open.
    busAssignFilter_.SetAssignCountOverride(-1);
    mainView_.PageChanged(savedMainPage_);
    const PageIndexOffsets& page = mainView_.GetPage();
    // The view had pointed this filter at the input kind; it needs the real channel's kind before
    // the page change below.
    eqFilters_[3].SetFilterAddress(ControlPointAddress(editor_internal::KindOf(page), cc::kDynamics, cc::kType));
    for (EQPageController& filter : eqFilters_) filter.PageChanged(page);
    busAssignFilter_.NotifyPageSubscriber(nullptr);
    // Emptied once the controls are put back, so the next opening starts with a fresh set.
    savedStates_.Clear();
    SetButtonValue(editor::kBusAssignModeKey, savedBusAssignMode_);
    selectedBusSlot_ = savedBusSlot_;
    selectedStrip_ = savedStrip_;
  } else {
    OpenClipboardView(view);
  }
  // Run for opening and closing alike, and inside the batch, so these refreshes go out with the
  // rest of the change.
  UpdateClipboardButtons();
  UpdateBusAssign();
  UpdateKindButtons();
  RefreshCrosspointStrips();
  if (gateway != nullptr) (void)gateway->EndBatch();  // a failed send is logged by the gateway
}

}  // namespace msgkit
