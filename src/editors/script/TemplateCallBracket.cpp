// TemplateCallBracket.cpp — the open template calls of one editor.
#include "editors/script/TemplateCallBracket.h"

#include "editors/script/IPythonTemplateEditor.h"

namespace msgkit {

TemplateCallBracket::~TemplateCallBracket() {
  // Compares first, so destroying one editor leaves another that has become active untouched.
  if (GetActiveTemplateEditor() == &editor_) SetActiveTemplateEditor(nullptr);
}

void TemplateCallBracket::Begin(bool restricted) {
  if (depth_++ == 0) SetActiveTemplateEditor(&editor_);
  if (restricted) ++restrictedDepth_;
}

void TemplateCallBracket::End(bool restricted) {
  if (depth_ == 0) return;
  if (restricted && restrictedDepth_ > 0) --restrictedDepth_;
  // Begin(true), Begin(false), End(false) leaves depth 1: the editor stays active and restricted
  // until End(true). At depth 0 a held editor stays active too.
  if (--depth_ == 0 && !held_ && GetActiveTemplateEditor() == &editor_) SetActiveTemplateEditor(nullptr);
}

void TemplateCallBracket::HoldActive(bool hold) {
  held_ = hold;
  if (hold) {
    SetActiveTemplateEditor(&editor_);
  } else if (depth_ == 0 && GetActiveTemplateEditor() == &editor_) {
    SetActiveTemplateEditor(nullptr);
  }
}

}  // namespace msgkit
