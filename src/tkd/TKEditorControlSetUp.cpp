// TKEditorControlSetUp.cpp — how the editor builds and re-binds its controls: encoder strips, mute keys, line texts, gateways, routed keys, stereo keys.
#include "tkd/TKEditorModuleLogic.h"

#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "tkd/TKEditorModuleLogicInternal.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKLCDButtonLinePolicy.h"

#include <cstring>
#include <typeinfo>

namespace msgkit {

namespace {

using editor_internal::NewValueLine;

// Compares the dynamic type, so a policy of a derived class does not match, although dynamic_cast
// would accept it. The null test must come first, because typeid on a dereferenced null pointer
// throws.
template <class T>
bool IsExactly(const TKLCDButtonLinePolicy* policy) {
  return policy != nullptr && typeid(*policy) == typeid(T);
}

}  // namespace

TKLCDButtonControl* TKEditorModuleLogic::SetUpEncoderStrip(
    uint16_t lcdId, uint16_t encoderId, const ControlPointAddress& base, const char* label,
    const ControlPointValueNormalizerRef& lineNormalizer, const ControlPointValueNormalizerRef& encoderNormalizer,
    float accelerationFactor, uint32_t accelerationThreshold, IPageController* controller,
    TKEncoderControl** outEncoder) {
  if (outEncoder != nullptr) *outEncoder = nullptr;
  TKLCDButtonControl* button = CreateLCDButton(lcdId);
  if (button == nullptr) return nullptr;  // logged by the factory
  SetLCDLineText(button, 0, label);
  TKLCDButtonLinePolicyRef valueLine = NewValueLine(GetValueGateway());
  if (!valueLine) return button;
  auto* single = dynamic_cast<TKSingleAddressLinePolicy*>(valueLine.GetItem());
  BindToPageSource(*single, base, controller, ControlPointValueNormalizerRef());
  single->SetNormalizer(lineNormalizer);
  button->SetLinePolicy(2, valueLine);
  button->SetNoLocalAction(true);
  TKEncoderControl* encoder = CreateEncoder(encoderId, 1, 1);
  if (encoder != nullptr) {
    encoder->SetNormalizer(encoderNormalizer);
    encoder->SetAcceleration(accelerationFactor, accelerationThreshold);
    BindToPageSource(*encoder, base, controller, ControlPointValueNormalizerRef());
  }
  if (outEncoder != nullptr) *outEncoder = encoder;
  return button;
}

void TKEditorModuleLogic::SetUpMuteLabelButton(TKLCDButtonControl* button, const ControlPointAddress& valueBase,
                                               const ControlPointAddress& buttonBase, IPageController* controller,
                                               const ControlPointValueNormalizerRef& normalizer, int32_t variant) {
  if (button == nullptr) return;
  IControlPointValueUpdateGateway* gateway = GetValueGateway();
  const uint32_t position = static_cast<uint32_t>(variant);
  const TKLCDButtonLinePolicy* line0 = button->GetLinePolicy(0);
  // The static_cast depends on the exact type test before it; the || stops there for an empty line
  // or another type.
  if (!IsExactly<TKLabelLinePolicy>(line0) || static_cast<const TKLabelLinePolicy*>(line0)->GetPosition() != position) {
    TKLabelLinePolicy* label = NewObject<TKLabelLinePolicy>(gateway, position, 0u);
    if (label == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
    button->SetLinePolicy(0, TKLCDButtonLinePolicyRef(label));
  }
  const auto* line1 = dynamic_cast<const TKMuteLabelLinePolicy*>(button->GetLinePolicy(1));
  if (line1 == nullptr || line1->GetPosition() != position) {
    TKMuteLabelLinePolicy* mute = NewObject<TKMuteLabelLinePolicy>(gateway, false, position, 6u);
    if (mute == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
    button->SetLinePolicy(1, TKLCDButtonLinePolicyRef(mute));
  }
  TKLCDButtonLinePolicyRef valueLine(button->GetLinePolicy(2));
  if (!IsExactly<TKSingleAddressLinePolicy>(valueLine.GetItem())) valueLine = NewValueLine(gateway);
  if (valueLine) {
    auto* single = dynamic_cast<TKSingleAddressLinePolicy*>(valueLine.GetItem());
    BindToPageSource(*single, valueBase, controller, ControlPointValueNormalizerRef());
    single->SetNormalizer(normalizer);
    button->SetLinePolicy(2, valueLine);
  }
  BindToPageSource(*button, buttonBase, controller, ControlPointValueNormalizerRef());
}

// A null text removes the line's policy, and an out-of-range line or null key is ignored. If a new
// policy cannot be allocated, the line ends up empty as well.
void TKEditorModuleLogic::SetLCDLineText(TKLCDButtonControl* button, uint32_t line, const char* text) {
  if (button == nullptr || line >= TKLCDButtonControl::kNumLines) return;
  if (text == nullptr) {
    button->SetLinePolicy(line, TKLCDButtonLinePolicyRef());
    return;
  }
  TKLCDButtonLinePolicy* current = button->GetLinePolicy(line);
  if (IsExactly<TKStringLinePolicy>(current)) {
    auto* shown = static_cast<TKStringLinePolicy*>(current);
    if (strcmp(shown->GetText().Cstr(), text) != 0) {
      shown->SetText(String(text));  // tells the key, which marks the line
      button->RequestLineUpdate(line);
      return;
    }
  }
  TKStringLinePolicy* policy = NewObject<TKStringLinePolicy>(String(text));
  if (policy == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  button->SetLinePolicy(line, TKLCDButtonLinePolicyRef(policy));
}

void TKEditorModuleLogic::MoveControlToGateway(SingleAddressSubscriber& control,
                                               IControlPointValueUpdateGateway* gateway) {
  IControlPointValueUpdateGateway* target = gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway();
  // A null `gateway` stands for the default one, so the comparison uses the resolved target.
  // Returning here also skips the lines of an LCD key, so a key and its lines should be moved
  // together.
  if (control.GetGatewayInUse() == target) return;
  if (auto* button = dynamic_cast<TKLCDButtonControl*>(&control); button != nullptr) {
    for (uint32_t line = 0; line < TKLCDButtonControl::kNumLines; ++line) {
      // Lines can hold subscriptions of their own, so they are moved too. Empty lines and policies
      // that subscribe to nothing fail the cast and are skipped. The original `gateway` is passed
      // on, so null keeps its meaning.
      if (auto* policy = dynamic_cast<SingleAddressSubscriber*>(button->GetLinePolicy(line)); policy != nullptr) {
        MoveControlToGateway(*policy, gateway);
      }
    }
  }
  if (control.GetGateway() == gateway) return;
  // The subscription moves with the control: given up at the old gateway, taken at
  // the new one, whose value the control then shows.
  const bool subscribed = control.GetSubscribedAddress().GetComponent(0) != 0;
  if (subscribed) control.SetSubscribedAddress(ControlPointAddress());
  control.SetGateway(gateway, false);
  // The address is computed afresh instead of restored from before the move. A control that had no
  // subscription, seen by a zero first component, does not gain one.
  if (subscribed) control.SetSubscribedAddress(control.ComputeEffectiveAddress(false));
}

void TKEditorModuleLogic::AttachButtonToLogic(TKControl* control) {
  auto* button = dynamic_cast<TKButtonControl*>(control);
  if (button == nullptr) return;
  button->ClearTargets();
  button->AddTarget(this);
}

void TKEditorModuleLogic::AttachTargetOnlyButton(TKButtonControl* button) {
  if (button == nullptr) return;
  button->SetNoLocalAction(true);
  button->ClearTargets();
  button->AddTarget(this);
}

// Brings both side keys in line with stereoLink_ and currentSide_, so it has to be called after
// either changes. Keys are looked up by id and missing ones skipped, which is why BuildControlMap
// calls it only after making the side keys.
void TKEditorModuleLogic::UpdateStereoPairButtons() {
  static constexpr uint16_t kIds[2] = {editor::kStereoLeft, editor::kStereoRight};
  for (int32_t side = 0; side < 2; ++side) {
    auto* button = dynamic_cast<TKLCDButtonControl*>(GetControl(kIds[side]));
    if (button == nullptr) continue;
    if (stereoLink_) {
      // All three colours get the same value, so the key's look depends only on which side is
      // current, not on whether it is bound or on.
      const uint8_t colour = side == currentSide_ ? editor::kStereoBright : editor::kStereoDim;
      button->SetUnboundColour(colour);
      button->SetOffColour(colour);
      button->SetOnColour(colour);
      SetLCDLineText(button, 0, "STEREO");
      SetLCDLineText(button, 1, " PAIR ");
      SetLCDLineText(button, 2, side == 0 ? " LEFT " : "RIGHT ");
      button->SetDefaultPicture(-1);
    } else {
      // Resets everything the linked branch sets: the lines, the three colours and the picture.
      // Anything added to one branch needs its counterpart in the other, or it would remain after
      // the link changes.
      for (uint32_t line = 0; line < TKLCDButtonControl::kNumLines; ++line) {
        button->SetLinePolicy(line, TKLCDButtonLinePolicyRef());
      }
      button->SetUnboundColour(0);
      button->SetOffColour(0);
      button->SetOnColour(SideKeyOnColour(side));
      button->SetDefaultPicture(0);
    }
    // The LED bytes changed even when the picture did not.
    button->RequestUpdate(TKControl::kMainBit);
  }
}

}  // namespace msgkit
