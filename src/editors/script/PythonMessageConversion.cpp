// PythonMessageConversion.cpp — Python values to Message fields and back.
#include "editors/script/PythonMessageConversion.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "editors/script/IPythonTemplateEditor.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/TypeCodes.h"

#include <cinttypes>
#include <climits>
#include <cstring>

namespace msgkit {

namespace {

// Templates are project data: a value nested without end (or holding itself) must not
// exhaust the stack.
constexpr uint32_t kMaxConvertedNesting = 64;

// Set when a conversion went too deep; interpreter thread only.
bool nestingRefused = false;

// Fails a conversion that went too deep: a RuntimeError that no caller passes over.
int32_t RefuseNesting() {
  // MessageToContainer reads this flag to tell a depth refusal from an item it may skip, since
  // both reach it as a null with an error set.
  nestingRefused = true;
  PyErr_Format(PyExc_RuntimeError, "Value nested deeper than %u levels", kMaxConvertedNesting);
  return -1;
}

int32_t ObjectToField(const String& name, PyObject* value, Message& out, uint32_t depth);

// Takes a real list or tuple: the PySequence_Fast macros below read its storage without checking.
// Unnamed items go under default names, so [1, "a", 2] gives _argInt32 the values 1 and 2 and
// _argString the value "a".
int32_t SequenceToMessage(PyObject* sequence, Message& out, uint32_t depth) {
  out.what = 0;
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(sequence);
  PyObject** items = PySequence_Fast_ITEMS(sequence);
  for (Py_ssize_t i = 0; i < count; ++i) {
    if (ObjectToField(String(), items[i], out, depth) != 0) return -1;
  }
  return 0;
}

int32_t DictToMessage(PyObject* dict, Message& out, uint32_t depth) {
  // Code 1 marks a dict and 0 a sequence; MessageToContainer picks dict or list by it on the way
  // back.
  out.what = 1;
  PyObject* key;
  PyObject* value;
  Py_ssize_t position = 0;
  while (PyDict_Next(dict, &position, &key, &value)) {
    if (!PyUnicode_Check(key)) continue;  // only names can be field names
    const char* keyText = PyUnicode_AsUTF8(key);
    if (keyText == nullptr) return -1;
    if (ObjectToField(String(keyText), value, out, depth) != 0) return -1;
  }
  return 0;
}

// An append that failed (no memory, or the field holds another type) as a failed conversion.
int32_t Stored(int32_t status, const String& name) {
  // For example, a keyword named _argInt32 with a str value collides with a positional int stored
  // under that name before it.
  if (status != 0) PyErr_Format(PyExc_RuntimeError, "Couldn't store a template value in field [%s]", name.Cstr());
  return status;
}

// The result refers to name or to storage, so both must outlive its use; storage is filled when
// the name is empty, which an empty dict key also causes.
const String& Or(const String& name, const char* fallback, String& storage) {
  if (name.Length() > 0) return name;
  storage = fallback;
  return storage;
}

int32_t ObjectToField(const String& name, PyObject* value, Message& out, uint32_t depth) {
  String storage;
  // The item leaves no gap: [1, None, 2] is stored as two values, and a keyword given as None
  // looks the same as one left out.
  if (value == Py_None) return 0;
  // bool is a subclass of int in Python, so True takes this branch and is stored as 1.
  if (PyLong_Check(value)) {
    // Beyond 64 bits the conversion fails with its OverflowError: storing the -1 the
    // 64-bit reader answers would send a value the template never gave.
    const long long number = PyLong_AsLongLong(value);
    if (number == -1 && PyErr_Occurred() != nullptr) return -1;
    // 2147483647 still goes to _argInt32, 2147483648 to _argInt64; a reader of a number field has
    // to expect either type.
    if (number >= INT32_MIN && number <= INT32_MAX) {
      const String& field = Or(name, "_argInt32", storage);
      return Stored(out.AppendInt32(field, static_cast<int32_t>(number)), field);
    }
    const String& field = Or(name, "_argInt64", storage);
    return Stored(out.AppendInt64(field, number), field);
  }
  if (PyFloat_Check(value)) {
    const String& field = Or(name, "_argFloat", storage);
    // Narrowing to 32 bits loses digits: 0.1 comes back to Python as about 0.10000000149.
    return Stored(out.AppendFloat(field, static_cast<float>(PyFloat_AsDouble(value))), field);
  }
  if (PyUnicode_Check(value)) {
    // surrogateescape gives back the bytes of a text that came from a Message as they were.
    PyObject* encoded = PyUnicode_AsEncodedString(value, "utf-8", "surrogateescape");
    if (encoded == nullptr) return -1;
    const String& field = Or(name, "_argString", storage);
    // The text pointer belongs to encoded, so the release has to wait until the append is done.
    const int32_t status = Stored(out.AppendString(field, String(PyBytes_AS_STRING(encoded))), field);
    Py_DECREF(encoded);
    return status;
  }
  if (PyBytes_Check(value)) {
    const String& field = Or(name, "_argString", storage);
    return Stored(out.AppendString(field, String(PyBytes_AS_STRING(value))), field);
  }
  if (PyComplex_Check(value)) {
    const Point point(static_cast<float>(PyComplex_RealAsDouble(value)), static_cast<float>(PyComplex_ImagAsDouble(value)));
    const String& field = Or(name, "_argPoint", storage);
    return Stored(out.AppendPoint(field, point), field);
  }
  const bool isDict = PyDict_Check(value);
  if (!isDict && !PyList_Check(value) && !PyTuple_Check(value)) {
    PyErr_Format(PyExc_TypeError, "A template value of type %s can't be stored", Py_TYPE(value)->tp_name);
    return -1;
  }
  // Depth counts the containers around this one: the value passed in is at 0, so 64 nested lists
  // convert and the 65th is refused. The check comes before a sub-Message is obtained or appended.
  if (depth >= kMaxConvertedNesting) return RefuseNesting();
  MessageRef sub = ObtainMessageFromPool(0);
  const String& field = Or(name, "_argMessage", storage);
  if (!sub) {
    (void)PyErr_NoMemory();
    return -1;
  }
  // The sub-Message is attached first and filled through the same reference afterwards; a failure
  // while filling therefore leaves it in out, partly filled.
  if (Stored(out.AppendMessage(field, sub), field) != 0) return -1;
  if (isDict) return DictToMessage(value, *sub, depth + 1);
  // For a list or tuple this hands back the same object with one more reference, released below on
  // success and failure alike.
  PyObject* fast = PySequence_Fast(value, "not a sequence");
  if (fast == nullptr) return -1;
  const int32_t status = SequenceToMessage(fast, *sub, depth + 1);
  Py_DECREF(fast);
  return status;
}

PyObject* FieldToObject(const Message& msg, const String& name, uint32_t index, uint32_t depth);

// Goes field by field, so a list receives one field's values before those of the next: 1 and 2 in
// _argInt32 stand together, whatever stood between them before. In a dict, a later value of a
// field replaces the earlier one.
PyObject* MessageToContainer(const Message& sub, uint32_t depth) {
  const bool asList = sub.what == 0;
  PyObject* container = asList ? PyList_New(0) : PyDict_New();
  if (container == nullptr) return nullptr;
  MessageFieldIterator it = sub.IterateFieldNames();
  const String* fieldName;
  while ((fieldName = it.NextName()) != nullptr) {
    const uint32_t count = sub.CountFieldItems(*fieldName);
    for (uint32_t i = 0; i < count; ++i) {
      PyObject* item = FieldToObject(sub, *fieldName, i, depth + 1);
      if (item == nullptr) {
        if (nestingRefused) {  // too deep fails the whole value, not just this field
          Py_DECREF(container);
          return nullptr;
        }
        PyErr_Clear();  // the rest of this field is passed over
        break;
      }
      const int added = asList ? PyList_Append(container, item) : PyDict_SetItemString(container, fieldName->Cstr(), item);
      // Neither PyList_Append nor PyDict_SetItemString takes over the reference, so the item is
      // released whether or not it was added.
      Py_DECREF(item);
      if (added != 0) {
        Py_DECREF(container);
        return nullptr;
      }
    }
  }
  return container;
}

PyObject* FieldToObject(const Message& msg, const String& name, uint32_t index, uint32_t depth) {
  uint32_t type = 0;
  uint32_t count = 0;
  if (msg.DescribeField(name, &type, &count, nullptr) != 0) {
    PyErr_Format(PyExc_RuntimeError, "Field name [%s] not found in Message object", name.Cstr());
    return nullptr;
  }
  // The number, string and point reads below ignore their status and rely on this check and on the
  // type found above.
  if (index >= count) {
    PyErr_Format(PyExc_RuntimeError, "Message item [%s] item not found (field=[%s], index=%u)", name.Cstr(), name.Cstr(),
                 index);
    return nullptr;
  }
  switch (type) {
    case kBoolTypeCode: {
      bool v = false;
      (void)msg.ReadBool(name, index, v);
      return PyLong_FromLong(v ? 1 : 0);
    }
    case kInt8TypeCode: {
      int8_t v = 0;
      (void)msg.ReadInt8(name, index, v);
      return PyLong_FromLong(v);
    }
    case kInt16TypeCode: {
      int16_t v = 0;
      (void)msg.ReadInt16(name, index, v);
      return PyLong_FromLong(v);
    }
    case kInt32TypeCode: {
      int32_t v = 0;
      (void)msg.ReadInt32(name, index, v);
      return PyLong_FromLong(v);
    }
    case kInt64TypeCode: {
      int64_t v = 0;
      (void)msg.ReadInt64(name, index, v);
      return PyLong_FromLongLong(v);
    }
    case kFloatTypeCode: {
      float v = 0;
      (void)msg.ReadFloat(name, index, v);
      return PyFloat_FromDouble(v);
    }
    case kDoubleTypeCode: {
      double v = 0;
      (void)msg.ReadDouble(name, index, v);
      return PyFloat_FromDouble(v);
    }
    case kStringTypeCode: {
      String v;
      (void)msg.ReadString(name, index, v);
      // surrogateescape keeps bytes that are no UTF-8 for the way back.
      return PyUnicode_DecodeUTF8(v.Cstr(), static_cast<Py_ssize_t>(v.Length()), "surrogateescape");
    }
    case kPointTypeCode: {
      Point v;
      (void)msg.ReadPoint(name, index, v);
      return PyComplex_FromDoubles(v.X(), v.Y());
    }
    case kRawTypeCode: {
      const void* data = nullptr;
      uint32_t size = 0;
      if (msg.LocateItemData(name, kRawTypeCode, index, data, &size) != 0) break;
      return PyBytes_FromStringAndSize(static_cast<const char*>(data), static_cast<Py_ssize_t>(size));
    }
    case kMessageTypeCode: {
      MessageRef sub;
      // The same limit as on the way in, so the nesting that ObjectToField accepts can be read
      // back: 64 Messages inside each other pass.
      if (depth >= kMaxConvertedNesting) {
        (void)RefuseNesting();
        return nullptr;
      }
      if (msg.ReadMessage(name, index, sub) != 0 || !sub) break;
      return MessageToContainer(*sub, depth);
    }
    default:
      break;
  }
  PyErr_Format(PyExc_RuntimeError, "Message contained unsupported datatype (field=[%s] index=%u type=%u)", name.Cstr(),
               index, type);
  return nullptr;
}

}  // namespace

int32_t PythonObjectToMessageField(const String& name, PyObject* value, Message& out) {
  return ObjectToField(name, value, out, 0);
}

int32_t PythonSequenceToMessage(PyObject* sequence, Message& out) {
  if (!PyList_Check(sequence) && !PyTuple_Check(sequence)) return -1;
  return SequenceToMessage(sequence, out, 0);
}

int32_t PythonDictToMessage(PyObject* dict, Message& out) {
  if (!PyDict_Check(dict)) return -1;
  return DictToMessage(dict, out, 0);
}

int32_t ParseTemplateArguments(PyObject* args, PyObject* keywords, Message& out) {
  out.what = 0;
  // The items start at depth 0, so the argument tuple itself does not count as a nesting level.
  if (args != nullptr && PyTuple_Check(args) && SequenceToMessage(args, out, 0) != 0) return -1;
  if (keywords != nullptr && PyDict_Check(keywords) && PyDict_Size(keywords) > 0) {
    // Adds to the same Message and turns its what-code to 1: ("w", 5, label="x") gives _argString
    // "w", _argInt32 5 and label "x".
    if (DictToMessage(keywords, out, 0) != 0) return -1;
  }
  return 0;
}

PyObject* MessageFieldToPythonObject(const Message& msg, const String& name, uint32_t index) {
  // A refusal from an earlier conversion, in either direction, may have left the flag set;
  // MessageToContainer would then fail the whole value for an item it can pass over.
  nestingRefused = false;
  return FieldToObject(msg, name, index, 0);
}

// The names have to agree with the fallback names in ObjectToField, under which unnamed template
// values are stored.
const char* GetDefaultArgFieldName(uint32_t typeCode) {
  switch (typeCode) {
    case kBoolTypeCode:
    case kInt8TypeCode:
    case kInt16TypeCode:
    case kInt32TypeCode:
      return "_argInt32";
    case kFloatTypeCode:
    case kDoubleTypeCode:
      return "_argFloat";
    case kPointTypeCode:
      return "_argPoint";
    case kStringTypeCode:
      return "_argString";
    case kMessageTypeCode:
      return "_argMessage";
    default:
      return nullptr;
  }
}

}  // namespace msgkit
