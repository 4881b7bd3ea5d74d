// PythonMessageConversion.h — Python values to Message fields and back, as templates and their editors exchange them.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <cstdint>

struct _object;  // PyObject, without pulling Python.h into every user

namespace msgkit {

/// Appends `value` to `out` under `name` (the type's default name when empty): None adds
/// nothing; bool and int an int32 ("_argInt32") when it fits, else an int64
/// ("_argInt64"); float a 32-bit float; str its UTF-8 text (surrogateescape) and bytes
/// their text up to the first zero ("_argString"); complex a point; dict a sub-Message
/// (what-code 1, one field per str key) and list or tuple a sub-Message (what-code 0,
/// the items in order) ("_argMessage"). -1 with a Python error set: OverflowError past
/// 64 bits, RuntimeError past 64 levels of nesting (a list holding itself included),
/// TypeError for other types; fields converted before a failure stay. Success leaves no
/// error set. Interpreter thread only.
[[nodiscard]] int32_t PythonObjectToMessageField(const String& name, _object* value, Message& out);
/// Fills `out` (what-code 0) from the items of a list or tuple, each under its default name.
[[nodiscard]] int32_t PythonSequenceToMessage(_object* sequence, Message& out);
/// Fills `out` (what-code 1) from the str-keyed items of a dict.
[[nodiscard]] int32_t PythonDictToMessage(_object* dict, Message& out);
/// The argument Message of a module call: positional values, then keywords (what-code 1
/// when there are keywords).
[[nodiscard]] int32_t ParseTemplateArguments(_object* args, _object* keywords, Message& out);
/// Value `index` of field `name` as a new Python reference: integer types give int,
/// floats float, CSTR str (surrogateescape), BPNT complex, RAWT bytes, MSGG a list
/// (what-code 0) or a dict. Null with RuntimeError set for a missing field or value, an
/// unsupported type at the top, or Messages nested deeper than 64 levels.
[[nodiscard]] _object* MessageFieldToPythonObject(const Message& msg, const String& name, uint32_t index);

}  // namespace msgkit
