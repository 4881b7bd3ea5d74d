// SveditorModule.cpp — the sveditor module's functions: check the call, convert the arguments, ask the active editor.
#include "editors/script/SveditorModule.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "editors/script/IPythonTemplateEditor.h"
#include "editors/script/PythonMessageConversion.h"

namespace msgkit {

namespace {

// Borrowed, not owned: an editor has to be cleared from here before it is destroyed, which the
// destructor of TemplateCallBracket does.
IPythonTemplateEditor* activeEditor = nullptr;

// Raises RuntimeError `text` with the pending error (what the conversion found wrong) as
// its cause.
void RaiseFromCause(const char* text) {
  PyObject* causeType = nullptr;
  PyObject* cause = nullptr;
  PyObject* causeTrace = nullptr;
  // Takes the pending error out of the interpreter and hands over its references; setting the
  // RuntimeError first would discard it.
  PyErr_Fetch(&causeType, &cause, &causeTrace);
  // A fetched error may still be a bare type and value, while PyException_SetCause needs an
  // exception object.
  PyErr_NormalizeException(&causeType, &cause, &causeTrace);
  if (cause != nullptr && causeTrace != nullptr) (void)PyException_SetTraceback(cause, causeTrace);
  Py_XDECREF(causeType);
  Py_XDECREF(causeTrace);
  PyErr_SetString(PyExc_RuntimeError, text);
  if (cause == nullptr) return;
  PyObject* type = nullptr;
  PyObject* error = nullptr;
  PyObject* trace = nullptr;
  // The new error is fetched and normalized as well, because a cause is set on an exception
  // object, not on the pending state.
  PyErr_Fetch(&type, &error, &trace);
  PyErr_NormalizeException(&type, &error, &trace);
  if (error != nullptr) {
    PyException_SetCause(error, cause);  // steals the cause
  } else {
    Py_DECREF(cause);
  }
  // Takes over all three references, so none is released here.
  PyErr_Restore(type, error, trace);
}

using EditorOperation = void (IPythonTemplateEditor::*)(const Message&, TemplateCallResult&);

PyObject* CallEditor(PyObject* args, PyObject* keywords, EditorOperation operation, bool refusedWhileRestricted) {
  IPythonTemplateEditor* editor = activeEditor;
  if (editor == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "PythonTemplate:  No editor set!");
    return nullptr;
  }
  // Checked before the arguments are converted, so a refused call reports the refusal even when
  // its arguments are bad. GetValue, GetEnabled, GetVisible, ShowMessageBox and HasWidget pass
  // false and stay usable in a restricted call.
  if (refusedWhileRestricted && editor->IsRestricted()) {
    PyErr_SetString(PyExc_RuntimeError, "PythonTemplate:  You aren't allowed to call that function from here!");
    return nullptr;
  }
  Message arguments;
  if (ParseTemplateArguments(args, keywords, arguments) != 0) {
    RaiseFromCause("PythonTemplate:  Error parsing arguments!");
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
  // Further values and fields are dropped: a first field holding 1 and 2 gives the script 1.
  MessageFieldIterator it = result.value.IterateFieldNames();
  const String* name = it.NextName();
  if (name == nullptr) Py_RETURN_NONE;
  return MessageFieldToPythonObject(result.value, *name, 0);
}

// A PyCFunction has no room for the operation it should run, so each pair of template arguments
// produces its own function with the operation built in.
template <EditorOperation operation, bool refusedWhileRestricted>
PyObject* Forward(PyObject*, PyObject* args, PyObject* keywords) {
  return CallEditor(args, keywords, operation, refusedWhileRestricted);
}

template <EditorOperation operation, bool refusedWhileRestricted>
PyMethodDef Entry(const char* name, const char* doc) {
  // The table's slot has the two-argument function type. METH_KEYWORDS makes the interpreter call
  // it with three arguments, so that flag and this signature have to change together.
  PyCFunctionWithKeywords function = &Forward<operation, refusedWhileRestricted>;
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function)), METH_VARARGS | METH_KEYWORDS,
          doc};
}

using Editor = IPythonTemplateEditor;

// In the designed order, with the designed documentation texts.
PyMethodDef sveditorMethods[] = {
    Entry<&Editor::AddWidget, true>("AddWidget", "Add a new widget to the GUI."),
    Entry<&Editor::RemoveWidget, true>("RemoveWidget", "Remove an existing widget from the GUI."),
    Entry<&Editor::SetLabel, true>("SetLabel", "Change the label of an existing widget."),
    Entry<&Editor::SetValue, true>("SetValue", "Set the current value of a widget."),
    Entry<&Editor::GetValue, false>("GetValue", "Retrieve the current value of a widget."),
    Entry<&Editor::SetEnabled, true>("SetEnabled", "Makes a widget enabled or disabled."),
    Entry<&Editor::GetEnabled, false>("GetEnabled", "Returns 1 iff the given widget is enabled.."),
    Entry<&Editor::SetVisible, true>("SetVisible", "Makes a widget visible or invisible."),
    Entry<&Editor::GetVisible, false>("GetVisible", "Returns 1 iff the given widget is visible."),
    Entry<&Editor::ShowMessageBox, false>("ShowMessageBox", "Displays a modal text requester."),
    Entry<&Editor::HasWidget, false>("HasWidget", "Returns 1 iff the given widget exists."),
    {nullptr, nullptr, 0, nullptr},
};

// The -1 declares that the module keeps its state in globals, here activeEditor, and so can't be
// set up separately per sub-interpreter.
PyModuleDef sveditorModule = {
    PyModuleDef_HEAD_INIT, "sveditor", nullptr, -1, sveditorMethods, nullptr, nullptr, nullptr, nullptr,
};

PyObject* InitSveditor() { return PyModule_Create(&sveditorModule); }

bool sveditorRegistered = false;

}  // namespace

void SetActiveTemplateEditor(IPythonTemplateEditor* editor) { activeEditor = editor; }
IPythonTemplateEditor* GetActiveTemplateEditor() { return activeEditor; }

int32_t RegisterSveditorModule() {
  // Appending again would add a second table entry. The flag is set after success, so a refused
  // registration can be tried again.
  if (sveditorRegistered) return 0;
  if (PyImport_AppendInittab("sveditor", &InitSveditor) != 0) return -1;
  sveditorRegistered = true;
  return 0;
}

}  // namespace msgkit
