// IPythonTemplateEditor.h — what a script template drives through the sveditor module: widgets and entry settings.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// The answer of one editor operation. `status` 0: the call worked and the script gets
/// value 0 of the first field of `value` (None when `value` has no field). -1: the call
/// failed; the script gets a RuntimeError with `error`, or the interpreter's error for a
/// failed call when `error` is empty.
struct TemplateCallResult {
  int32_t status = 0;
  Message value;
  String error;

  void Fail(const String& text) {
    status = -1;
    error = text;
  }
};

/// The editor that script templates act on while one of their functions runs: the
/// externals editor of the operator's program, or the cue server's project session when
/// it regenerates entries without a screen. The sveditor module hands each call's
/// arguments over as a Message (positional values under "_argString", "_argInt32", …,
/// keywords under their own names). The script engine brackets every template call with
/// BeginTemplateCall and EndTemplateCall (same flag); the outermost begin makes the
/// editor the active one. Implementations run on the thread that runs the interpreter.
class IPythonTemplateEditor {
 public:
  virtual ~IPythonTemplateEditor() = default;

  virtual void AddWidget(const Message& args, TemplateCallResult& result) = 0;
  virtual void RemoveWidget(const Message& args, TemplateCallResult& result) = 0;
  virtual void SetLabel(const Message& args, TemplateCallResult& result) = 0;
  virtual void SetValue(const Message& args, TemplateCallResult& result) = 0;
  virtual void GetValue(const Message& args, TemplateCallResult& result) = 0;
  virtual void SetEnabled(const Message& args, TemplateCallResult& result) = 0;
  virtual void GetEnabled(const Message& args, TemplateCallResult& result) = 0;
  virtual void SetVisible(const Message& args, TemplateCallResult& result) = 0;
  virtual void GetVisible(const Message& args, TemplateCallResult& result) = 0;
  virtual void ShowMessageBox(const Message& args, TemplateCallResult& result) = 0;
  virtual void HasWidget(const Message& args, TemplateCallResult& result) = 0;

  /// Opens a template call; with `restricted`, IsRestricted answers true until the
  /// matching close.
  virtual void BeginTemplateCall(bool restricted) = 0;
  virtual void EndTemplateCall(bool restricted) = 0;
  [[nodiscard]] virtual bool IsRestricted() const = 0;
};

/// The editor the sveditor module functions act on; null while no template call runs.
/// Set only by editors' BeginTemplateCall (outermost) and EndTemplateCall (outermost).
void SetActiveTemplateEditor(IPythonTemplateEditor* editor);
[[nodiscard]] IPythonTemplateEditor* GetActiveTemplateEditor();

/// The default argument field name of a Message type code: "_argInt32" for BOOL, BYTE,
/// SHRT and LONG, "_argFloat" for FLOT and DBLE, "_argPoint", "_argString",
/// "_argMessage"; null for every other code (LLNG included).
[[nodiscard]] const char* GetDefaultArgFieldName(uint32_t typeCode);

}  // namespace msgkit
