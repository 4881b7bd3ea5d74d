// TypedAssignment.h — parses "address = typed value" texts into a frame parameter address and a value.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// The parameter kind put in front of every parsed address.
constexpr int16_t kTypedAssignmentParameterKind = 5;
/// Longest assignment text accepted (characters).
constexpr uint32_t kMaxTypedAssignmentChars = 1024;

/// Parses `text` of the form `components "=" letter value`. The components, separated by
/// blanks or commas, are decimal int16 numbers or one of the names "d" (`deck`), "u"
/// (`unit`), "f" (`frame`), "t" (`option`) and "x" (`option` + `deck` x 128); they follow
/// kTypedAssignmentParameterKind in `outAddress` (at most seven of them). The letter
/// gives the value's type: "b" bool (true, false, 1 or 0), "i" int32, "I" int64, "f"
/// float (finite), "s" string (the rest of the text, verbatim), "m" an empty Message
/// (optionally followed by its decimal what-code), "p" point ("x,y" or "x y"), "a"
/// address (up to eight numeric components). Returns 0; -1 for anything else (an
/// unknown name or letter, a number out of range, trailing garbage, no component, an
/// over-long text, out of memory), leaving both outputs unchanged. Pure; any thread.
[[nodiscard]] int32_t ParseTypedAssignment(const String& text, ControlPointAddress& outAddress,
                                           ControlPointValue& outValue, int32_t deck, int32_t unit,
                                           int32_t frame, int32_t option);

}  // namespace msgkit
