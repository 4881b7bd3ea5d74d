// PythonMessageConversionTest.cpp — what the sveditor module hands its editor for Python values, and what comes back.
#include "editors/script/PythonMessageConversion.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "TemplateTestSupport.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/Rect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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
      {"SetValue('a', 10**20)",
       [](const Message& m) {
         int64_t v = 0;
         ASSERT_EQ(m.ReadInt64("_argInt64", 0, v), 0);
         EXPECT_EQ(v, -1);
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

}  // namespace
}  // namespace msgkit::test
