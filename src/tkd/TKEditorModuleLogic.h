// TKEditorModuleLogic.h — the editor module: the channel it edits, its page controllers and the ways it sets up its controls.
#pragma once

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IControlPointValueNormalizer.h"
#include "msgkit/util/Hashtable.h"
#include "tkd/EditorClipboard.h"
#include "tkd/MapIndexLookup.h"
#include "tkd/TKEditorControlMap.h"
#include "tkd/TKEditorCopyPaste.h"
#include "tkd/TKEditorCrosspoints.h"
#include "tkd/TKControl.h"
#include "tkd/TKModuleLogic.h"
#include "util/IControlChangeModifiersProvider.h"
#include "util/SimplePageController.h"
#include "util/SingleAddressSubscriber.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace msgkit {

class TKEncoderControl;
class TKLCDButtonControl;

/// Control ids of the editor module that its set-up operations name.
namespace editor {
constexpr uint16_t kMuteKey = 4864;
constexpr uint16_t kStereoLeft = 4869;   // side 0
constexpr uint16_t kStereoRight = 4870;  // side 1
constexpr uint8_t kStereoBright = 204;
constexpr uint8_t kStereoDim = 51;
constexpr uint16_t kViewMeter0 = 0x1390;
constexpr uint16_t kViewMeter1 = 0x1391;
constexpr uint16_t kStripLabel0 = 0x1420;  // + side
constexpr uint16_t kBusAssignKeyFirst = 0x1210;
constexpr uint16_t kBusAssignKeyLast = 0x121F;
constexpr uint16_t kSide0Key = 0x1305;
constexpr uint16_t kSide1Key = 0x1306;
constexpr uint16_t kFirstKindKey = 0x1402;
constexpr uint16_t kLastKindKey = 0x140B;
constexpr uint16_t kSide1Lock = 0x140C;
constexpr uint16_t kStepEncoder = 0x1411;
/// A stepped channel is applied this long after the last detent.
constexpr uint64_t kStepApplyDelayMicros = 300000;
}  // namespace editor

/// Binds a paged control: `controller` becomes its page source, `base` its base
/// address and `normalizer` (when given) its normalizer. The first -1 component takes
/// the page's primary index (channel kind + 1), the last -1 after it the secondary
/// (channel index + 1); offsets the base does not call for keep their values. The
/// control takes the controller's current page at once, and moves its subscription
/// once, never through the -1 template itself.
void BindToPageSource(SingleAddressSubscriber& subscriber, const ControlPointAddress& base,
                      IPageController* controller, const ControlPointValueNormalizerRef& normalizer);
/// Binds a control to `address` itself: no page source, no offsets, page indices 0.
void BindToFixedAddress(SingleAddressSubscriber& subscriber, const ControlPointAddress& address,
                        const ControlPointValueNormalizerRef& normalizer);

/// The editor module's logic (module type 3): edits one channel at a time (an input,
/// output, aux, bus, VGroup or the system) whose page its controllers hand to the
/// controls, withholding it (the empty page) from controls of parameters the channel
/// lacks. Holds the side, main, committed and saved views, the EQ, bus-assign and
/// VGroup filters, and the operations that build and re-bind its controls; it is the
/// button target of the keys it routes to itself. Loop thread only.
class TKEditorModuleLogic : public TKModuleLogic, public IButtonControlTarget, public IControlChangeModifiersProvider {
 public:
  /// The edited channel, and per channel kind the channel last shown.
  class ChannelViewController : public SimplePageController {
   public:
    /// Remembers the shown channel under its kind, then shows `kind` at `channel`, or
    /// (-1) at the channel remembered for it (0 for a kind never shown). When the new
    /// kind cannot be remembered the page stays.
    void SelectKind(int16_t kind, int16_t channel);

   private:
    Hashtable<int16_t, int16_t> channels_;
  };

  /// Shows a section's slot controls (EQ bands, delay, dynamics) only up to the slot
  /// count the configuration maps the edited channel to; every other control, and any
  /// control that is not a single-address subscriber, gets the empty page.
  class EQPageController : public SimplePageController {
   public:
    explicit EQPageController(int16_t section) : section_(section) {}

    void NotifyPageSubscriber(IPageChangeSubscriber* subscriber) override;
    /// The override when >= 0; else the target count of the first double mapping of
    /// {kind, section} whose source holds the channel (0 without one, without a
    /// configuration, or when the filter address's set lacks the channel).
    [[nodiscard]] int32_t ComputeSlotCount() const;

    void SetConfig(const ConfigRef& config) { config_ = config; }
    void SetSlotCountOverride(int16_t count) { slotCountOverride_ = count; }
    void SetFilterAddress(const ControlPointAddress& address) { filterAddress_ = address; }
    [[nodiscard]] int16_t GetSection() const { return section_; }
    [[nodiscard]] int16_t GetSlotCountOverride() const { return slotCountOverride_; }

   private:
    int16_t section_;
    ConfigRef config_;
    int16_t slotCountOverride_ = -1;
    ControlPointAddress filterAddress_;
  };

  /// While an input is edited: pan controls always, bus-assign controls up to the
  /// configured (or overridden) number of buses; nothing for any other kind.
  class BusAssignPageController : public SimplePageController {
   public:
    void NotifyPageSubscriber(IPageChangeSubscriber* subscriber) override;
    /// The override when >= 0; else the largest bus of {Assign} + 1, -1 without that
    /// mapping or without a configuration.
    [[nodiscard]] int32_t ComputeAssignCount() const;

    void SetConfig(const ConfigRef& config) { config_ = config; }
    void SetAssignCountOverride(int16_t count) { assignCountOverride_ = count; }
    [[nodiscard]] int16_t GetAssignCountOverride() const { return assignCountOverride_; }

   private:
    ConfigRef config_;
    int16_t assignCountOverride_ = -1;
  };

  /// Withholds the page while a VGroup or the system is edited, and (flag off) a bus.
  class NoVGroupsPageController : public SimplePageController {
   public:
    explicit NoVGroupsPageController(bool vgroupsOnBuses) : vgroupsOnBuses_(vgroupsOnBuses) {}

    void NotifyPageSubscriber(IPageChangeSubscriber* subscriber) override;
    void SetVGroupsOnBuses(bool on) { vgroupsOnBuses_ = on; }
    [[nodiscard]] bool HasVGroupsOnBuses() const { return vgroupsOnBuses_; }

   private:
    bool vgroupsOnBuses_;
  };

  /// The logic's own subscription to its selection point (-128, -127, editor number):
  /// a value arriving from another client selects that channel.
  class SelectionPoint final : public SingleAddressSubscriber {
   public:
    SelectionPoint(TKEditorModuleLogic* owner, IControlPointValueUpdateGateway* gateway)
        : SingleAddressSubscriber(gateway, nullptr, 0, false), owner_(owner) {}
    void RefreshDisplay() override;
    /// A value the mixer missed while away is sent once it is back.
    void GatewayConnectionChanged() override;
    /// Sends `value` unless a connected gateway already took it.
    void Publish(int32_t value);

   private:
    TKEditorModuleLogic* owner_;
    bool publishing_ = false;
    bool delivered_ = false;
    int32_t lastDelivered_ = 0;
  };

  static constexpr int32_t kNumEQFilters = 4;  // EQ, Delay, Dynamics, the dynamics hold
  static constexpr uint64_t kNoDeadline = ~uint64_t{0};

  explicit TKEditorModuleLogic(const TKModuleLogicContext& context);
  ~TKEditorModuleLogic() override;

  void HandleModuleData(uint8_t type, const uint8_t* data, uint32_t length) override;
  void MixerConfigurationChanged() override;
  /// While the module's input is handled the logic links every change to the stereo
  /// partner (when linked): it is the process's modifiers provider for that time.
  void BeginInputBatch() override;
  /// Going live publishes the edited channel again (the mixer may have missed it).
  void LiveStateChanged() override;
  void EndInputBatch() override;
  /// Shift (1) while linked, else 0.
  [[nodiscard]] uint32_t GetControlChangeModifiers() const override { return stereoLink_ ? kModifierShift : 0; }
  /// The subscriber's address and, while linked, the same point of its channel's pair
  /// partner in the edited kind; -1 while unlinked or for a subscriber without address.
  [[nodiscard]] int32_t AddLinkedAddresses(const SingleAddressSubscriber& subscriber,
                                           ListAddressSet& addresses) const override;
  [[nodiscard]] uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;
  [[nodiscard]] const char* GetModuleTypeName() const override { return "editor"; }
  /// The peak hold of the committed-channel and view meters.
  void SetMeterHoldTime(uint64_t micros) override;
  /// A key or encoder routed to the logic.
  void ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) override;

  // Control set-up.
  /// An LCD key naming a parameter (line 0 `label`, line 2 its value through
  /// `lineNormalizer`) over an encoder that changes it, both paged by `controller` at
  /// `base`. Null when the key cannot be made; `*outEncoder` (when given) receives the
  /// encoder, or null when it or the value line cannot be made.
  TKLCDButtonControl* SetUpEncoderStrip(uint16_t lcdId, uint16_t encoderId, const ControlPointAddress& base,
                                        const char* label, const ControlPointValueNormalizerRef& lineNormalizer,
                                        const ControlPointValueNormalizerRef& encoderNormalizer,
                                        float accelerationFactor, uint32_t accelerationThreshold,
                                        IPageController* controller, TKEncoderControl** outEncoder);
  /// Line 0 the channel label, line 1 the label or mute state (both kept when already
  /// of `variant`), line 2 the value at `valueBase`; the key bound to `buttonBase`.
  void SetUpMuteLabelButton(TKLCDButtonControl* button, const ControlPointAddress& valueBase,
                            const ControlPointAddress& buttonBase, IPageController* controller,
                            const ControlPointValueNormalizerRef& normalizer, int32_t variant);
  /// Null `text` blanks the line; a different text edits the line's text policy in
  /// place; the same text (or another policy) gets a new text policy.
  void SetLCDLineText(TKLCDButtonControl* button, uint32_t line, const char* text);
  /// Moves the control (and an LCD key's subscribing line policies) to `gateway` (null:
  /// the process-wide one) with its subscription; nothing when it is there already.
  void MoveControlToGateway(SingleAddressSubscriber& control, IControlPointValueUpdateGateway* gateway);
  /// A button reports its presses to this logic alone; any other control is left alone.
  void AttachButtonToLogic(TKControl* control);
  /// The same, and a press no longer changes the button's own point.
  void AttachTargetOnlyButton(TKButtonControl* button);
  /// The two stereo keys show "STEREO PAIR LEFT/RIGHT", the current side bright, while
  /// the stereo link is on; dark and blank while it is off.
  void UpdateStereoPairButtons();
  /// Line 0 of `button` shows `address` through `normalizer`, lines 1 and 2 and the two
  /// encoders its wait and fade times; the key is bound to (*, Mute, *) under
  /// `controller`, or to `address` without one. A zero address unbinds them all.
  void SetUpWaitFadeStrip(const ControlPointAddress& address, TKLCDButtonControl* button,
                          TKEncoderControl* waitEncoder, TKEncoderControl* fadeEncoder, IPageController* controller,
                          const ControlPointValueNormalizerRef& normalizer);
  /// In bus-assign mode the bus keys pick the slot whose bus the assign encoder edits
  /// (the picked key lit); otherwise they toggle their own assigns and the encoder rests.
  void UpdateBusAssign();
  /// With solo enabled the solo key toggles solo (lit 0xCC); otherwise a press does
  /// nothing and it lights 0xFF.
  void UpdateSoloButton();
  /// Writes false to the master clip points of inputs, outputs and auxes in one request.
  void ClearClips();
  /// Centres the pan that the pan key's line 0 shows.
  void CentrePan();

  // Views and filters.
  [[nodiscard]] ChannelViewController& GetSideView(int32_t side) { return sideViews_[side & 1]; }
  [[nodiscard]] ChannelViewController& GetCommittedView(int32_t side) { return committedViews_[side & 1]; }
  [[nodiscard]] ChannelViewController& GetSavedView(int32_t side) { return savedViews_[side & 1]; }
  [[nodiscard]] ChannelViewController& GetMainView() { return mainView_; }
  /// 0 EQ, 1 Delay, 2 Dynamics, 3 the dynamics hold.
  [[nodiscard]] EQPageController& GetEQFilter(int32_t index) { return eqFilters_[index & 3]; }
  [[nodiscard]] BusAssignPageController& GetBusAssignFilter() { return busAssignFilter_; }
  [[nodiscard]] NoVGroupsPageController& GetVGroupFilter() { return vgroupFilter_; }
  [[nodiscard]] NoVGroupsPageController& GetCommittedVGroupFilter(int32_t side) {
    return committedVGroupFilters_[side & 1];
  }
  /// Whether the page shown on `side`'s strip is the one applied (its side and
  /// committed views agree).
  [[nodiscard]] bool IsSideCommitted(int32_t side) const {
    return sideViews_[side & 1].GetPage() == committedViews_[side & 1].GetPage();
  }

  // Selection.
  /// Module data type 2: both sides, the editor number, the view meters and the stereo
  /// link. Data shorter than 7 bytes is ignored; no data selects Input 0 and Output 0.
  void ApplyViewRecord(const uint8_t* data, uint32_t length);
  /// Makes side [current side] the edited channel: main, committed and section views
  /// take the side views' pages and the selection value is published when it changed.
  /// `repeat` false lets a locked side 1 still apply.
  void ApplySelection(bool repeat);
  /// kind << 16 | channel of the main view.
  [[nodiscard]] int32_t GetSelectionValue() const;
  /// Points a view meter at (kind, Meter, channel): kind -128 switches it off, -1 and
  /// channel -1 keep what it had.
  void SetMeterSource(uint16_t controlId, int16_t kind, int16_t channel);
  /// The lookup of a channel kind, null while the configuration lists none of it.
  [[nodiscard]] const IIndexLookup* GetIndexLookup(int16_t kind) const;
  [[nodiscard]] const ConfigRef& GetConfig() const { return config_; }
  [[nodiscard]] SelectionPoint& GetSelectionPoint() { return selection_; }
  /// When a delayed apply runs (control clock); kNoDeadline for none.
  void SetApplyDeadline(uint64_t micros);
  [[nodiscard]] uint64_t GetApplyDeadline() const { return applyDeadlineMicros_; }
  [[nodiscard]] bool IsSelectionChanged() const { return selectionChanged_; }

  // Channel choice on the module.
  /// Moves side [current side] `steps` channels through its kind's lookup, clamped to
  /// the ends (two positions a detent while linked); applied kStepApplyDelayMicros after
  /// the last step. Nothing without a lookup, or on a locked side 1 without the link.
  void StepChannel(int32_t steps);
  /// Side [current side] shows `kind` at its last channel and is applied; nothing for a
  /// kind the configuration does not list.
  void SelectKindButton(int16_t kind);
  /// The kind a kind key selects; -1 for any other id.
  [[nodiscard]] static int16_t GetKindOfButton(uint16_t controlId);
  /// Lights the kind key of the shown kind.
  void UpdateKindButtons();
  /// Side 0 gets the lower channel of the current side's pair, side 1 the higher.
  void SortStereoPair();
  /// The slot a bus-assign key picks in bus-assign mode.
  [[nodiscard]] static int32_t BusSlotOfKey(uint16_t controlId) {
    return ((controlId - editor::kBusAssignKeyFirst) >> 3) + (controlId & 7) * 2;
  }
  [[nodiscard]] int32_t GetSelectedBusSlot() const { return selectedBusSlot_; }

  /// Links the sides as a stereo pair (saving the committed views) or unlinks them
  /// (giving the saved views back to the sides); nothing when unchanged.
  void SetStereoLink(bool on);

  // Crosspoint strips.
  [[nodiscard]] EditorKindView GetKindView(int16_t kind) const;
  void SetKindView(int16_t kind, const EditorKindView& view);
  /// A view-mode key: modes 0/1 while an input or aux is edited, 2/3 for an output or bus.
  void SetViewModeFromKey(uint16_t keyId);
  /// Moves the held channel `steps` through its lookup, wrapping at the ends.
  void StepFixedChannel(int32_t steps);
  /// Axis 1 moves the first offset, axis 0 the second: 16 a step along the strips, 1
  /// for the held channel. Forward past the last channel is refused, back stops at 0.
  void StepCrosspointPage(int32_t direction, int32_t axis);
  void SelectStrip(int32_t strip);
  [[nodiscard]] int32_t GetSelectedStrip() const { return selectedStrip_; }
  /// Rebinds the sixteen strips, their navigation and the detail section to the edited
  /// channel's kind view; the held channel follows a newly edited channel of its kind.
  void RefreshCrosspointStrips();
  /// The detail section edits the pan and level crosspoints of `address` (a panned aux
  /// paired with the next unpanned aux's level, and the reverse); zero unbinds it.
  void SelectCrosspoint(const ControlPointAddress& address, bool panned, bool active);
  /// The channel fader edits the selected crosspoint while that mode is on, else the
  /// edited channel's level.
  void BindFader();
  void SetFaderFollowsCrosspoint(bool on);
  [[nodiscard]] bool IsFaderFollowingCrosspoint() const { return faderFollowsCrosspoint_; }
  [[nodiscard]] int32_t GetClipboardView() const { return clipboardView_; }

  // Copy and paste.
  /// Copies every section whose copy selector is on and that the edited channel has
  /// into clipboard `index`, and flashes that clipboard's paste key.
  void CopyToClipboard(int32_t index);
  /// Pastes every section whose paste selector is on onto the edited channel's active
  /// controls, in one batch.
  void PasteFromClipboard(int32_t index);
  /// Lights the selectors of the sections the channel has, the copy keys while any
  /// copy selector is on and each paste key while its clipboard holds a selected
  /// section (or flashes); in the clipboard view the viewed clipboard's keys.
  void UpdateClipboardButtons();
  /// -1 closes the clipboard view, 0 or 1 shows that clipboard: the controls move onto
  /// its gateway and show (and edit) its content; leaving it stores their values back.
  void SetClipboardView(int32_t view);
  /// Whether any control of the section is lit and bound to a point.
  [[nodiscard]] bool IsSectionAvailable(EditorSection section) const;
  [[nodiscard]] int16_t GetSectionCode(EditorSection section) const;
  [[nodiscard]] EditorClipboard& GetClipboard(int32_t index) { return clipboards_[index & 1]; }
  [[nodiscard]] int32_t GetLastClipboardView() const { return lastClipboardView_; }
  /// In the clipboard view, lights every control the viewed clipboard holds for `section`.
  void LightSectionControls(EditorSection section);
  [[nodiscard]] bool IsStereoLinked() const { return stereoLink_; }
  void SetCurrentSide(int32_t side) { currentSide_ = side & 1; }
  [[nodiscard]] int32_t GetCurrentSide() const { return currentSide_; }

 private:
  ChannelViewController sideViews_[2];
  ChannelViewController mainView_;
  ChannelViewController committedViews_[2];
  ChannelViewController savedViews_[2];
  EQPageController eqFilters_[kNumEQFilters] = {EQPageController(component::kEQ), EQPageController(component::kDelay),
                                                EQPageController(component::kDynamics),
                                                EQPageController(component::kDynamics)};
  BusAssignPageController busAssignFilter_;
  NoVGroupsPageController vgroupFilter_{true};
  NoVGroupsPageController committedVGroupFilters_[2] = {NoVGroupsPageController(false),
                                                        NoVGroupsPageController(false)};
  bool stereoLink_ = false;
  int32_t currentSide_ = 0;

  /// How a key made by the map reacts to a press: toggles its own state (kToggle); only
  /// tells the logic (kTargetOnly); toggles and tells the logic (kToggleToLogic).
  enum class KeyPress { kToggle, kTargetOnly, kToggleToLogic };
  /// An LED key (lit byte `onColour`, 0 keeps the default); null when it cannot be made.
  TKLEDButtonControl* MakeKey(uint16_t id, uint8_t onColour, KeyPress press);
  /// Makes every control of the module, bound to its address template and page controller.
  void BuildControlMap();

  /// Kinds with a lookup: Input, Aux, Output (mapped), Bus, VGroup, System (trivial).
  static constexpr int32_t kNumLookupKinds = 6;
  [[nodiscard]] static int32_t LookupSlot(int16_t kind);
  void BuildIndexLookup(const Config* config, int16_t kind, bool trivial);
  void SelectionValueArrived(int32_t value);

  void SideKeyEvent(int32_t side, bool pressed);
  [[nodiscard]] bool IsSide1Locked() const;
  /// A side key's lit byte while unlinked: 0xFF for side 1 while locked, else 0xCC.
  [[nodiscard]] uint8_t SideKeyOnColour(int32_t side) const;

  SelectionPoint selection_;
  int32_t sideKeyMask_ = 0;  // bit 0, 1: side key held; bit 2: both were held
  int32_t selectedBusSlot_ = 0;
  ConfigRef config_;
  std::unique_ptr<IIndexLookup> lookups_[kNumLookupKinds];
  uint64_t applyDeadlineMicros_ = kNoDeadline;
  bool selectionChanged_ = false;

  [[nodiscard]] bool CrosspointKeyPressed(uint16_t id);
  void ShowKeyValue(uint16_t id, bool on);
  Hashtable<int16_t, EditorKindView> kindViews_;
  int32_t selectedStrip_ = 0;
  bool faderFollowsCrosspoint_ = false;
  int32_t clipboardView_ = -1;

  /// What a control showed before the clipboard view took it.
  struct SavedControlState {
    bool lit = false;
    ControlPointAddress base;
    ControlPointAddress offsets[2];
    IPageController* pageSource = nullptr;
    int16_t page[3] = {0, 0, 0};
    ControlPointValue raw;
  };
  [[nodiscard]] bool ClipboardKeyPressed(uint16_t id);
  void ClipboardViewKeyPressed(uint16_t id);
  void CopySection(EditorClipboard& clipboard, EditorSection section);
  void PasteSection(const EditorClipboard& clipboard, EditorSection section, std::vector<ControlPointAddress>& written);
  /// Restores each stored control (`activeOnly`: only those shown) once per point;
  /// `written` collects the points restored.
  void RestoreSectionEntries(const Message& stored, bool activeOnly, std::vector<ControlPointAddress>& written);
  void ArchiveClipboardView(int32_t view);
  void OpenClipboardView(int32_t view);
  void ClipboardFlashPulse();
  EditorClipboard clipboards_[editor::kNumClipboards];
  uint64_t clipboardFlashMicros_[editor::kNumClipboards] = {kNoDeadline, kNoDeadline};
  int32_t lastClipboardView_ = 0;
  bool savedBusAssignMode_ = false;
  int32_t savedBusSlot_ = 0;
  int32_t savedStrip_ = 0;
  PageIndexOffsets savedMainPage_;
  Hashtable<uint16_t, SavedControlState> savedStates_;
};

/// The editor logic for a module session's logic table; null when out of memory.
[[nodiscard]] TKModuleLogic* MakeTKEditorModuleLogic(const TKModuleLogicContext& context);

}  // namespace msgkit
