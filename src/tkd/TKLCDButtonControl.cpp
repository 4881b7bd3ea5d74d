// TKLCDButtonControl.cpp — a console key with a three-line display and an LED, and the key that opens a channel's EQ window.
#include "tkd/TKLCDButtonControl.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/message/Message.h"
#include "tkd/TKModuleLogic.h"
#include "tkd/TKModuleSession.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

// Draws a key's LED, picture and three text lines from its state and sends what changed to the
// module. Changes request an update by bit, and FlushUpdate then sends either a picture or the
// requested lines, taking text from each line's policy or, if that is blank, from a cue binding.
// The key and its policies point at each other, so attaching and detaching must go through
// SetLinePolicy. ShowEQButtonControl adds a selection value, reached through proxy_, that lights
// the key whose channel it names.
constexpr uint8_t kLCDCommandPicture = 8;
constexpr uint8_t kLCDCommandText = 10;
constexpr uint8_t kInactivePicture = 7;
constexpr uint32_t kWindowRequestWhat = 0x43726574;  // 'Cret'
constexpr uint32_t kWindowMessageWhat = 0x43726577;  // 'Crew'
constexpr int16_t kSelectionKind = -128;
constexpr int16_t kSelectionParameter = -127;

// Six spaces count as blank whatever the attributes are, but six zero bytes do so only without
// attributes.
bool IsBlankLine(const char* text, uint8_t attributes) {
  bool zeros = attributes == 0;
  bool blanks = true;
  for (uint32_t i = 0; i < kLCDLineChars; ++i) {
    if (text[i] != 0) zeros = false;
    if (text[i] != ' ') blanks = false;
  }
  return zeros || blanks;
}

uint32_t LineLength(const char* text) {
  uint32_t n = 0;
  while (n < kLCDLineChars && text[n] != 0) ++n;
  return n;
}

// The cue binding a line without content shows instead.
void FormatBindingLine(uint32_t line, const CueAssignment& binding, char* text) {
  if (line == 0) {
    // The words are exactly six characters, so the copy fills the line and adds no terminator.
    memcpy(text, binding.update ? "UPDATE" : "RECALL", kLCDLineChars);
  } else if (line == 1) {
    memcpy(text, binding.subcue ? "SUB   " : "CUE   ", kLCDLineChars);
    char number[16];
    const int n = snprintf(number, sizeof(number), "#%u", unsigned{binding.number});
    // snprintf returns the length it wanted, which can exceed the line, or a negative number on
    // failure; both are brought into 0 to 6.
    const uint32_t length = n < 0 ? 0 : (static_cast<uint32_t>(n) < kLCDLineChars ? static_cast<uint32_t>(n) : kLCDLineChars);
    // The number is right-aligned over the word: cue 12 gives "CUE#12". A third line is left as it
    // came in.
    memcpy(text + kLCDLineChars - length, number, length);
  }
}

}  // namespace

TKLCDButtonControl::TKLCDButtonControl(TKModuleLogic* owner, uint16_t controlId,
                                       IControlPointValueUpdateGateway* gateway)
    : TKButtonControl(owner, controlId, gateway) {
  SetOffColour(0xCC);
  SetOnColour(0x33);
  SetUpdateDelay(kGatherMicros);
}

TKLCDButtonControl::~TKLCDButtonControl() {
  // Policies are counted and can outlive the key, so their pointer back to it is cleared.
  for (TKLCDButtonLinePolicyRef& policy : policies_) {
    if (policy) policy->SetOwner(nullptr);
  }
}

void TKLCDButtonControl::RequestFullUpdate() {
  TKSingleControl::RequestFullUpdate();
  // Policies subscribe only while their key is active.
  for (TKLCDButtonLinePolicyRef& policy : policies_) {
    auto* single = dynamic_cast<SingleAddressSubscriber*>(policy.GetItem());
    if (single == nullptr) continue;
    // Bit 0 is the flag that holds a policy back while its key is inactive; SetLinePolicy applies
    // the same rule to a policy that joins later.
    if (IsActive()) {
      single->ClearFlagBit(0);
    } else {
      single->SetFlagBit(0);
    }
  }
}

void TKLCDButtonControl::SetSubscribedAddress(const ControlPointAddress& address) {
  TKSingleControl::SetSubscribedAddress(address);
  for (TKLCDButtonLinePolicyRef& policy : policies_) {
    // Policies hear of the key's new address too, since the text they format may depend on it.
    if (policy) policy->ControlAddressChanged(address);
  }
}

void TKLCDButtonControl::SetLinePolicy(uint32_t line, const TKLCDButtonLinePolicyRef& policy) {
  // Setting the same policy again is ignored, which avoids a needless detach and redraw.
  if (line >= kNumLines || policies_[line] == policy) return;
  if (policies_[line]) policies_[line]->SetOwner(nullptr);
  policies_[line] = policy;
  if (policy) {
    policy->SetOwner(this);
    if (auto* single = dynamic_cast<SingleAddressSubscriber*>(policy.GetItem()); single != nullptr && !IsActive()) {
      single->SetFlagBit(0);
    }
    // A policy that joins late has missed earlier address changes, so it is given the present
    // address at once.
    policy->ControlAddressChanged(GetSubscribedAddress());
  }
  RequestLineUpdate(line);
}

void TKLCDButtonControl::LinePolicyChanged(const TKLCDButtonLinePolicy* policy) {
  for (uint32_t line = 0; line < kNumLines; ++line) {
    if (policies_[line].GetItem() == policy) {
      RequestLineUpdate(line);
      return;
    }
  }
}

void TKLCDButtonControl::SetDefaultPicture(int32_t picture) {
  defaultPicture_ = picture;
  UpdateShownPicture();
}

void TKLCDButtonControl::SetExplicitPicture(int32_t picture) {
  explicitPicture_ = picture;
  UpdateShownPicture();
}

void TKLCDButtonControl::UpdateShownPicture() {
  // An explicit picture wins over the default one and a negative number means none: explicit -1
  // with default 4 shows 4, and both negative shows text.
  const int32_t picture = explicitPicture_ >= 0 ? explicitPicture_ : (defaultPicture_ >= 0 ? defaultPicture_ : -1);
  if (picture == shownPicture_) return;
  shownPicture_ = picture;
  // Switching between picture and text changes what every line shows, so all parts are requested.
  RequestUpdate(kAllBits);
}

uint8_t TKLCDButtonControl::GetLEDColour() const {
  // The unbound colour is for a key with no picture, no address of its own and no policy bound to
  // a point; one bound policy is enough for the normal colour.
  if (shownPicture_ < 0 && !HasAddress()) {
    bool policyBound = false;
    for (const TKLCDButtonLinePolicyRef& policy : policies_) {
      const auto* single = dynamic_cast<const SingleAddressSubscriber*>(policy.GetItem());
      if (single != nullptr && single->GetSubscribedAddress().GetComponent(0) != 0) policyBound = true;
    }
    if (!policyBound) return unboundColour_;
  }
  return TKButtonControl::GetLEDColour();
}

bool TKLCDButtonControl::AllowsOverrideColour(int32_t half) const {
  for (const TKLCDButtonLinePolicyRef& policy : policies_) {
    // One refusing policy is enough to keep the override colour off.
    if (policy && !policy->AllowsOverrideColour(half)) return false;
  }
  return true;
}

bool TKLCDButtonControl::AllowsOverrideText(uint32_t line) const {
  return line >= kNumLines || !policies_[line] || policies_[line]->AllowsOverrideText();
}

void TKLCDButtonControl::FormatLine(uint32_t line, char* text, uint8_t& attributes, int32_t& alignment) {
  // Without a policy the text stays all zero, which FlushUpdate takes as blank and may fill with a
  // cue binding.
  if (line >= kNumLines || !policies_[line]) return;
  policies_[line]->FormatLine(text, attributes);
  alignment = policies_[line]->GetAlignment();
}

void TKLCDButtonControl::FlushUpdate(uint8_t mask) {
  TKButtonControl::FlushUpdate(mask);
  if (shownPicture_ >= 0) {
    // The text goes again once the picture goes away.
    for (uint32_t line = 0; line < kNumLines; ++line) {
      if ((mask & (1u << line)) != 0) ForgetModuleCommand(kLCDCommandText, static_cast<uint8_t>(line));
    }
    // The picture goes out with the main bit alone, so a request for a text line does not resend
    // it. An inactive key shows picture 7 instead of its own.
    if ((mask & kMainBit) != 0) {
      const uint8_t picture = IsActive() ? static_cast<uint8_t>(shownPicture_) : kInactivePicture;
      (void)SendModuleCommand(kLCDCommandPicture, 0, &picture, 1);  // refused only while not live
    }
    return;
  }
  // The reverse of the case above: the picture command is forgotten, so the same picture can be
  // sent again after the text.
  ForgetModuleCommand(kLCDCommandPicture, 0);
  for (uint32_t line = 0; line < kNumLines; ++line) {
    if ((mask & (1u << line)) == 0) continue;
    char text[kLCDLineChars] = {0, 0, 0, 0, 0, 0};
    uint8_t attributes = 0;
    int32_t alignment = kLineAlignLeft;
    if (IsActive()) FormatLine(line, text, attributes, alignment);
    if (!IsBlankLine(text, attributes)) {
      const uint32_t length = LineLength(text);
      uint32_t shift = 0;
      // For "AB" centred the shift is (6 - 2) / 2 = 2, and right-aligned it is 4. An odd remainder
      // leaves the extra space on the right.
      if (alignment == kLineAlignCentre) shift = (kLCDLineChars - length) / 2;
      if (alignment == kLineAlignRight) shift = kLCDLineChars - length;
      if (shift > 0) {
        // Source and target can overlap, which memcpy does not allow. Zero bytes left behind the
        // text become spaces in SendLCDLine.
        memmove(text + shift, text, length);
        memset(text, ' ', shift);
      }
    } else {
      // A binding found with false takes precedence over one found with true. An inactive key gets
      // here as well, because its text was left blank.
      const CueAssignment* binding = FindCueBinding(false);
      if (binding == nullptr) binding = FindCueBinding(true);
      if (binding != nullptr) FormatBindingLine(line, *binding, text);
    }
    (void)SendLCDLine(line, text, attributes);  // refused only while not live
  }
}

int32_t TKLCDButtonControl::SendLCDLine(uint32_t line, const char* text, uint8_t attributes) {
  if (line >= kNumLines) return -1;
  // The 14 bytes are the line number, a zero, then six pairs of character and attribute bit.
  uint8_t data[2 + 2 * kLCDLineChars];
  data[0] = static_cast<uint8_t>(line);
  data[1] = 0;
  bool ended = false;
  for (uint32_t k = 0; k < kLCDLineChars; ++k) {
    // Everything after the first zero byte is sent as a space, so a shorter text wipes the rest of
    // the old one.
    if (text[k] == 0) ended = true;
    data[2 + 2 * k] = ended ? ' ' : static_cast<uint8_t>(text[k]);
    // Bit k belongs to character k: attributes 5 mark the first and third characters.
    data[3 + 2 * k] = static_cast<uint8_t>((attributes >> k) & 1);
  }
  return SendModuleCommand(kLCDCommandText, static_cast<uint8_t>(line), data, sizeof(data));
}

int32_t TKLCDButtonControl::SaveToMessage(Message& archive, uint32_t archiveFlags) const {
  if (SingleAddressSubscriber::SaveToMessage(archive, archiveFlags) != 0) return -1;
  for (uint32_t line = 0; line < kNumLines; ++line) {
    // Only policies of the single-address type are saved, each under its line's name, p0 to p2.
    // Other lines leave no entry.
    const auto* policy = dynamic_cast<const TKSingleAddressLinePolicy*>(policies_[line].GetItem());
    if (policy == nullptr) continue;
    MessageRef sub = ObtainMessageFromPool(0);
    if (!sub) return -1;
    char name[8];
    snprintf(name, sizeof(name), "p%lu", static_cast<unsigned long>(line));
    if (policy->SaveToMessage(*sub, archiveFlags) != 0) return -1;
    if (archive.AppendMessage(name, sub) != 0) return -1;
  }
  return 0;
}

int32_t TKLCDButtonControl::RestoreFromMessage(const Message& archive, uint32_t archiveFlags) {
  if (SingleAddressSubscriber::RestoreFromMessage(archive, archiveFlags) != 0) return -1;
  for (uint32_t line = 0; line < kNumLines; ++line) {
    // Values are restored into policies that are already in place; none is created here, so the
    // lines must be set up before the archive is read.
    auto* policy = dynamic_cast<TKSingleAddressLinePolicy*>(policies_[line].GetItem());
    if (policy == nullptr) continue;
    char name[8];
    snprintf(name, sizeof(name), "p%lu", static_cast<unsigned long>(line));
    MessageRef sub;
    if (archive.ReadMessage(name, 0, sub) != 0 || !sub) continue;  // missing: the policy keeps its values
    if (policy->RestoreFromMessage(*sub, archiveFlags) != 0) return -1;
  }
  return 0;
}

ShowEQButtonControl::ShowEQButtonControl(TKModuleLogic* owner, uint16_t controlId,
                                         IControlPointValueUpdateGateway* gateway,
                                         IControlPointValueUpdateGateway* selectionGateway)
    : TKLEDButtonControl(owner, controlId, gateway), proxy_(this, selectionGateway, nullptr, 0) {}

// The number becomes the index of the selection address, so keys given the same number share one
// selection.
void ShowEQButtonControl::SetSelectionIndex(uint8_t n) {
  proxy_.SetBaseAddress(ControlPointAddress(kSelectionKind, kSelectionParameter, static_cast<int16_t>(n)));
}

// Asks the client windows to show the channel, then makes it the selection. The two steps are
// independent: a kind without a window type, or a session that is missing, still allows the
// selection to be written.
void ShowEQButtonControl::Activate() {
  const ControlPointAddress& address = GetSubscribedAddress();
  const int16_t kind = address.GetComponent(0);
  const int16_t index = address.GetIndex(0, -1);
  // An address without an index names no channel, so neither step is done.
  if (index < 0) return;
  uint32_t windowType = 0;
  if (kind == component::kInput) windowType = 0x6F767735;  // 'ovw5' inputs
  if (kind == component::kOutput) windowType = 0x6F767736;  // 'ovw6' outputs
  if (kind == component::kAux) windowType = 0x6F767737;  // 'ovw7' aux outputs
  if (windowType != 0 && GetOwner()->GetSession() != nullptr) {
    MessageRef column = ObtainMessageFromPool(kWindowMessageWhat);
    MessageRef request = ObtainMessageFromPool(kWindowRequestWhat);
    // The request is sent only if both messages were obtained and every field was added; a partial
    // one is dropped.
    if (column && request && column->AppendInt32("colidx", index) == 0 &&
        request->AppendInt32("wintype", static_cast<int32_t>(windowType)) == 0 &&
        request->AppendInt8("winaction", 3) == 0 && request->AppendMessage("winmsg", column) == 0) {
      (void)GetOwner()->GetSession()->SendToClientWindows(request);  // logged by the gateway
    }
  }
  // Until SetSelectionIndex has given the proxy an address there is no selection to write.
  if (proxy_.GetSubscribedAddress().GetComponent(0) != 0) {
    // Packs the kind into the upper half and the index into the lower: kind 2 with index 5 gives
    // 0x00020005. The 16-bit casts stop a negative value from spreading its sign into the other
    // half.
    const int32_t selection = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(kind)) << 16) |
                                                   static_cast<uint16_t>(index));
    proxy_.SetRawValue(ControlPointValue(selection), 0);
    RequestUpdate(kMainBit);
  }
}

uint8_t ShowEQButtonControl::GetLEDColour() const {
  const ControlPointValue& selection = proxy_.GetRawValue();
  // A value of another type, such as one not yet received, counts as 0.
  const int32_t v = selection.GetType() == kValueTypeInt32 ? selection.GetInt32() : 0;
  const ControlPointAddress& address = GetSubscribedAddress();
  // The first test keeps a key without an address dark, since its kind 0 would match an empty
  // selection. A missing index reads as -1, which cannot equal the masked lower half.
  const bool selected = address.GetComponent(0) != 0 && address.GetComponent(0) == static_cast<int16_t>(v >> 16) &&
                        address.GetIndex(0, -1) == (v & 0xFFFF);
  return selected ? GetOnColour() : GetOffColour();
}

void ShowEQButtonControl::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  TKLEDButtonControl::ControlPointValueUpdated(address, value);
  // The LED depends on the selection as well as on the key's own point, so a new selection from
  // another key must repaint this one.
  if (address == proxy_.GetSubscribedAddress()) RequestUpdate(kMainBit);
}

void ShowEQButtonControl::SetSubscribedAddress(const ControlPointAddress& address) {
  TKLEDButtonControl::SetSubscribedAddress(address);
  // A changed address can start or end the match with the selection, so the LED is drawn again.
  RequestUpdate(kMainBit);
}

}  // namespace msgkit
