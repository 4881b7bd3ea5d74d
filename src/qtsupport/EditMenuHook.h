// EditMenuHook.h — how a clipboard target tells its window's Edit menu that it changed.
#pragma once

#ifndef Q_MOC_RUN
#include "util/IClipboardTarget.h"
#endif

class QWidget;

namespace msgkit {

/// Refreshes the Edit menu of `topLevel` for `target`; installed by the standard window.
using UpdateEditMenuHook = void (*)(QWidget* topLevel, IClipboardTarget* target);

/// Installs the hook (null removes it). GUI thread only.
void SetUpdateEditMenuHook(UpdateEditMenuHook hook);
/// Called by clipboard targets on focus-in and whenever what they offer changes: finds
/// the target's widget and hands its top-level window to the hook. A target that is no
/// widget, or no hook installed: nothing.
void UpdateEditMenuSlot(IClipboardTarget* target);

}  // namespace msgkit
