// FrameParameterConversion.cpp — converts control points to the frame's parameter numbering and back.
#include "support/FrameParameterConversion.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "support/FrameParameterConversionInternal.h"

namespace msgkit {

namespace {

// Master switches live in group 6, parameter 4, followed by the frame address they govern.
constexpr int16_t kMasterGroup = 6;
constexpr int16_t kMasterParameter = 4;
constexpr uint8_t kMasterCategory = 3;
// Group 7 holds the trajectory settings written by the Set control points; its other
// parameters report the same as group 3.
constexpr int16_t kSetGroup = 7;
constexpr int16_t kTrajectoryGroup = 3;
// A frame that reports -1 has no value for the parameter.
constexpr int32_t kFrameNoValue = -1;

}  // namespace

int32_t FindFrameParameter(const ControlPointAddress& address, FrameParameterMatch& match) {
  ControlPointAddress frame;
  frameconv::Rule rule = frameconv::Rule::kOn;
  uint8_t rowCategory = kMasterCategory;
  int32_t examined = 0;
  if (address[0] == component::kMaster && address[1] != component::kReelix) {
    // The switch of any other control point: its own frame address behind 6 4. Each
    // level drops a component, so nested Masters end within eight calls.
    FrameParameterMatch inner;
    if (FindFrameParameter(ControlPointAddress(address, 1), inner) < 0) return -1;
    frame = inner.frame.GetShiftedRight(2);
    frame[0] = kMasterGroup;
    frame[1] = kMasterParameter;
    examined = inner.examined + 1;
  } else {
    const frameconv::FrameRow* row = frameconv::FindRowForControlPoint(address, frame);
    if (row == nullptr) return -1;
    rule = row->rule;
    rowCategory = row->category;
    examined = row->controlPoint.size;
  }
  match.frame = frame;
  match.rule = static_cast<uint8_t>(rule);
  match.category = rowCategory;
  match.examined = examined;
  return examined;
}

int32_t EncodeFrameParameterValue(const FrameParameterMatch& match, const ControlPointValue& value,
                                  ControlPointValue& frameValue) {
  return frameconv::EncodeFrameValue(static_cast<frameconv::Rule>(match.rule), value, frameValue) != 0 ? -1 : 0;
}

int32_t EncodeFrameParameterInt32(const FrameParameterMatch& match, const ControlPointValue& value,
                                  int32_t& frameValue) {
  return frameconv::EncodeFrameInt32(static_cast<frameconv::Rule>(match.rule), value, frameValue);
}

int32_t ConvertControlPointToFrame(const ControlPointAddress& address, ControlPointAddress& frameAddress,
                                   const ControlPointValue* value, ControlPointValue* frameValue,
                                   int32_t* category) {
  FrameParameterMatch match;
  if (FindFrameParameter(address, match) < 0) return -1;
  if (value != nullptr && frameValue != nullptr && EncodeFrameParameterValue(match, *value, *frameValue) != 0)
    return -1;
  frameAddress = match.frame;
  if (category != nullptr) *category = match.category;
  return match.examined;
}

int32_t ConvertFrameToControlPoint(const ControlPointAddress& frameAddress, ControlPointAddress& address,
                                   const ControlPointValue* frameValue, ControlPointValue* value,
                                   int32_t* category) {
  ControlPointAddress controlPoint;
  frameconv::Rule rule = frameconv::Rule::kOn;
  uint8_t rowCategory = kMasterCategory;
  uint8_t taperCategory = kMasterCategory;
  int32_t examined = 0;
  const int16_t group = frameAddress[0];
  const int16_t parameter = frameAddress[1];
  if (group == kMasterGroup && parameter == kMasterParameter) {
    // Each level drops two components, so nested switches end within four calls.
    ControlPointAddress inner;
    const int32_t innerExamined =
        ConvertFrameToControlPoint(ControlPointAddress(frameAddress, 2), inner, nullptr, nullptr, nullptr);
    if (innerExamined < 0) return -1;
    controlPoint = inner.GetShiftedRight(1);  // an eighth component falls off
    controlPoint[0] = component::kMaster;
    examined = innerExamined + 2;
  } else {
    ControlPointAddress lookup(frameAddress);
    if (group == kSetGroup && (parameter < 3 || parameter > 6)) lookup[0] = kTrajectoryGroup;
    const frameconv::FrameRow* row = frameconv::FindRowForFrame(lookup, controlPoint);
    if (row == nullptr) return -1;
    rule = row->reverseRule;
    rowCategory = row->reverseCategory;
    taperCategory = row->category;
    examined = row->frame.size;
  }
  if (value != nullptr && frameValue != nullptr) {
    if (frameValue->GetType() == kValueTypeInt32 && frameValue->GetInt32() == kFrameNoValue) {
      value->ChangeType(kValueTypeUnset);
    } else if (frameconv::DecodeFrameValue(rule, taperCategory, *frameValue, *value) != 0) {
      return -1;
    }
  }
  address = controlPoint;
  if (category != nullptr) *category = rowCategory;
  return examined;
}

}  // namespace msgkit
