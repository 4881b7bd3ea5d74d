// TemplateCallBracket.h — the open template calls of one editor: depth, restriction and the active editor.
#pragma once

#include <cstdint>

namespace msgkit {

class IPythonTemplateEditor;

/// What every template editor does in BeginTemplateCall and EndTemplateCall: counts the
/// open calls and the restricted ones among them, makes its editor the active template
/// editor at the outermost begin and clears it at the outermost end, unless the host
/// holds it active for as long as it uses the engine (a host that is the only editor).
/// Member of its editor; interpreter thread only. An end without its begin is ignored.
class TemplateCallBracket {
 public:
  explicit TemplateCallBracket(IPythonTemplateEditor& editor) : editor_(editor) {}
  /// Leaves no active editor behind that points at a destroyed one.
  ~TemplateCallBracket();
  TemplateCallBracket(const TemplateCallBracket&) = delete;
  TemplateCallBracket& operator=(const TemplateCallBracket&) = delete;

  void Begin(bool restricted);
  void End(bool restricted);
  /// True while at least one restricted call is open.
  [[nodiscard]] bool IsRestricted() const { return restrictedDepth_ > 0; }
  [[nodiscard]] uint32_t GetDepth() const { return depth_; }
  /// With true the editor is active from now on, calls open or not; with false it stops
  /// being active once no call is open.
  void HoldActive(bool hold);

 private:
  IPythonTemplateEditor& editor_;
  uint32_t depth_ = 0;
  uint32_t restrictedDepth_ = 0;
  bool held_ = false;
};

}  // namespace msgkit
