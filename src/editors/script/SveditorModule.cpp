// SveditorModule.cpp — the sveditor module's functions: check the call, convert the arguments, ask the active editor.
#include "editors/script/SveditorModule.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "editors/script/IPythonTemplateEditor.h"
#include "editors/script/PythonMessageConversion.h"

namespace msgkit {

namespace {

IPythonTemplateEditor* activeEditor = nullptr;

using EditorOperation = void (IPythonTemplateEditor::*)(const Message&, TemplateCallResult&);

PyObject* CallEditor(PyObject* args, PyObject* keywords, EditorOperation operation, bool refusedWhileRestricted) {
  IPythonTemplateEditor* editor = activeEditor;
  if (editor == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "PythonTemplate:  No editor set!");
    return nullptr;
  }
  if (refusedWhileRestricted && editor->IsRestricted()) {
    PyErr_SetString(PyExc_RuntimeError, "PythonTemplate:  You aren't allowed to call that function from here!");
    return nullptr;
  }
  Message arguments;
  if (ParseTemplateArguments(args, keywords, arguments) != 0) {
    PyErr_SetString(PyExc_RuntimeError, "PythonTemplate:  Error parsing arguments!");
    return nullptr;
  }
  TemplateCallResult result;
  (editor->*operation)(arguments, result);
  if (result.status != 0) {
    if (result.error.Length() > 0) {
      PyErr_SetString(PyExc_RuntimeError, result.error.Cstr());
    } else {
      PyErr_SetString(PyExc_SystemError, "error return without exception set");
    }
    return nullptr;
  }
  MessageFieldIterator it = result.value.IterateFieldNames();
  const String* name = it.NextName();
  if (name == nullptr) Py_RETURN_NONE;
  return MessageFieldToPythonObject(result.value, *name, 0);
}

#define SVEDITOR_FUNCTION(name, restricted)                                               \
  PyObject* Py##name(PyObject*, PyObject* args, PyObject* keywords) {                      \
    return CallEditor(args, keywords, &IPythonTemplateEditor::name, restricted);           \
  }

SVEDITOR_FUNCTION(AddWidget, true)
SVEDITOR_FUNCTION(RemoveWidget, true)
SVEDITOR_FUNCTION(SetLabel, true)
SVEDITOR_FUNCTION(SetValue, true)
SVEDITOR_FUNCTION(GetValue, false)
SVEDITOR_FUNCTION(SetEnabled, true)
SVEDITOR_FUNCTION(GetEnabled, false)
SVEDITOR_FUNCTION(SetVisible, true)
SVEDITOR_FUNCTION(GetVisible, false)
SVEDITOR_FUNCTION(ShowMessageBox, false)
SVEDITOR_FUNCTION(HasWidget, false)
#undef SVEDITOR_FUNCTION

#define SVEDITOR_ENTRY(name, doc) \
  {#name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&Py##name)), METH_VARARGS | METH_KEYWORDS, doc}

PyMethodDef sveditorMethods[] = {
    SVEDITOR_ENTRY(AddWidget, "Add a new widget to the GUI."),
    SVEDITOR_ENTRY(RemoveWidget, "Remove an existing widget from the GUI."),
    SVEDITOR_ENTRY(SetLabel, "Change the label of an existing widget."),
    SVEDITOR_ENTRY(SetValue, "Set the current value of a widget."),
    SVEDITOR_ENTRY(GetValue, "Retrieve the current value of a widget."),
    SVEDITOR_ENTRY(SetEnabled, "Makes a widget enabled or disabled."),
    SVEDITOR_ENTRY(GetEnabled, "Returns 1 iff the given widget is enabled.."),
    SVEDITOR_ENTRY(SetVisible, "Makes a widget visible or invisible."),
    SVEDITOR_ENTRY(GetVisible, "Returns 1 iff the given widget is visible."),
    SVEDITOR_ENTRY(ShowMessageBox, "Displays a modal text requester."),
    SVEDITOR_ENTRY(HasWidget, "Returns 1 iff the given widget exists."),
    {nullptr, nullptr, 0, nullptr},
};
#undef SVEDITOR_ENTRY

PyModuleDef sveditorModule = {
    PyModuleDef_HEAD_INIT, "sveditor", nullptr, -1, sveditorMethods, nullptr, nullptr, nullptr, nullptr,
};

PyObject* InitSveditor() { return PyModule_Create(&sveditorModule); }

bool sveditorRegistered = false;

}  // namespace

void SetActiveTemplateEditor(IPythonTemplateEditor* editor) { activeEditor = editor; }
IPythonTemplateEditor* GetActiveTemplateEditor() { return activeEditor; }

int32_t RegisterSveditorModule() {
  if (sveditorRegistered) return 0;
  if (PyImport_AppendInittab("sveditor", &InitSveditor) != 0) return -1;
  sveditorRegistered = true;
  return 0;
}

}  // namespace msgkit
