// FrameParameterConversion.h — converts control points to the frame's parameter numbering and back.
#pragma once

#include "controlpoints/ControlPointAddress.h"

#include <cstdint>

namespace msgkit {

class ControlPointValue;

/// The frame parameter of one control-point address, looked up once so that many values
/// for that address convert without a table walk.
struct FrameParameterMatch {
  ControlPointAddress frame;  // what ConvertControlPointToFrame writes to `frameAddress`
  uint8_t rule = 0;           // value conversion rule of the row
  int32_t category = 0;
  int32_t examined = 0;       // ConvertControlPointToFrame's result
};

/// Looks `address` up as ConvertControlPointToFrame does, without a value. Returns the
/// number of components examined, or -1 (nothing written) when the address has no frame
/// equivalent. Pure; any thread.
[[nodiscard]] int32_t FindFrameParameter(const ControlPointAddress& address, FrameParameterMatch& match);
/// Encodes `value` for a parameter found by FindFrameParameter; 0, or -1 as
/// ConvertControlPointToFrame for a value that cannot be encoded.
[[nodiscard]] int32_t EncodeFrameParameterValue(const FrameParameterMatch& match, const ControlPointValue& value,
                                                ControlPointValue& frameValue);
/// EncodeFrameParameterValue without a value object for the rows whose frame value is
/// an int32: 1 with it in `frameValue`, 0 (nothing written) for a row whose frame value
/// is an int64, a string or a Message, -1 for a value that cannot be encoded.
[[nodiscard]] int32_t EncodeFrameParameterInt32(const FrameParameterMatch& match, const ControlPointValue& value,
                                                int32_t& frameValue);

/// Fills `frameAddress` with the frame parameter (group, parameter, indexes; the rest
/// 0) that `address` names, writes the control point's value category through
/// `category` (null skips it) and, when both value pointers are given, encodes `value`
/// into `frameValue` (an int32 for most rows; int64, string or Message for a few). A
/// value of another type than the row expects converts the row's default instead.
/// Returns a non-negative number on success, or -1 — nothing written — when the address
/// has no frame equivalent or the value cannot be encoded (NaN, or a result outside the
/// frame's int32 or point range). Pure; any thread; no allocation except a string copy.
[[nodiscard]] int32_t ConvertControlPointToFrame(const ControlPointAddress& address,
                                                 ControlPointAddress& frameAddress,
                                                 const ControlPointValue* value,
                                                 ControlPointValue* frameValue, int32_t* category);

/// The inverse: fills `address` with the control point that `frameAddress` reports
/// (the rest 0), writes the category and, when both value pointers are given, decodes
/// `frameValue`. An int32 frame value of -1, and a result the control point cannot hold,
/// give an unset value; a frame value of another type than the row reads counts as 0.
/// Returns a non-negative number, or -1 — nothing written — for a frame address outside
/// the table (a group above 7, a parameter without a row). Pure; any thread.
[[nodiscard]] int32_t ConvertFrameToControlPoint(const ControlPointAddress& frameAddress,
                                                 ControlPointAddress& address,
                                                 const ControlPointValue* frameValue,
                                                 ControlPointValue* value, int32_t* category);

/// The frame's fader position (0 at -90 dB and below, 1000 at +10 dB) of a level in dB;
/// 0 for NaN.
[[nodiscard]] int32_t DecibelsToFrameLevel(float dB);

}  // namespace msgkit
