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

// Templates are project data: a value nested without end must not exhaust the stack.
constexpr uint32_t kMaxConvertedNesting = 64;

int32_t ObjectToField(const String& name, PyObject* value, Message& out, uint32_t depth);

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
  out.what = 1;
  PyObject* key;
  PyObject* value;
  Py_ssize_t position = 0;
  while (PyDict_Next(dict, &position, &key, &value)) {
    if (!PyUnicode_Check(key)) continue;  // only names can be field names
    const char* keyText = PyUnicode_AsUTF8(key);
    if (keyText == nullptr) {
      PyErr_Clear();
      return -1;
    }
    if (ObjectToField(String(keyText), value, out, depth) != 0) return -1;
  }
  return 0;
}

const String& Or(const String& name, const char* fallback, String& storage) {
  if (name.Length() > 0) return name;
  storage = fallback;
  return storage;
}

int32_t ObjectToField(const String& name, PyObject* value, Message& out, uint32_t depth) {
  String storage;
  if (value == Py_None) return 0;
  if (PyLong_Check(value)) {
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow == 0 && number >= INT32_MIN && number <= INT32_MAX) {
      return out.AppendInt32(Or(name, "_argInt32", storage), static_cast<int32_t>(number));
    }
    // Beyond 64 bits the value is what the 64-bit conversion gives: -1.
    return out.AppendInt64(Or(name, "_argInt64", storage), overflow != 0 ? -1 : number);
  }
  if (PyFloat_Check(value)) {
    return out.AppendFloat(Or(name, "_argFloat", storage), static_cast<float>(PyFloat_AsDouble(value)));
  }
  if (PyUnicode_Check(value)) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(value, &size);
    if (text == nullptr) {
      PyErr_Clear();
      return -1;
    }
    return out.AppendString(Or(name, "_argString", storage), String(text));
  }
  if (PyBytes_Check(value)) return out.AppendString(Or(name, "_argString", storage), String(PyBytes_AS_STRING(value)));
  if (PyComplex_Check(value)) {
    const Point point(static_cast<float>(PyComplex_RealAsDouble(value)), static_cast<float>(PyComplex_ImagAsDouble(value)));
    return out.AppendPoint(Or(name, "_argPoint", storage), point);
  }
  const bool isDict = PyDict_Check(value);
  if (!isDict && !PyList_Check(value) && !PyTuple_Check(value)) return -1;
  if (depth >= kMaxConvertedNesting) return -1;
  MessageRef sub = ObtainMessageFromPool(0);
  if (!sub || out.AppendMessage(Or(name, "_argMessage", storage), sub) != 0) return -1;
  if (isDict) return DictToMessage(value, *sub, depth + 1);
  PyObject* fast = PySequence_Fast(value, "not a sequence");
  if (fast == nullptr) {
    PyErr_Clear();
    return -1;
  }
  const int32_t status = SequenceToMessage(fast, *sub, depth + 1);
  Py_DECREF(fast);
  return status;
}

PyObject* FieldToObject(const Message& msg, const String& name, uint32_t index, uint32_t depth);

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
        PyErr_Clear();  // the rest of this field is passed over
        break;
      }
      const int added = asList ? PyList_Append(container, item) : PyDict_SetItemString(container, fieldName->Cstr(), item);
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
      return PyUnicode_DecodeUTF8(v.Cstr(), static_cast<Py_ssize_t>(v.Length()), "replace");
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
      if (depth >= kMaxConvertedNesting || msg.ReadMessage(name, index, sub) != 0 || !sub) break;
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
  if (args != nullptr && PyTuple_Check(args) && SequenceToMessage(args, out, 0) != 0) return -1;
  if (keywords != nullptr && PyDict_Check(keywords) && PyDict_Size(keywords) > 0) {
    if (DictToMessage(keywords, out, 0) != 0) return -1;
  }
  return 0;
}

PyObject* MessageFieldToPythonObject(const Message& msg, const String& name, uint32_t index) {
  return FieldToObject(msg, name, index, 0);
}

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
