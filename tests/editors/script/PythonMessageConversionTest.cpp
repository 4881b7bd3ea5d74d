// PythonMessageConversionTest.cpp — what the sveditor module hands its editor for Python values, and what comes back.
#include "editors/script/PythonMessageConversion.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "TemplateTestSupport.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/Rect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace msgkit::test {
namespace {

using PythonMessageConversionTest = TemplateEngineFixture;

// Runs test statements in the interpreter's main module and returns the text the
// statements left in `result` (an exception's text when they raised).
std::string RunPython(const std::string& statements) {
  PyObject* main = PyImport_AddModule("__main__");  // borrowed
  PyObject* globals = PyModule_GetDict(main);       // borrowed
  const std::string code = "from sveditor import *\nresult = ''\ntry:\n" + statements +
                           "\nexcept Exception as e:\n    result = type(e).__name__ + ': ' + str(e)\n";
  PyObject* done = PyRun_String(code.c_str(), Py_file_input, globals, globals);
  if (done == nullptr) {
    PyErr_Print();
    return "<did not run>";
  }
  Py_DECREF(done);
  PyObject* result = PyDict_GetItemString(globals, "result");  // borrowed
  PyObject* text = result != nullptr ? PyObject_Str(result) : nullptr;
  const std::string out = text != nullptr ? PyUnicode_AsUTF8(text) : "<no result>";
  Py_XDECREF(text);
  return out;
}

TEST_F(PythonMessageConversionTest, PythonArgumentsBecomeTypedFields) {
  const struct {
    const char* call;
    std::function<void(const Message&)> check;
  } cases[] = {
      {"SetValue('a', 2.5)",
       [](const Message& m) {
         EXPECT_EQ(m.what, 0u);
         float f = 0;
         ASSERT_EQ(m.ReadFloat("_argFloat", 0, f), 0);
         EXPECT_EQ(f, 2.5f);
         EXPECT_EQ(m.CountFieldItems("_argString"), 1u);
       }},
      {"AddWidget(type='label', text='x')",
       [](const Message& m) {
         EXPECT_EQ(m.what, 1u);
         String type;
         ASSERT_EQ(m.ReadString("type", 0, type), 0);
         EXPECT_STREQ(type.Cstr(), "label");
         EXPECT_TRUE(m.HasField("text", kStringTypeCode));
         EXPECT_EQ(m.GetNumFields(), 2u);
       }},
      {"SetValue('a', None)", [](const Message& m) { EXPECT_EQ(m.GetNumFields(), 1u); }},
      // Positional values first, by type; then keywords as written in the call.
      {"SetValue('a', 'b', 3, name='n', flag=1, label='l')",
       [](const Message& m) {
         EXPECT_EQ(m.what, 1u);
         std::vector<std::string> fields;
         MessageFieldIterator it = m.IterateFieldNames();
         for (const String* name; (name = it.NextName()) != nullptr;) fields.push_back(name->Cstr());
         EXPECT_EQ(fields, (std::vector<std::string>{"_argString", "_argInt32", "name", "flag", "label"}));
         String second;
         ASSERT_EQ(m.ReadString("_argString", 1, second), 0);
         EXPECT_STREQ(second.Cstr(), "b");
       }},
      {"SetValue('a', [1, 'b', 2])",
       [](const Message& m) {
         MessageRef sub;
         ASSERT_EQ(m.ReadMessage("_argMessage", 0, sub), 0);
         EXPECT_EQ(sub->what, 0u);
         EXPECT_EQ(sub->CountFieldItems("_argInt32", kInt32TypeCode), 2u);
         EXPECT_EQ(sub->CountFieldItems("_argString", kStringTypeCode), 1u);
       }},
      {"SetValue('a', {'k': 1, 5: 2})",
       [](const Message& m) {
         MessageRef sub;
         ASSERT_EQ(m.ReadMessage("_argMessage", 0, sub), 0);
         EXPECT_EQ(sub->what, 1u);
         EXPECT_EQ(sub->GetNumFields(), 1u);
         EXPECT_TRUE(sub->HasField("k", kInt32TypeCode));
       }},
      {"SetValue('a', 2**31 - 1, -2**31, 2**31, -2**63)",
       [](const Message& m) {
         EXPECT_EQ(m.CountFieldItems("_argInt32", kInt32TypeCode), 2u);
         int64_t big = 0;
         int64_t low = 0;
         ASSERT_EQ(m.ReadInt64("_argInt64", 0, big), 0);
         ASSERT_EQ(m.ReadInt64("_argInt64", 1, low), 0);
         EXPECT_EQ(big, int64_t{1} << 31);
         EXPECT_EQ(low, INT64_MIN);
       }},
      {"SetValue('a', 'caf\\udcff')",  // a byte that was no UTF-8 goes back as it came
       [](const Message& m) {
         String text;
         ASSERT_EQ(m.ReadString("_argString", 1, text), 0);
         EXPECT_STREQ(text.Cstr(), "caf\xff");
       }},
      {"SetValue('a', 2**40)",
       [](const Message& m) {
         int64_t v = 0;
         ASSERT_EQ(m.ReadInt64("_argInt64", 0, v), 0);
         EXPECT_EQ(v, int64_t{1} << 40);
       }},
      {"SetValue('a', True, -7)",
       [](const Message& m) {
         int32_t a = 0;
         int32_t b = 0;
         ASSERT_EQ(m.ReadInt32("_argInt32", 0, a), 0);
         ASSERT_EQ(m.ReadInt32("_argInt32", 1, b), 0);
         EXPECT_EQ(a, 1);
         EXPECT_EQ(b, -7);
       }},
      {"SetValue('a', b'xy\\x00z', 'caf\\u00e9')",
       [](const Message& m) {
         String raw;
         String text;
         ASSERT_EQ(m.ReadString("_argString", 1, raw), 0);
         ASSERT_EQ(m.ReadString("_argString", 2, text), 0);
         EXPECT_STREQ(raw.Cstr(), "xy");
         EXPECT_STREQ(text.Cstr(), "caf\xc3\xa9");
       }},
      {"SetValue('a', 1+2j)",
       [](const Message& m) {
         Point p;
         ASSERT_EQ(m.ReadPoint("_argPoint", 0, p), 0);
         EXPECT_EQ(p.X(), 1.0f);
         EXPECT_EQ(p.Y(), 2.0f);
       }},
  };
  for (const auto& c : cases) {
    RecordingTemplateEditor editor;
    editor.BeginTemplateCall(false);
    EXPECT_EQ(RunPython(std::string("    ") + c.call), "") << c.call;
    editor.EndTemplateCall(false);
    c.check(editor.lastArgs);
  }
}

TEST_F(PythonMessageConversionTest, ModuleRefusesWithoutEditorWhileRestrictedAndForUnconvertibleValues) {
  EXPECT_EQ(RunPython("    GetValue('x')"), "RuntimeError: PythonTemplate:  No editor set!");
  RecordingTemplateEditor editor;
  editor.BeginTemplateCall(true);
  for (const char* call : {"AddWidget(type='label')", "RemoveWidget('w')", "SetLabel('w', 'x')", "SetValue('w', 1)",
                           "SetEnabled('w', 1)", "SetVisible('w', 1)"}) {
    EXPECT_EQ(RunPython(std::string("    ") + call),
              "RuntimeError: PythonTemplate:  You aren't allowed to call that function from here!")
        << call;
  }
  for (const char* call : {"GetEnabled('w')", "GetVisible('w')", "HasWidget('w')", "ShowMessageBox('t')"}) {
    EXPECT_EQ(RunPython(std::string("    ") + call), "") << call;
  }
  EXPECT_TRUE(editor.calls.size() == 1u && editor.calls[0] == "ShowMessageBox");
  editor.EndTemplateCall(true);
  editor.BeginTemplateCall(false);
  EXPECT_EQ(RunPython("    SetValue('a', {1, 2})"), "RuntimeError: PythonTemplate:  Error parsing arguments!");
  EXPECT_EQ(RunPython("    SetValue('a', object())"), "RuntimeError: PythonTemplate:  Error parsing arguments!");
  EXPECT_EQ(RunPython("    GetValue('missing')"), "RuntimeError: Couldn't retrieve value for widget missing");
  editor.EndTemplateCall(false);
}

TEST_F(PythonMessageConversionTest, FieldsComeBackAsPythonValues) {
  Message m;
  MessageRef list = ObtainMessageFromPool(0);
  ASSERT_EQ(list->AppendInt32("_argInt32", 1), 0);
  ASSERT_EQ(list->AppendString("_argString", String("b")), 0);
  ASSERT_EQ(list->AppendInt32("_argInt32", 2), 0);
  MessageRef dict = ObtainMessageFromPool(1);
  ASSERT_EQ(dict->AppendInt32("k", 1), 0);
  ASSERT_EQ(dict->AppendInt32("k", 2), 0);
  const uint8_t raw[] = {'a', 0, 'b'};
  ASSERT_EQ(m.AppendBool("bool", true), 0);
  ASSERT_EQ(m.AppendInt8("byte", -3), 0);
  ASSERT_EQ(m.AppendInt64("llng", int64_t{1} << 40), 0);
  ASSERT_EQ(m.AppendDouble("dble", 0.5), 0);
  ASSERT_EQ(m.AppendTypedData("raw", raw, sizeof(raw), kRawTypeCode), 0);
  ASSERT_EQ(m.AppendMessage("list", list), 0);
  ASSERT_EQ(m.AppendMessage("dict", dict), 0);
  ASSERT_EQ(m.AppendPoint("pnt", Point(1, -2)), 0);
  ASSERT_EQ(m.AppendRect("rect", Rect()), 0);
  const struct {
    const char* field;
    uint32_t index;
    const char* repr;
  } cases[] = {
      {"bool", 0, "1"},          {"byte", 0, "-3"},       {"llng", 0, "1099511627776"},
      {"dble", 0, "0.5"},        {"raw", 0, "b'a\\x00b'"}, {"list", 0, "[1, 2, 'b']"},
      {"dict", 0, "{'k': 2}"},   {"pnt", 0, "(1-2j)"},
      {"rect", 0, "<error> Message contained unsupported datatype (field=[rect] index=0 type=1380270932)"},
      {"nope", 0, "<error> Field name [nope] not found in Message object"},
      {"bool", 1, "<error> Message item [bool] item not found (field=[bool], index=1)"},
  };
  for (const auto& c : cases) {
    PyObject* value = MessageFieldToPythonObject(m, String(c.field), c.index);
    std::string text;
    if (value == nullptr) {
      PyObject* type;
      PyObject* error;
      PyObject* trace;
      PyErr_Fetch(&type, &error, &trace);
      PyObject* s = error != nullptr ? PyObject_Str(error) : nullptr;
      text = std::string("<error> ") + (s != nullptr ? PyUnicode_AsUTF8(s) : "");
      Py_XDECREF(s);
      Py_XDECREF(type);
      Py_XDECREF(error);
      Py_XDECREF(trace);
    } else {
      PyObject* r = PyObject_Repr(value);
      text = PyUnicode_AsUTF8(r);
      Py_DECREF(r);
      Py_DECREF(value);
    }
    EXPECT_EQ(text, c.repr) << c.field;
  }
  EXPECT_STREQ(GetDefaultArgFieldName(kBoolTypeCode), "_argInt32");
  EXPECT_STREQ(GetDefaultArgFieldName(kDoubleTypeCode), "_argFloat");
  EXPECT_EQ(GetDefaultArgFieldName(kInt64TypeCode), nullptr);
}

// A new reference to the value of a Python expression (null when it raised).
PyObject* EvaluatePython(const char* expression) {
  PyObject* main = PyImport_AddModule("__main__");  // borrowed
  PyObject* globals = PyModule_GetDict(main);       // borrowed
  return PyRun_String(expression, Py_eval_input, globals, globals);
}

// The pending error as "Type: text", cleared; "" when none is pending.
std::string TakePythonError() {
  if (PyErr_Occurred() == nullptr) return "";
  PyObject* type;
  PyObject* error;
  PyObject* trace;
  PyErr_Fetch(&type, &error, &trace);
  PyErr_NormalizeException(&type, &error, &trace);
  PyObject* s = error != nullptr ? PyObject_Str(error) : nullptr;
  std::string text = std::string(reinterpret_cast<PyTypeObject*>(type)->tp_name) + ": " +
                     (s != nullptr ? PyUnicode_AsUTF8(s) : "");
  Py_XDECREF(s);
  Py_XDECREF(type);
  Py_XDECREF(error);
  Py_XDECREF(trace);
  return text;
}

TEST_F(PythonMessageConversionTest, ConversionFailsWithItsErrorAndSucceedsWithNone) {
  // A list that holds itself, and lists 64 and 65 deep around an int.
  PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));  // borrowed
  PyObject* setup = PyRun_String(
      "selfList = []\nselfList.append(selfList)\n"
      "deep64 = 1\nfor _ in range(64): deep64 = [deep64]\n"
      "deep65 = [deep64]\nselfDict = {}\nselfDict['me'] = selfDict\n",
      Py_file_input, globals, globals);
  ASSERT_NE(setup, nullptr);
  Py_DECREF(setup);
  const struct {
    const char* expression;
    const char* error;  // "" for a success
  } cases[] = {
      {"2**63 - 1", ""},
      {"-2**63", ""},
      {"2**63", "OverflowError: "},
      {"-2**63 - 1", "OverflowError: "},
      {"[1, 10**20]", "OverflowError: "},
      {"True", ""},
      {"b'a\\x00b'", ""},
      {"deep64", ""},
      {"deep65", "RuntimeError: Value nested deeper than 64 levels"},
      {"selfList", "RuntimeError: Value nested deeper than 64 levels"},
      {"selfDict", "RuntimeError: Value nested deeper than 64 levels"},
      {"bytearray(b'x')", "TypeError: A template value of type bytearray can't be stored"},
      {"range(3)", "TypeError: A template value of type range can't be stored"},
      {"{1, 2}", "TypeError: A template value of type set can't be stored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    PyObject* value = EvaluatePython(c.expression);
    ASSERT_NE(value, nullptr);
    Message out;
    const int32_t status = PythonObjectToMessageField(String(), value, out);
    Py_DECREF(value);
    const std::string error = TakePythonError();
    if (c.error[0] == '\0') {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(error, "");  // no error left behind a success
    } else {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(error.substr(0, strlen(c.error)), c.error);
    }
  }
  // Through the module the refusal keeps what was wrong as its cause.
  RecordingTemplateEditor editor;
  editor.BeginTemplateCall(false);
  EXPECT_EQ(RunPython("    try:\n        SetValue('a', 10**20)\n    except RuntimeError as e:\n"
                      "        result = str(e) + ' / ' + type(e.__cause__).__name__"),
            "PythonTemplate:  Error parsing arguments! / OverflowError");
  EXPECT_EQ(RunPython("    SetValue('a', selfList)"), "RuntimeError: PythonTemplate:  Error parsing arguments!");
  editor.EndTemplateCall(false);
  EXPECT_TRUE(editor.calls.empty());  // nothing reached the editor
}

// Messages nested `levels` deep below `top`, an int at the bottom.
void NestMessagesBelow(Message& top, int levels) {
  MessageRef inner = ObtainMessageFromPool(0);
  ASSERT_EQ(inner->AppendInt32("_argInt32", 7), 0);
  for (int i = 1; i < levels; ++i) {
    MessageRef outer = ObtainMessageFromPool(0);
    ASSERT_EQ(outer->AppendMessage("_argMessage", inner), 0);
    inner = outer;
  }
  ASSERT_EQ(top.AppendMessage("v", inner), 0);
}

TEST_F(PythonMessageConversionTest, MessagesComeBackWithTheirBytesAndWithinTheNestingLimit) {
  Message m;
  ASSERT_EQ(m.AppendString("text", String("caf\xff")), 0);
  Message deep64;
  NestMessagesBelow(deep64, 64);
  Message deep65;
  NestMessagesBelow(deep65, 65);
  PyObject* text = MessageFieldToPythonObject(m, String("text"), 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(TakePythonError(), "");
  PyObject* expected = PyUnicode_DecodeUTF8("caf\xff", 4, "surrogateescape");
  EXPECT_EQ(PyUnicode_Compare(text, expected), 0);
  Py_DECREF(expected);
  Py_DECREF(text);
  PyObject* fits = MessageFieldToPythonObject(deep64, String("v"), 0);
  EXPECT_NE(fits, nullptr);
  EXPECT_EQ(TakePythonError(), "");
  Py_XDECREF(fits);
  // One level more fails as a whole instead of coming back with its inner part cut off.
  EXPECT_EQ(MessageFieldToPythonObject(deep65, String("v"), 0), nullptr);
  EXPECT_EQ(TakePythonError(), "RuntimeError: Value nested deeper than 64 levels");
}

TEST_F(PythonMessageConversionTest, ModuleRegistersItsElevenFunctionsAndGuardsEach) {
  EXPECT_EQ(RunPython("    import sveditor\n"
                      "    result = '|'.join(n + ':' + getattr(sveditor, n).__doc__ for n in vars(sveditor)"
                      " if not n.startswith('_'))"),
            "AddWidget:Add a new widget to the GUI.|RemoveWidget:Remove an existing widget from the GUI.|"
            "SetLabel:Change the label of an existing widget.|SetValue:Set the current value of a widget.|"
            "GetValue:Retrieve the current value of a widget.|SetEnabled:Makes a widget enabled or disabled.|"
            "GetEnabled:Returns 1 iff the given widget is enabled..|SetVisible:Makes a widget visible or invisible.|"
            "GetVisible:Returns 1 iff the given widget is visible.|ShowMessageBox:Displays a modal text requester.|"
            "HasWidget:Returns 1 iff the given widget exists.");
  const struct {
    const char* name;
    bool changesControls;
  } functions[] = {
      {"AddWidget", true},  {"RemoveWidget", true}, {"SetLabel", true},    {"SetValue", true},
      {"GetValue", false},  {"SetEnabled", true},   {"GetEnabled", false}, {"SetVisible", true},
      {"GetVisible", false}, {"ShowMessageBox", false}, {"HasWidget", false},
  };
  const std::string refused = "RuntimeError: PythonTemplate:  You aren't allowed to call that function from here!";
  for (const auto& f : functions) {
    SCOPED_TRACE(f.name);
    const std::string call = std::string("    ") + f.name + "('checksum', 1)";
    EXPECT_EQ(RunPython(call), "RuntimeError: PythonTemplate:  No editor set!");
    RecordingTemplateEditor editor;
    editor.BeginTemplateCall(true);
    EXPECT_EQ(RunPython(call), f.changesControls ? refused : "");
    editor.BeginTemplateCall(false);  // nested: still restricted until the restricted call ends
    EXPECT_EQ(RunPython(call), f.changesControls ? refused : "");
    editor.EndTemplateCall(false);
    editor.EndTemplateCall(true);
    editor.BeginTemplateCall(false);
    EXPECT_EQ(RunPython(call), "");
    EXPECT_EQ(RunPython(std::string("    ") + f.name + "('w', {1})"),
              "RuntimeError: PythonTemplate:  Error parsing arguments!");
    editor.EndTemplateCall(false);
    EXPECT_EQ(GetActiveTemplateEditor(), nullptr);
  }
}

}  // namespace
}  // namespace msgkit::test
