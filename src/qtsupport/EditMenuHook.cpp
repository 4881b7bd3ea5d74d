// EditMenuHook.cpp — the Edit-menu refresh hook.
#include "qtsupport/EditMenuHook.h"

#include <QWidget>

namespace msgkit {
namespace {

UpdateEditMenuHook gUpdateEditMenuHook = nullptr;

}  // namespace

void SetUpdateEditMenuHook(UpdateEditMenuHook hook) { gUpdateEditMenuHook = hook; }

void UpdateEditMenuSlot(IClipboardTarget* target) {
  if (target == nullptr || gUpdateEditMenuHook == nullptr) return;
  auto* widget = dynamic_cast<QWidget*>(target);
  if (widget == nullptr) return;
  // window() returns the widget itself when no ancestor is a window, so the hook gets a non-null
  // top level even for a target without a parent.
  gUpdateEditMenuHook(widget->window(), target);
}

}  // namespace msgkit
